// Assembling the recording facility table from the wrapped host's table.
#include "integrations/test_host/recording_host.hpp"

#include "integrations/test_host/recording_platform.hpp"
#include "integrations/test_host/recording_records.hpp"
#include "integrations/test_host/recording_serializers.hpp"
#include "integrations/test_host/recording_system.hpp"
#include "integrations/test_host/recording_utils.hpp"

namespace integrations::test_host {

// Builds a second facility table whose entries point at recording wrappers around the facilities
// of the wrapped host. This struct owns the wrappers on the heap, while the table holds plain
// pointers to them, so the table is usable only as long as the struct lives. The constructor fills
// both together, one facility at a time, and all wrappers share the one log.
struct RecordingHost::Wrappers {
  std::unique_ptr<RecordingRuntime> runtime;
  std::unique_ptr<RecordingFiles> files;
  std::unique_ptr<RecordingCommands> commands;
  std::unique_ptr<RecordingThreads> threads;
  std::unique_ptr<RecordingAnnotations> annotations;
  std::unique_ptr<RecordingAudit> audit;
  std::unique_ptr<RecordingLogger> logger;
  std::unique_ptr<RecordingConstants> constants;
  std::unique_ptr<RecordingSettings> settings;
  std::unique_ptr<RecordingRecords> records;
  std::unique_ptr<RecordingSerializers> serializers;
  std::unique_ptr<RecordingUtils> utils;
  std::unique_ptr<RecordingRest> rest;
  std::unique_ptr<RecordingViews> views;
};

namespace {

// Wraps the facility into `owner` and returns the wrapper, or leaves a missing facility missing.
template <typename Wrapper, typename Facility>
Wrapper* wrap(std::unique_ptr<Wrapper>& owner, Facility* inner, CallLog& log) {
  // Returns before creating anything, so the owner stays empty and the table entry is null, just
  // as in the wrapped host.
  if (inner == nullptr) return nullptr;
  owner = std::make_unique<Wrapper>(*inner, log);
  return owner.get();
}

}  // namespace

// Takes only the pointers out of the inner table, so the Host object itself may go away
// afterwards, though not its facilities.
RecordingHost::RecordingHost(const connectors::host::Host& inner, CallLog& log)
    : log_(&log), wrappers_(std::make_unique<Wrappers>()) {
  Wrappers& w = *wrappers_;
  // A facility takes part only if it has an owner in Wrappers and a line here; without the line
  // its table entry would not point at a recording wrapper.
  table_.runtime = wrap(w.runtime, inner.runtime, log);
  table_.files = wrap(w.files, inner.files, log);
  table_.commands = wrap(w.commands, inner.commands, log);
  table_.threads = wrap(w.threads, inner.threads, log);
  table_.annotations = wrap(w.annotations, inner.annotations, log);
  table_.audit = wrap(w.audit, inner.audit, log);
  table_.logger = wrap(w.logger, inner.logger, log);
  table_.constants = wrap(w.constants, inner.constants, log);
  table_.settings = wrap(w.settings, inner.settings, log);
  table_.records = wrap(w.records, inner.records, log);
  table_.serializers = wrap(w.serializers, inner.serializers, log);
  table_.utils = wrap(w.utils, inner.utils, log);
  table_.rest = wrap(w.rest, inner.rest, log);
  table_.views = wrap(w.views, inner.views, log);
}

// Defined here and not in the header because destroying the unique_ptr needs the complete Wrappers
// type.
RecordingHost::~RecordingHost() = default;
// The table points at the wrappers on the heap, which the move hands over unchanged.
RecordingHost::RecordingHost(RecordingHost&&) noexcept = default;

}  // namespace integrations::test_host

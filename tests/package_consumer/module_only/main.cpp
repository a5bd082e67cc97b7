// A host team's own host under the test host: here a host that supplies settings alone, recorded
// by the test host, which the module refuses to load from since every other facility is missing.
#include "integrations/connectors/helper.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

namespace host = integrations::connectors::host;

class OwnSettings final : public host::Settings {
 public:
  host::Value get(std::string_view name) const override {
    if (name == "SELF_ID") return "own-node";
    throw host::MissingNameError(std::string(name));
  }
};

}  // namespace

int main() {
  OwnSettings settings;
  host::Host own;
  own.settings = &settings;
  integrations::test_host::CallLog calls;
  integrations::test_host::RecordingHost recording(own, calls);
  try {
    integrations::connectors::ConnectorsModule module(recording.host());
  } catch (const host::ModuleLoadError& error) {
    std::printf("refused: %s\n", error.what());
    return 0;
  }
  return 1;
}

// Loading the module: every facility of the host table is checked in binding order, then
// SELF_ID is read once for each operations class.
#include "integrations/connectors/module.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <string>

namespace integrations::connectors {

namespace {

// Turns a host's facility table into a loaded module or throws ModuleLoadError. The constructor
// copies the table, stops at the first null pointer that require meets, and only then calls
// read_self_id. That order matters because read_self_id dereferences settings without a check of
// its own.
template <typename Facility>
void require(const Facility* facility, const char* name) {
  if (facility == nullptr) {
    throw host::ModuleLoadError(
        std::string("cannot load the connectors module: the host supplies no ") + name);
  }
}

Value read_self_id(const host::Host& platform, const char* class_name) {
  try {
    return platform.settings->get("SELF_ID");
  } catch (const host::MissingNameError& error) {
    throw host::ModuleLoadError(std::string("cannot build ") + class_name + ": " + error.what());
  }
}

}  // namespace

ConnectorsModule::ConnectorsModule(const host::Host& platform) : host_(platform) {
  require(host_.runtime, "runtime (UUIDs, clock, stack traces)");
  require(host_.files, "file system");
  require(host_.commands, "command runner");
  require(host_.threads, "threads");
  require(host_.annotations, "remove_connector_from_annotation");
  require(host_.audit, "publish_audit_and_notify");
  require(host_.logger, "logger");
  require(host_.constants, "constants");
  require(host_.settings, "settings");
  require(host_.records, "record store");
  require(host_.serializers, "serializers");
  require(host_.utils, "connector utilities");
  require(host_.rest, "make_request");
  self_default_agent_ = read_self_id(host_, "SelfOperations");
  remote_default_agent_ = read_self_id(host_, "RemoteOperations");
}

}  // namespace integrations::connectors

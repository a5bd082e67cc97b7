// The whole host surface the module requires, as one table of facilities. A host fills it with
// its own implementations; the module is loaded from it. The facilities must outlive the module.
//
// How the interfaces grow. A host implements them in its own code, built apart from the module,
// so a new release of these headers must leave that code compiling and working as it did:
// - A method added to an interface gets a body that raises the interface's own failure (for the
//   records DataLayerError, elsewhere ConnectorError) saying the host does not support it; it is
//   never added pure. A host written before it keeps building, and only an operation that needs
//   the method fails, as any host failure would, until the host overrides it.
// - Methods a host may leave out, or that the module itself does not call, go into a new
//   facility of their own header rather than onto an interface every host must implement, as
//   the whole-table reads went into RecordExport. A facility added to this table after hosts
//   exist is not required at load (a host that leaves it null still loads): the operations that
//   use it look it up when they run, as they do `views`.
// - A method's parameters and contract are not changed in place: a different contract is a new
//   method beside the old one.
// - A result that says whether something happened or was found is [[nodiscard]], on the
//   interface and on every implementation, so that no caller drops it unawares.
#pragma once

#include "integrations/connectors/host/annotations.hpp"
#include "integrations/connectors/host/audit.hpp"
#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/connectors/host/connector_views.hpp"
#include "integrations/connectors/host/constants.hpp"
#include "integrations/connectors/host/file_system.hpp"
#include "integrations/connectors/host/logger.hpp"
#include "integrations/connectors/host/record_store.hpp"
#include "integrations/connectors/host/rest_client.hpp"
#include "integrations/connectors/host/runtime.hpp"
#include "integrations/connectors/host/serializers.hpp"
#include "integrations/connectors/host/settings.hpp"
#include "integrations/connectors/host/threads.hpp"

namespace integrations::connectors::host {

struct Host {
  // General facilities.
  Runtime* runtime = nullptr;
  FileSystem* files = nullptr;
  CommandRunner* commands = nullptr;
  Threads* threads = nullptr;
  // Platform services.
  Annotations* annotations = nullptr;
  Audit* audit = nullptr;
  Logger* logger = nullptr;
  Constants* constants = nullptr;
  Settings* settings = nullptr;
  RecordStore* records = nullptr;
  Serializers* serializers = nullptr;
  ConnectorUtils* utils = nullptr;
  RestClient* rest = nullptr;
  // Not bound at load: looked up by the operations that start an install or a removal, each time.
  ConnectorViews* views = nullptr;
};

}  // namespace integrations::connectors::host

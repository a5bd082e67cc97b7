// The whole host surface the module requires, as one table of facilities. A host fills it with
// its own implementations; the module is loaded from it. The facilities must outlive the module.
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

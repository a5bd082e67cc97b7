// EmbeddedHost: the embedded host assembled. It owns one of every facility, wires them to each
// other and fills the host::Host table that the module is loaded from.
//
// Settings: the defaults of FileSettings, then the settings file when one is named, then the
// entries of `settings`. The record store is the `database` file, or when that is empty the
// DATABASE setting (":memory:" by default); DATABASE is set to the database in use.
//
// Password key: when neither PASSWORD_KEY nor PASSWORD_KEY_FILE is set, an in-memory store gets
// a random key for the life of the process (set into PASSWORD_KEY), and a file store gets a key
// file beside the database, "<database>.key", created with mode 0600 when missing and named in
// PASSWORD_KEY_FILE, so that its stored passwords decrypt again in the next process. No key is
// built into the code.
//
// The installer's reporter is left unset: this host must not include the module, whose
// brodacast_connector_operation_message it reports through. embedded_node::EmbeddedNode wires the
// two.
//
// Neither copyable nor movable: the table points into the object. Destroying it first waits for
// detached background work, which uses the other facilities.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/embedded_host/background_threads.hpp"
#include "integrations/embedded_host/bus_audit.hpp"
#include "integrations/embedded_host/connector_registry.hpp"
#include "integrations/embedded_host/embedded_connector_utils.hpp"
#include "integrations/embedded_host/embedded_constants.hpp"
#include "integrations/embedded_host/file_settings.hpp"
#include "integrations/embedded_host/http_rest_client.hpp"
#include "integrations/embedded_host/in_process_bus.hpp"
#include "integrations/embedded_host/local_file_system.hpp"
#include "integrations/embedded_host/package_installer.hpp"
#include "integrations/embedded_host/record_serializers.hpp"
#include "integrations/embedded_host/single_node_annotations.hpp"
#include "integrations/embedded_host/spdlog_logger.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"
#include "integrations/embedded_host/system_runtime.hpp"

#include <memory>
#include <optional>
#include <string>

namespace integrations::embedded_host {

struct EmbeddedHostOptions {
  Value settings = Value::object();
  std::optional<std::string> settings_file;
  std::string database;  // empty: the DATABASE setting
  ThreadMode threads = ThreadMode::detached;
  // Null: a PosixCommandRunner. Tests and scenario programs give one that runs no real package
  // manager.
  std::shared_ptr<connectors::host::CommandRunner> command_runner;
  // Null: standard error.
  std::shared_ptr<spdlog::sinks::sink> log_sink;
};

class EmbeddedHost {
 public:
  // Raises what a facility raises when it cannot be built: std::runtime_error for an unreadable
  // settings file or key file, host::DataLayerError for a database that cannot be opened.
  explicit EmbeddedHost(EmbeddedHostOptions options = {});
  ~EmbeddedHost();
  EmbeddedHost(const EmbeddedHost&) = delete;
  EmbeddedHost& operator=(const EmbeddedHost&) = delete;

  const connectors::host::Host& host() const { return table_; }

  FileSettings& settings() { return settings_; }
  EmbeddedConstants& constants() { return constants_; }
  SystemRuntime& runtime() { return runtime_; }
  SqliteRecordStore& records() { return records_; }
  RecordSerializers& serializers() { return serializers_; }
  InProcessBus& bus() { return bus_; }
  ConnectorRegistry& registry() { return registry_; }
  EmbeddedConnectorUtils& utils() { return utils_; }
  SpdlogLogger& logger() { return logger_; }
  connectors::host::CommandRunner& commands() { return *commands_; }
  LocalFileSystem& files() { return files_; }
  BackgroundThreads& threads() { return threads_; }
  HttpRestClient& rest() { return rest_; }
  BusAudit& audit() { return audit_; }
  SingleNodeAnnotations& annotations() { return annotations_; }
  PackageInstaller& installer() { return installer_; }

 private:
  // Built in this order, each from those before it; destroyed in reverse, the threads first.
  FileSettings settings_;
  EmbeddedConstants constants_;
  SystemRuntime runtime_;
  SpdlogLogger logger_;
  InProcessBus bus_;
  SqliteRecordStore records_;
  RecordSerializers serializers_;
  ConnectorRegistry registry_;
  EmbeddedConnectorUtils utils_;
  LocalFileSystem files_;
  std::shared_ptr<connectors::host::CommandRunner> commands_;
  HttpRestClient rest_;
  BusAudit audit_;
  SingleNodeAnnotations annotations_;
  PackageInstaller installer_;
  BackgroundThreads threads_;
  connectors::host::Host table_;
};

}  // namespace integrations::embedded_host

// The embedded host's install-or-remove routine: installs or removes a connector package with
// yum through sudo, moves the connector record on and reports the outcome.
//
// - The package is `rpm_name`, or for an install that names only that, `rpm_full_name`. A name
//   that is not a plain connector package name (host/connector_packages.hpp: the
//   "tarvo-connector-" prefix, then only ASCII letters, digits and "._+-") is refused before any
//   command runs, since it reaches the package manager as an argument that could otherwise name
//   other packages (globs) or pass options.
// - Install: `sudo /bin/yum install -y <package>`; remove: `sudo /bin/yum remove <package> -y`.
//   A command that cannot be started, writes error output or exits with a status other than 0
//   has failed.
// - Install success: the record gets status "Completed", install_result {"message": "Connector
//   installed successfully"}, metadata "rpm_installed" true and what the installed package
//   describes of itself (its folder's "info.json" mapping): its "label" when text, its
//   "config_schema" when a mapping, and the entries of its "metadata" mapping merged over the
//   record's own; whatever the description does not hold so, the record keeps. A remote install
//   request carries no schema, so an agent learns it only from the package; without it the agent
//   could not tell the password fields of the configurations sent to it. Removal success: the
//   record and its configurations are deleted, after the report, so that the report still names
//   the connector. Any failure, a refused name included: status "Failed" and install_result
//   {"message": <the failure's text>}, so that a later request is not turned away as in progress.
// - Then the reporter is called with the connector id, the command, "Success" or "failed" and
//   the message. embedded_node::EmbeddedNode wires it to the module's
//   brodacast_connector_operation_message.
// Nothing escapes: every failure is logged and reported. Thread-safe.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/connectors/host/connector_views.hpp"
#include "integrations/connectors/host/constants.hpp"
#include "integrations/connectors/host/file_system.hpp"
#include "integrations/connectors/host/logger.hpp"
#include "integrations/connectors/host/record_store.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace integrations::embedded_host {

using connectors::host::Value;

using OperationReporter =
    std::function<void(const Value& connector_id, const std::string& command,
                       const std::string& status, const std::string& message)>;

// The installed package's own description (its folder's "info.json") for a connector's name and
// version, or none when there is none to read.
using PackageDescriptionReader =
    std::function<Value(const std::string& name, const std::string& version)>;

// Reads the description from the folder that `utils` names, through `files`; both must outlive
// the reader. A folder name the host refuses, a missing file or text that is not JSON gives none.
PackageDescriptionReader package_description_reader(connectors::host::ConnectorUtils& utils,
                                                    connectors::host::FileSystem& files);

class PackageInstaller final : public connectors::host::ConnectorViews {
 public:
  // Until a reporter is set, outcomes are only logged.
  PackageInstaller(connectors::host::RecordStore& records,
                   connectors::host::CommandRunner& commands, connectors::host::Logger& logger,
                   const connectors::host::Constants& constants, OperationReporter reporter = {});

  void set_reporter(OperationReporter reporter);
  // Until one is set, an install takes nothing from the package's description. Set it before
  // the first install starts.
  void set_description_reader(PackageDescriptionReader reader);

  void install_or_remove_connector(const std::string& rpm_name, const Value& connector_id,
                                   const std::string& command,
                                   const std::optional<std::string>& rpm_full_name) override;

 private:
  void carry_out(const std::string& package, const Value& connector_id, const std::string& command);
  void installed(const std::string& package, const Value& connector_id);
  void removed(const std::string& package, const Value& connector_id);
  void failed(const Value& connector_id, const std::string& command, const std::string& text);
  // Moves the record to the failed status with `text` as its install result; a store that
  // refuses is logged, never raised.
  void mark_failed(const Value& connector_id, const std::string& text) noexcept;
  // Tells the reporter; whether it took the report (true also when there is no reporter).
  bool report(const Value& connector_id, const std::string& command, const std::string& status,
              const std::string& message);

  connectors::host::RecordStore& records_;
  connectors::host::CommandRunner& commands_;
  connectors::host::Logger& logger_;
  const connectors::host::Constants& constants_;
  std::mutex reporter_mutex_;
  OperationReporter reporter_;
  PackageDescriptionReader describe_;
};

}  // namespace integrations::embedded_host

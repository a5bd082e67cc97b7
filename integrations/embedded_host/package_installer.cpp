// Installing and removing connector packages, and moving the connector record on.
#include "integrations/embedded_host/package_installer.hpp"

#include "integrations/connectors/host/connector_packages.hpp"
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"

#include <filesystem>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace host = connectors::host;

namespace {

// Goes both into the record's install_result and to the reporter, so the two agree.
constexpr const char* kInstalled = "Connector installed successfully";
constexpr const char* kRemoved = "Connector removed successfully";

// Why the package name is refused, or nullopt when it may go to the package manager. The name
// is quoted as JSON text so that control characters in it cannot forge log lines.
std::optional<std::string> package_name_problem(const std::string& package) {
  if (package.empty()) return "no connector package name was given";
  if (host::is_plain_connector_package_name(package)) return std::nullopt;
  return "the package name " +
         Value(package).dump(-1, ' ', false, Value::error_handler_t::replace) +
         " is not a connector package name: it must start with \"tarvo-connector-\" and hold only "
         "letters, digits and \"._+-\"";
}

// Anything but "install" is taken as a removal, so the command must have been checked before;
// install_or_remove_connector does that. The package name stays one separate element of the
// argument list.
std::vector<std::string> package_command(const std::string& command, const std::string& package) {
  if (command == "install") return {"sudo", "/bin/yum", "install", "-y", package};
  return host::package_removal_command(package);
}

// Cuts blanks from the end only and keeps leading ones: "  Error\n" becomes "  Error", and a text
// of blanks alone becomes empty.
std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The reason a finished command failed, or nullopt when it succeeded.
std::optional<std::string> command_failure(const host::CommandOutput& output) {
  // Error output is looked at before the exit status, because its text explains more than a
  // number. It counts as a failure even with exit status 0.
  const std::string error_output = trimmed(output.error_output);
  if (!error_output.empty()) return error_output;
  // Reached when the output held only blanks: "\n" trims to nothing, but the command still wrote
  // to its error stream and so has failed.
  if (!output.error_output.empty()) return "the package command wrote blank error output";
  if (output.exit_status != 0) {
    return "the package command exited with status " + std::to_string(output.exit_status);
  }
  return std::nullopt;
}

// Takes the first match and drops the rest of the list; an unknown id gives nullopt, which each
// caller handles in its own way.
std::optional<host::Connector> connector_with_id(host::RecordStore& records, const Value& id) {
  auto found = records.connectors_with_id(id);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// The record keeps whatever the description does not hold in the form the record takes.
void take_description(host::Connector& connector, const Value& description) {
  // Also covers the null that the description reader returns when it has nothing to offer; the
  // record is then left untouched.
  if (!description.is_object()) return;
  if (auto label = description.find("label"); label != description.end() && label->is_string()) {
    connector.label = label->get<std::string>();
  }
  if (auto schema = description.find("config_schema");
      schema != description.end() && schema->is_object()) {
    connector.config_schema = *schema;
  }
  if (auto metadata = description.find("metadata");
      metadata != description.end() && metadata->is_object()) {
    // Merged entry by entry, with the description winning on equal names: a record with {"a": 1,
    // "b": 2} and a description with {"b": 3} end as {"a": 1, "b": 3}. The record's metadata must
    // already be a mapping, which installed() sees to.
    for (const auto& [key, value] : metadata->items()) connector.metadata[key] = value;
  }
}

}  // namespace

PackageDescriptionReader package_description_reader(host::ConnectorUtils& utils,
                                                    host::FileSystem& files) {
  // Captures references and evaluates the path on each call, so it reads the folder as it is at
  // that moment, after the package manager has written it.
  return [&utils, &files](const std::string& name, const std::string& version) -> Value {
    try {
      const auto path =
          (std::filesystem::path(utils.get_connector_path(name, version)) / "info.json").string();
      if (!files.exists(path)) return nullptr;
      return Value::parse(files.read_text(path));
    } catch (const std::exception&) {
      // The acknowledgement reads the same file and reports what stands in the way.
      return nullptr;
    }
  };
}

PackageInstaller::PackageInstaller(host::RecordStore& records, host::CommandRunner& commands,
                                   host::Logger& logger, const host::Constants& constants,
                                   OperationReporter reporter)
    : records_(records),
      commands_(commands),
      logger_(logger),
      constants_(constants),
      reporter_(std::move(reporter)) {}

// May be called while work is running: report() copies the reporter under the same mutex, so a
// report already under way finishes with the old one.
void PackageInstaller::set_reporter(OperationReporter reporter) {
  std::lock_guard lock(reporter_mutex_);
  reporter_ = std::move(reporter);
}

// Takes no lock, unlike set_reporter, and installed() reads the member without one; this is why it
// has to be called before work starts.
void PackageInstaller::set_description_reader(PackageDescriptionReader reader) {
  describe_ = std::move(reader);
}

// Checks the command, chooses the package name and hands over to carry_out. Expected failures are
// dealt with there through failed(); only exceptions that nobody below handled reach the catch
// blocks.
void PackageInstaller::install_or_remove_connector(
    const std::string& rpm_name, const Value& connector_id, const std::string& command,
    const std::optional<std::string>& rpm_full_name) {
  try {
    if (command != "install" && command != "remove") {
      failed(connector_id, command,
             "unknown package command " +
                 Value(command).dump(-1, ' ', false, Value::error_handler_t::replace) +
                 ": only \"install\" and \"remove\" are known");
      return;
    }
    // The full name stands in only for an install with an empty rpm_name. A removal with an empty
    // rpm_name keeps it empty, even when a full name was given, and is then refused by
    // package_name_problem.
    const std::string package =
        !rpm_name.empty() || command != "install" ? rpm_name : rpm_full_name.value_or("");
    carry_out(package, connector_id, command);
  } catch (const std::exception& error) {
    // A failure of the store or of the log itself: the record is moved to its failed status if
    // the store lets it, and the master must still hear that the work ended.
    logger_.exception("Error while running the connector package " + command +
                      " Error :: " + error.what());
    // Uses mark_failed, not failed(): the store may be what threw, and a second exception from it
    // must not prevent the report that follows.
    mark_failed(connector_id, error.what());
    report(connector_id, command, "failed", error.what());
  } catch (...) {
    logger_.error("Error while running the connector package " + command +
                  " Error :: an unknown error");
    mark_failed(connector_id, "an unknown error");
    report(connector_id, command, "failed", "an unknown error");
  }
}

// Each step either ends the work through failed() or lets the next one run: name check, start of
// the command, its result, and last the change to the record. The name is checked for removals as
// well as installs.
void PackageInstaller::carry_out(const std::string& package, const Value& connector_id,
                                 const std::string& command) {
  if (const auto problem = package_name_problem(package)) {
    failed(connector_id, command, "Refused to " + command + " the connector package: " + *problem);
    return;
  }
  host::CommandOutput output;
  try {
    output = commands_.run(package_command(command, package));
  } catch (const host::CommandStartError& error) {
    // Only a command that could not be started is caught here; other exceptions travel on to
    // install_or_remove_connector.
    failed(connector_id, command, error.what());
    return;
  }
  if (const auto failure = command_failure(output)) {
    failed(connector_id, command, *failure);
    return;
  }
  if (command == "install") {
    installed(package, connector_id);
  } else {
    removed(package, connector_id);
  }
}

void PackageInstaller::installed(const std::string& package, const Value& connector_id) {
  // Loaded after the command has finished, since the record may have changed or been deleted while
  // the package manager was running.
  auto connector = connector_with_id(records_, connector_id);
  if (!connector) {
    // The package is on the system, but there is no record to complete, so the outcome is reported
    // as a failure. The text comes from a constant with the connector id put into it.
    failed(
        connector_id, "install",
        host::format_numbered(constants_.get("qv_integration_6").get<std::string>(), connector_id));
    return;
  }
  connector->status = "Completed";
  connector->install_result = Value{{"message", kInstalled}};
  // Both the merge in take_description and the assignment below index metadata by name, which a
  // JSON value of another type, such as a list, would answer with an exception.
  if (!connector->metadata.is_object()) connector->metadata = Value::object();
  if (describe_) take_description(*connector, describe_(connector->name, connector->version));
  // After the description's metadata, which must not undo what this install did.
  connector->metadata["rpm_installed"] = true;
  // Saved before the report, so whoever reacts to "Success" finds the completed record. If saving
  // throws, no success has been reported yet and the caller reports the failure instead.
  records_.save_connector(*connector);
  logger_.info("Connector package " + package + " installed");
  report(connector_id, "install", "Success", kInstalled);
}

void PackageInstaller::removed(const std::string& package, const Value& connector_id) {
  logger_.info("Connector package " + package + " removed");
  report(connector_id, "remove", "Success", kRemoved);
  // The package is gone and reported so; a store failure now must not be reported as a second,
  // contradicting outcome.
  try {
    const auto connector = connector_with_id(records_, connector_id);
    if (!connector) return;
    for (const auto& configuration : records_.configurations_of_connector(connector->id)) {
      // One that went meanwhile is gone as wanted.
      static_cast<void>(records_.delete_configuration(configuration.pk));
    }
    records_.delete_connector(connector->id);
  } catch (const std::exception& error) {
    logger_.exception("Error while deleting the records of the removed connector package " +
                      package + " Error :: " + error.what());
  }
}

// The common end for expected failures: log, update the record if it exists, report. A store
// exception leaves before the report line, so the handler in install_or_remove_connector sends the
// only report.
void PackageInstaller::failed(const Value& connector_id, const std::string& command,
                              const std::string& text) {
  logger_.error("Error while running the connector package " + command + " Error :: " + text);
  if (auto connector = connector_with_id(records_, connector_id)) {
    connector->status = "Failed";
    connector->install_result = Value{{"message", text}};
    records_.save_connector(*connector);
  }
  report(connector_id, command, "failed", text);
}

// Changes the record as failed() does, but neither reports nor lets a store exception out, because
// it runs inside the catch blocks that send the report themselves.
void PackageInstaller::mark_failed(const Value& connector_id, const std::string& text) noexcept {
  try {
    if (auto connector = connector_with_id(records_, connector_id)) {
      connector->status = "Failed";
      connector->install_result = Value{{"message", text}};
      records_.save_connector(*connector);
    }
  } catch (const std::exception& error) {
    logger_.error(std::string("Error while marking the connector package work failed Error :: ") +
                  error.what());
  } catch (...) {
    logger_.error(
        "Error while marking the connector package work failed Error :: an unknown "
        "error");
  }
}

bool PackageInstaller::report(const Value& connector_id, const std::string& command,
                              const std::string& status, const std::string& message) {
  OperationReporter reporter;
  {
    std::lock_guard lock(reporter_mutex_);
    reporter = reporter_;
  }
  if (!reporter) return true;
  try {
    reporter(connector_id, command, status, message);
    return true;
  } catch (const std::exception& error) {
    logger_.error("Error while reporting the connector package " + command +
                  " Error :: " + error.what());
    // A success that cannot be reported (its payload cannot be built: an install whose folder
    // holds no readable info.json) is reported as a failure with the reason, so that the master
    // is never left waiting. An install the master hears of as failed is failed here too, so that
    // a retried install runs again instead of being answered as already installed.
    if (status != "failed" && report(connector_id, command, "failed", error.what()) &&
        command == "install") {
      mark_failed(connector_id, error.what());
    }
  } catch (...) {
    logger_.error("Error while reporting the connector package " + command +
                  " Error :: an unknown error");
  }
  return false;
}

}  // namespace integrations::embedded_host

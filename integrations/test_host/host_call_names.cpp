// The table of recorded host call names, by facility.
#include "integrations/test_host/host_call_names.hpp"

#include <array>
#include <initializer_list>
#include <utility>

namespace integrations::test_host {

namespace {

// Checks, lists and describes the names a host call can be logged under, all from one table. The
// table is built on first use and only read afterwards, and the three public functions each walk
// it from top to bottom, so the check, the list and the hint agree. The compiler does not tie
// these strings to the wrappers that do the logging: a method renamed in a wrapper needs the same
// change in its row here, or the check turns its new name away.
struct Facility {
  std::string_view name;
  // An initializer_list only points at its elements. They live as long as the table because each
  // row is brace-initialised in place inside it; a Facility built in a function and returned by
  // value would be left pointing at a dead array.
  std::initializer_list<std::string_view> methods;
};

const std::array<Facility, 19>& facilities() {
  // The size is fixed by hand. A twentieth row does not compile until both 19s are raised, while
  // removing a row without lowering them leaves a blank entry that adds an empty name to the hint.
  static const std::array<Facility, 19> table{{
      {"runtime", {"uuid4", "now_seconds", "stack_trace"}},
      {"files", {"exists", "remove_tree", "read_text"}},
      {"commands", {"run"}},
      {"threads", {"start"}},
      {"annotations", {"remove_connector_from_annotation"}},
      {"audit", {"publish_audit_and_notify"}},
      {"logger", {"error", "exception", "info", "warn"}},
      {"constants", {"get"}},
      {"settings", {"get"}},
      {"records",
       {"in_transaction",
        "first_agent",
        "get_agent",
        "resolve_agent",
        "save_agent",
        "connectors_with_id",
        "get_connector_by_id",
        "connectors_matching",
        "get_connector",
        "save_connector",
        "delete_connector",
        "delete_connectors_matching",
        "add_to_config_count",
        "update_connector_remote_status",
        "configuration_with_pk",
        "first_configuration_with_config_id",
        "configurations_with_config_id_and_agent",
        "configurations_of_connector",
        "clear_default_configurations",
        "save_configuration",
        "delete_configuration",
        "set_configuration_counted",
        "first_operation_of_connector",
        "save_operation",
        "latest_execute_action",
        "save_execute_action",
        "record_execute_action_answer"}},
      {"serializers", {"configuration", "configurations", "connector_detail", "execute_action"}},
      {"utils",
       {"broadcast_message", "omit_password", "is_active_primary", "get_response_primary",
        "validate_config", "get_connector_instance", "update_pwd_field", "decrypt_password",
        "encrypt_password", "get_configuration", "on_active_status_update",
        "check_broadcast_to_cluster", "on_connector_delete", "get_connector_path",
        "insert_connector"}},
      {"rest", {"make_request"}},
      {"views", {"install_or_remove_connector"}},
      {"configuration_serializer", {"is_valid", "save", "data"}},
      {"connector_detail_serializer", {"is_valid", "save", "data"}},
      {"execute_action_serializer", {"is_valid", "save", "data"}},
      {"configuration_list_serializer", {"data"}},
      {"connector_code",
       {"on_add_config", "on_update_config", "on_delete_config", "verify_health"}},
  }};
  return table;
}

}  // namespace

// Splits at the first dot and compares both halves exactly, case included. "utils.omit_password"
// becomes "utils" and "omit_password" and is found; "utils" alone has no dot and is refused, and
// "files.exists.now" fails because its method half is "exists.now".
bool is_known_host_call(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const auto facility = name.substr(0, dot);
  const auto method = name.substr(dot + 1);
  for (const auto& entry : facilities()) {
    if (entry.name != facility) continue;
    for (auto known : entry.methods) {
      if (known == method) return true;
    }
  }
  return false;
}

std::vector<std::string> host_call_names() {
  std::vector<std::string> names;
  for (const auto& entry : facilities()) {
    for (auto method : entry.methods) {
      names.push_back(std::string(entry.name) + "." + std::string(method));
    }
  }
  return names;
}

// Lists the facilities but not their methods, so the text stays short; host_call_names gives the
// full names.
std::string host_call_name_hint() {
  std::string text = "a host call is named \"<facility>.<method>\", the facility one of: ";
  bool first = true;
  for (const auto& entry : facilities()) {
    if (!first) text += ", ";
    text += entry.name;
    first = false;
  }
  return text;
}

}  // namespace integrations::test_host

// The module's record look-ups: configurations by primary key or config_id, agents by agent_id.
#include "integrations/connectors/module.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

namespace {

// Looks up configurations and agents in the host's record store. The digit test picks the key for
// a configuration: "12" is looked up as primary key 12, while "12a", "-5" and the empty text are
// looked up as a config_id.
bool is_all_ascii_digits(const std::string& text) {
  // The unsigned char parameter matters because std::isdigit is undefined for negative char
  // values.
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::optional<host::Configuration> ConnectorsModule::get_configuration_obj(const Value& pk) const {
  if (!pk.is_string()) {
    throw std::invalid_argument("a configuration is named by text, not by a value of type " +
                                std::string(pk.type_name()));
  }
  const auto& text = pk.get_ref<const std::string&>();
  if (is_all_ascii_digits(text)) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits alone can still overflow: "9223372036854775808" is one above the int64 maximum, so
    // from_chars reports an error and the result is nullopt.
    if (error != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;  // a key beyond any stored key names no configuration
    }
    return host_.records->configuration_with_pk(number);
  }
  return host_.records->first_configuration_with_config_id(pk);
}

std::optional<host::Agent> ConnectorsModule::get_agent_obj(const Value& agent_id) const {
  return host_.records->first_agent(agent_id);
}

}  // namespace integrations::connectors

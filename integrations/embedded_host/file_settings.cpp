// Settings from defaults, a JSON file and code.
#include "integrations/embedded_host/file_settings.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <fstream>
#include <stdexcept>

namespace integrations::embedded_host {

namespace {

// Keeps settings in one table that starts from built-in defaults and is overridden name by name.
// from_file() parses a JSON mapping and passes it to the constructor, which lays its entries over
// the defaults, so a file need only hold what differs. Names and kinds of values are not checked
// on the way in.
Value default_settings() {
  Value defaults = Value::object();
  defaults["SELF_ID"] = "self-agent";
  defaults["LW_AGENT"] = false;
  defaults["RELEASE_VERSION"] = "1.0.0";
  defaults["APPLIANCE_PUBLIC_KEY"] = "";
  defaults["PASSWORD_KEY"] = nullptr;
  defaults["PASSWORD_KEY_FILE"] = nullptr;
  defaults["CONNECTORS_ROOT"] = "connectors";
  defaults["PLATFORM_BASE_URL"] = nullptr;
  defaults["DATABASE"] = ":memory:";
  defaults["LOG_LEVEL"] = "info";
  return defaults;
}

}  // namespace

FileSettings::FileSettings(const Value& overrides) : values_(default_settings()) {
  if (!overrides.is_object()) {
    throw std::invalid_argument("settings must be a mapping of names to values");
  }
  // An entry replaces the whole default, and a name without a default is simply added.
  for (const auto& [name, value] : overrides.items()) values_.set(name, value);
}

FileSettings FileSettings::from_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the settings file " + path);
  // The false turns parse exceptions off: broken JSON gives a discarded value, so it ends in the
  // error below that names the file.
  Value parsed = Value::parse(file, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    throw std::runtime_error("the settings file " + path + " does not hold a JSON mapping");
  }
  return FileSettings(parsed);
}

Value FileSettings::get(std::string_view name) const {
  // Tests whether the name exists, not its value. PASSWORD_KEY is null by default, and the host's
  // key setup relies on receiving that null instead of an error.
  if (auto found = values_.find(name)) return std::move(*found);
  throw connectors::host::MissingNameError("settings has no attribute '" + std::string(name) + "'");
}

void FileSettings::set(const std::string& name, Value value) {
  values_.set(name, std::move(value));
}

// Takes the default away too, so get() raises for the name afterwards.
void FileSettings::erase(const std::string& name) { values_.erase(name); }

}  // namespace integrations::embedded_host

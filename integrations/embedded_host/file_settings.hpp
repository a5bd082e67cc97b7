// The embedded host's settings: defaults, overridden by a JSON settings file and by values set
// in code. Thread-safe.
//
// | setting              | default      | meaning                                            |
// |----------------------|--------------|----------------------------------------------------|
// | SELF_ID              | "self-agent" | agent_id of this node's own agent                  |
// | LW_AGENT             | false        | true on a lightweight agent: no cluster steps      |
// | RELEASE_VERSION      | "1.0.0"      | this node's release version                        |
// | APPLIANCE_PUBLIC_KEY | ""           | key sent with the platform's REST requests         |
// | PASSWORD_KEY         | none         | password-encryption key: 64 hexadecimal digits     |
// | PASSWORD_KEY_FILE    | none         | file holding that key (used when PASSWORD_KEY is   |
// |                      |              | none)                                              |
// | CONNECTORS_ROOT      | "connectors" | folder under which connectors are installed        |
// | PLATFORM_BASE_URL    | none         | base address of the platform's REST interface      |
// | DATABASE             | ":memory:"   | SQLite database file of the records                |
// | LOG_LEVEL            | "info"       | lowest level the logger writes                     |
#pragma once

#include "integrations/connectors/host/settings.hpp"
#include "integrations/embedded_host/named_values.hpp"

#include <string>

namespace integrations::embedded_host {

using connectors::host::Value;

class FileSettings final : public connectors::host::Settings {
 public:
  // The defaults above, then every entry of `overrides` (a mapping).
  explicit FileSettings(const Value& overrides = Value::object());
  // The defaults, then the entries of a JSON file holding one mapping. A missing file or one
  // that is not a JSON mapping raises std::runtime_error naming the file.
  static FileSettings from_file(const std::string& path);

  FileSettings(const FileSettings& other) = default;
  FileSettings& operator=(const FileSettings&) = delete;

  Value get(std::string_view name) const override;
  void set(const std::string& name, Value value);
  void erase(const std::string& name);

 private:
  NamedValues values_;
};

}  // namespace integrations::embedded_host

// Records as Values and back. Each record type lists its fields once, in one visiting function
// that both directions share, so the two can never disagree on a name or an order.
#include "integrations/test_host/record_values.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace integrations::test_host {

namespace host = connectors::host;

namespace {

// Writes each visited field into a mapping, in visiting order.
class FieldWriter {
 public:
  // The general case, for fields that convert directly to a Value. The two overloads for optionals
  // are more specialised and win over it whenever the field is an optional.
  template <typename Field>
  void operator()(const char* key, const Field& field) {
    mapping_[key] = Value(field);
  }
  // An absent optional still gets its key, with null as the value, so the mapping shows that the
  // field exists. FieldReader turns that null back into an absent optional.
  template <typename Field>
  void operator()(const char* key, const std::optional<Field>& field) {
    mapping_[key] = field.has_value() ? Value(*field) : Value(nullptr);
  }
  // An absent cache and a cache holding none are different things to the data layer.
  void operator()(const char* key, const std::optional<Value>& field) {
    if (field.has_value()) mapping_[key] = *field;
  }

  // Moves the mapping out, so it is called once, after the last field has been visited.
  Value take() { return std::move(mapping_); }

 private:
  // Starts as an empty mapping and not as a default Value, so that even a record without visited
  // fields would come out as a mapping.
  Value mapping_ = Value::object();
};

// Builds the message from the field's key: refuse("name", "text") raises "name: expected text".
// Being [[noreturn]], it lets the read overloads go straight on to the conversion after their
// check.
[[noreturn]] void refuse(const std::string& key, const char* expected) {
  throw RecordValueError(key + ": expected " + expected);
}

// Takes each visited field the mapping holds; `finish` refuses the keys no field took.
class FieldReader {
 public:
  // Keeps a reference to the mapping, which therefore has to outlive the reader.
  explicit FieldReader(const Value& mapping) : mapping_(mapping) {
    // Checked before any lookup: a null has no keys for finish to refuse and would otherwise pass
    // as a record with nothing but default values.
    if (!mapping_.is_object()) throw RecordValueError("record: expected a mapping");
  }

  template <typename Field>
  void operator()(const char* key, Field& field) {
    auto found = mapping_.find(key);
    // A missing key is no error: the field keeps the value it had in the freshly made record.
    if (found == mapping_.end()) return;
    taken_.insert(key);
    read(key, *found, field);
  }

  // Must run after all fields have been visited, because taken_ is filled only by those visits. A
  // misspelt key such as "nme" in an agent's mapping is never taken and raises "nme: unknown
  // field" instead of being dropped silently.
  void finish() const {
    for (const auto& [key, unused] : mapping_.items()) {
      if (taken_.count(key) == 0) throw RecordValueError(key + ": unknown field");
    }
  }

 private:
  // A field that is itself a Value accepts anything, null included, without a type check.
  static void read(const std::string&, const Value& value, Value& field) { field = value; }
  // Differs from the general optional overload below: a null in the mapping becomes a present
  // Value holding null, and only a missing key leaves the field absent. This matches the writer,
  // which leaves the key out for an absent one.
  static void read(const std::string&, const Value& value, std::optional<Value>& field) {
    field = value;
  }
  static void read(const std::string& key, const Value& value, std::string& field) {
    if (!value.is_string()) refuse(key, "text");
    field = value.get<std::string>();
  }
  static void read(const std::string& key, const Value& value, bool& field) {
    if (!value.is_boolean()) refuse(key, "true or false");
    field = value.get<bool>();
  }
  // Fractions, text and booleans are refused, even a fraction with a whole value such as 3.0.
  static void read(const std::string& key, const Value& value, std::int64_t& field) {
    if (!value.is_number_integer()) refuse(key, "an integer");
    // Large positive numbers are held as unsigned and count as integers too, so the upper limit
    // needs its own check: 9223372036854775807 is accepted, while 9223372036854775808 is refused
    // because it would turn negative in the signed field.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      refuse(key, "an integer");
    }
    field = value.get<std::int64_t>();
  }
  template <typename Field>
  static void read(const std::string& key, const Value& value, std::optional<Field>& field) {
    if (value.is_null()) {
      field.reset();
      return;
    }
    // Reads into a temporary through the overload for the inner type, so the type checks are the
    // same as for a plain field and a refusal leaves the optional untouched.
    Field present{};
    read(key, value, present);
    field = std::move(present);
  }

  const Value& mapping_;
  std::set<std::string, std::less<>> taken_;
};

// AgentRecord is deduced as a const type when writing and as a mutable one when reading. The
// visitor receives a reference to the field itself, which is how the reader can assign to it.
template <typename AgentRecord, typename Visit>
void agent_fields(AgentRecord& agent, Visit& visit) {
  visit("id", agent.id);
  visit("agent_id", agent.agent_id);
  visit("name", agent.name);
  visit("is_local", agent.is_local);
}

// The strings are the mapping's keys. Changing one makes mappings written with the old key fail to
// read, as an unknown field.
template <typename ConnectorRecord, typename Visit>
void connector_fields(ConnectorRecord& connector, Visit& visit) {
  visit("id", connector.id);
  visit("name", connector.name);
  visit("version", connector.version);
  visit("label", connector.label);
  visit("agent", connector.agent);
  visit("status", connector.status);
  visit("remote_status", connector.remote_status);
  visit("active", connector.active);
  visit("metadata", connector.metadata);
  visit("config_schema", connector.config_schema);
  visit("config_count", connector.config_count);
  visit("install_result", connector.install_result);
  visit("system", connector.system);
  visit("playbook_collections", connector.playbook_collections);
  visit("rpm_name", connector.rpm_name);
  visit("rpm_full_name", connector.rpm_full_name);
}

template <typename ConfigurationRecord, typename Visit>
void configuration_fields(ConfigurationRecord& configuration, Visit& visit) {
  visit("pk", configuration.pk);
  visit("config_id", configuration.config_id);
  visit("name", configuration.name);
  // The key differs from the member's name because default is a reserved word in C++.
  visit("default", configuration.is_default);
  visit("config", configuration.config);
  visit("connector", configuration.connector);
  visit("agent", configuration.agent);
  visit("status", configuration.status);
  visit("remote_status", configuration.remote_status);
  visit("prefetched_objects_cache", configuration.prefetched_objects_cache);
}

template <typename OperationRecord, typename Visit>
void operation_fields(OperationRecord& operation, Visit& visit) {
  visit("id", operation.id);
  visit("connector", operation.connector);
  visit("operation", operation.operation);
}

template <typename ExecuteActionRecord, typename Visit>
void execute_action_fields(ExecuteActionRecord& request, Visit& visit) {
  visit("id", request.id);
  visit("connector", request.connector);
  visit("configuration", request.configuration);
  visit("agent", request.agent);
  visit("remote_status", request.remote_status);
  visit("action", request.action);
  visit("request_payload", request.request_payload);
  visit("result", request.result);
  visit("modified", request.modified);
}

// Passes the record as const to the field list, with the writer collecting each field, then takes
// the finished mapping.
template <typename Record, typename Fields>
Value write(const Record& record, Fields fields) {
  FieldWriter writer;
  fields(record, writer);
  return writer.take();
}

// Starts from a default-made record, overwrites the fields that the mapping holds and lets finish
// refuse what is left over. An empty mapping therefore yields a record of defaults, and any
// refusal leaves by exception before a record is returned.
template <typename Record, typename Fields>
Record read(const Value& mapping, Fields fields) {
  FieldReader reader(mapping);
  Record record;
  fields(record, reader);
  reader.finish();
  return record;
}

}  // namespace

// The lambda is needed because a function template cannot be passed by name alone; it chooses the
// instantiation once the record and visitor types are known. The other record types follow the
// same pattern.
Value to_value(const host::Agent& agent) {
  return write(agent, [](const auto& r, auto& v) { agent_fields(r, v); });
}
Value to_value(const host::Connector& connector) {
  return write(connector, [](const auto& r, auto& v) { connector_fields(r, v); });
}
Value to_value(const host::Configuration& configuration) {
  return write(configuration, [](const auto& r, auto& v) { configuration_fields(r, v); });
}
Value to_value(const host::Operation& operation) {
  return write(operation, [](const auto& r, auto& v) { operation_fields(r, v); });
}
Value to_value(const host::ExecuteAction& request) {
  return write(request, [](const auto& r, auto& v) { execute_action_fields(r, v); });
}

host::Agent agent_from_value(const Value& mapping) {
  return read<host::Agent>(mapping, [](auto& r, auto& v) { agent_fields(r, v); });
}
host::Connector connector_from_value(const Value& mapping) {
  return read<host::Connector>(mapping, [](auto& r, auto& v) { connector_fields(r, v); });
}
host::Configuration configuration_from_value(const Value& mapping) {
  return read<host::Configuration>(mapping, [](auto& r, auto& v) { configuration_fields(r, v); });
}
host::Operation operation_from_value(const Value& mapping) {
  return read<host::Operation>(mapping, [](auto& r, auto& v) { operation_fields(r, v); });
}
host::ExecuteAction execute_action_from_value(const Value& mapping) {
  return read<host::ExecuteAction>(mapping, [](auto& r, auto& v) { execute_action_fields(r, v); });
}

}  // namespace integrations::test_host

// How each record type lies in its table: the table is named here, and everything else follows
// the record's field list (visit_fields): the key column, the other columns in binding order,
// their SQL types, and the conversions between a row and a record. A reference field is stored
// as "<name>_id"; a cache field is never stored; an internal field is written by an insert and
// kept by every update, and its column has the field's default. The SQL texts built here come
// from these fixed names only.
#pragma once

#include "integrations/connectors/host/record_fields.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/sqlite_query_values.hpp"
#include "integrations/embedded_host/sqlite_statement.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace integrations::embedded_host {

template <typename Record>
struct RecordTable;
template <>
struct RecordTable<connectors::host::Agent> {
  static constexpr std::string_view kName = "agents";
};
template <>
struct RecordTable<connectors::host::Connector> {
  static constexpr std::string_view kName = "connectors";
};
template <>
struct RecordTable<connectors::host::Configuration> {
  static constexpr std::string_view kName = "configurations";
};
template <>
struct RecordTable<connectors::host::Operation> {
  static constexpr std::string_view kName = "operations";
};
template <>
struct RecordTable<connectors::host::ExecuteAction> {
  static constexpr std::string_view kName = "execute_actions";
};

namespace record_columns {

template <typename FieldType>
constexpr bool kStored = FieldType::kind == connectors::host::FieldKind::value ||
                         FieldType::kind == connectors::host::FieldKind::reference ||
                         FieldType::kind == connectors::host::FieldKind::internal;

template <typename FieldType>
constexpr bool kInternal = FieldType::kind == connectors::host::FieldKind::internal;

template <typename FieldType>
std::string column_name(const FieldType& field) {
  if constexpr (FieldType::kind == connectors::host::FieldKind::reference) {
    return std::string(field.name) + "_id";
  } else {
    return std::string(field.stored_name.empty() ? field.name : field.stored_name);
  }
}

// The column's SQL type: a field that cannot be empty is NOT NULL.
template <typename Member>
constexpr std::string_view sql_type() {
  if constexpr (std::is_same_v<Member, std::int64_t> || std::is_same_v<Member, bool>) {
    return "INTEGER NOT NULL";
  } else if constexpr (std::is_same_v<Member, std::optional<std::int64_t>>) {
    return "INTEGER";
  } else if constexpr (std::is_same_v<Member, std::string>) {
    return "TEXT NOT NULL";
  } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
    return "TEXT";
  } else {
    static_assert(std::is_same_v<Member, connectors::host::Value>, "a field the store cannot hold");
    return "TEXT";  // compact JSON text; none as NULL
  }
}

inline void read_column(const SqliteStatement& row, int index, std::string& member) {
  member = row.column_text(index);
}
inline void read_column(const SqliteStatement& row, int index, std::optional<std::string>& member) {
  member = row.column_optional_text(index);
}
inline void read_column(const SqliteStatement& row, int index, std::int64_t& member) {
  member = row.column_int(index);
}
inline void read_column(const SqliteStatement& row, int index,
                        std::optional<std::int64_t>& member) {
  member = row.column_optional_int(index);
}
inline void read_column(const SqliteStatement& row, int index, bool& member) {
  member = row.column_int(index) != 0;
}
inline void read_column(const SqliteStatement& row, int index, connectors::host::Value& member) {
  member = read_json_column(row, index);
}

// Texts are bound without a copy: the record they come from outlives the statement's use.
inline void bind_column(SqliteStatement& statement, int index, const std::string& member) {
  statement.bind_held_text(index, member);
}
inline void bind_column(SqliteStatement& statement, int index,
                        const std::optional<std::string>& member) {
  if (member) {
    statement.bind_held_text(index, *member);
  } else {
    statement.bind_null(index);
  }
}
inline void bind_column(SqliteStatement& statement, int index, std::int64_t member) {
  statement.bind_int(index, member);
}
inline void bind_column(SqliteStatement& statement, int index,
                        const std::optional<std::int64_t>& member) {
  statement.bind_optional_int(index, member);
}
inline void bind_column(SqliteStatement& statement, int index, bool member) {
  statement.bind_int(index, member ? 1 : 0);
}

}  // namespace record_columns

template <typename Record>
struct RecordRows {
  static constexpr std::string_view kTable = RecordTable<Record>::kName;

  static const std::string& key_column() {
    static const std::string name = [] {
      std::string found;
      Record record;
      connectors::host::visit_fields(record, [&](const auto& field, const auto&) {
        if constexpr (std::remove_cvref_t<decltype(field)>::kind ==
                      connectors::host::FieldKind::key) {
          found = std::string(field.name);
        }
      });
      return found;
    }();
    return name;
  }

  // The stored columns but the key, in binding order.
  static const std::vector<std::string>& columns() {
    static const std::vector<std::string> names = [] {
      std::vector<std::string> found;
      Record record;
      connectors::host::visit_fields(record, [&](const auto& field, const auto&) {
        if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>>) {
          found.push_back(record_columns::column_name(field));
        }
      });
      return found;
    }();
    return names;
  }

  // Whether each of columns() is an internal field's, in the same order.
  static const std::vector<bool>& internal_columns() {
    static const std::vector<bool> flags = [] {
      std::vector<bool> found;
      Record record;
      connectors::host::visit_fields(record, [&](const auto& field, const auto&) {
        using FieldType = std::remove_cvref_t<decltype(field)>;
        if constexpr (record_columns::kStored<FieldType>) {
          found.push_back(record_columns::kInternal<FieldType>);
        }
      });
      return found;
    }();
    return flags;
  }

  // The table's column definitions, the key first.
  static std::string column_definitions() {
    std::string definitions;
    Record record;
    connectors::host::visit_fields(record, [&](const auto& field, const auto& member) {
      using FieldType = std::remove_cvref_t<decltype(field)>;
      if constexpr (FieldType::kind == connectors::host::FieldKind::key) {
        definitions.append("  ").append(field.name).append(" INTEGER PRIMARY KEY AUTOINCREMENT");
      } else if constexpr (record_columns::kStored<FieldType>) {
        definitions.append(",\n  ")
            .append(record_columns::column_name(field))
            .append(" ")
            .append(record_columns::sql_type<std::remove_cvref_t<decltype(member)>>());
        if constexpr (record_columns::kInternal<FieldType>) {
          definitions.append(" DEFAULT ").append(field.stored_default);
        }
      }
    });
    return definitions;
  }

  static std::int64_t& key(Record& record) {
    std::int64_t* found = nullptr;
    connectors::host::visit_fields(record, [&](const auto& field, auto& member) {
      if constexpr (std::remove_cvref_t<decltype(field)>::kind ==
                    connectors::host::FieldKind::key) {
        found = &member;
      }
    });
    return *found;
  }

  // Reads a row selected as the key followed by columns().
  static Record read(const SqliteStatement& row) {
    Record record;
    int index = 0;
    connectors::host::visit_fields(record, [&](const auto& field, auto& member) {
      using FieldType = std::remove_cvref_t<decltype(field)>;
      if constexpr (FieldType::kind == connectors::host::FieldKind::key ||
                    record_columns::kStored<FieldType>) {
        record_columns::read_column(row, index++, member);
      }
    });
    return record;
  }

  // Binds columns() to parameters 1 to columns().size(), every text copied: for a caller that
  // keeps no StoredRow while the statement runs.
  static void bind_fields(SqliteStatement& statement, const Record& record) {
    int parameter = 1;
    connectors::host::visit_fields(record, [&](const auto& field, const auto& member) {
      using Member = std::remove_cvref_t<decltype(member)>;
      if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>>) {
        if constexpr (std::is_same_v<Member, connectors::host::Value>) {
          statement.bind_optional_text(parameter++, json_column(member, field.name));
        } else if constexpr (std::is_same_v<Member, std::string>) {
          statement.bind_text(parameter++, member);
        } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
          statement.bind_optional_text(parameter++, member);
        } else {
          record_columns::bind_column(statement, parameter++, member);
        }
      }
    });
  }
};

// A record's stored columns, ready to bind: the JSON-valued fields' texts are written when the
// row is made, before the caller takes the store, so that a hold on the store lasts only as long
// as its statements. Every text is bound without a copy; the row and its record must therefore
// outlive the statement's use (a statement lease resets its statement as it ends).
template <typename Record>
class StoredRow {
 public:
  // Raises host::DataLayerError naming the field whose value has no JSON text.
  explicit StoredRow(const Record& record) : record_(record) {
    connectors::host::visit_fields(record, [&](const auto& field, const auto& member) {
      using Member = std::remove_cvref_t<decltype(member)>;
      if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>> &&
                    std::is_same_v<Member, connectors::host::Value>) {
        json_texts_.push_back(json_column(member, field.name));
      }
    });
  }
  StoredRow(const StoredRow&) = delete;
  StoredRow& operator=(const StoredRow&) = delete;

  // Binds RecordRows<Record>::columns() to parameters 1 to columns().size().
  void bind(SqliteStatement& statement) const {
    int parameter = 1;
    std::size_t json_text = 0;
    connectors::host::visit_fields(record_, [&](const auto& field, const auto& member) {
      using Member = std::remove_cvref_t<decltype(member)>;
      if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>>) {
        if constexpr (std::is_same_v<Member, connectors::host::Value>) {
          record_columns::bind_column(statement, parameter++, json_texts_[json_text++]);
        } else {
          record_columns::bind_column(statement, parameter++, member);
        }
      }
    });
  }

 private:
  const Record& record_;
  std::vector<std::optional<std::string>> json_texts_;  // in field order
};

namespace record_sql {

template <typename Record>
std::string column_list() {
  std::string columns(RecordRows<Record>::key_column());
  for (const auto& column : RecordRows<Record>::columns()) {
    columns.append(", ").append(column);
  }
  return columns;
}

// "SELECT <key>, <fields> FROM <table> " followed by the fixed `clause`.
template <typename Record>
std::string select(std::string_view clause) {
  return "SELECT " + column_list<Record>() + " FROM " + std::string(RecordRows<Record>::kTable) +
         " " + std::string(clause);
}

// An insert of the fields; with `with_key`, the key follows them as the last parameter.
template <typename Record>
std::string insert(bool with_key) {
  std::string columns;
  std::string parameters;
  for (const auto& column : RecordRows<Record>::columns()) {
    if (!columns.empty()) {
      columns.append(", ");
      parameters.append(", ");
    }
    columns.append(column);
    parameters.append("?");
  }
  if (with_key) {
    columns.append(", ").append(RecordRows<Record>::key_column());
    parameters.append(", ?");
  }
  return "INSERT INTO " + std::string(RecordRows<Record>::kTable) + " (" + columns + ") VALUES (" +
         parameters + ")";
}

// An update of every field but `kept` and the internal ones of the row whose key is the last
// parameter. Parameters are numbered as StoredRow binds them; those of the kept fields are
// bound and unused.
template <typename Record>
std::string update_assignments(std::string_view kept) {
  const auto& columns = RecordRows<Record>::columns();
  const auto& internal = RecordRows<Record>::internal_columns();
  std::string assignments;
  for (std::size_t index = 0; index < columns.size(); ++index) {
    if (columns[index] == kept || internal[index]) continue;
    if (!assignments.empty()) assignments.append(", ");
    assignments.append(columns[index]).append(" = ?").append(std::to_string(index + 1));
  }
  return "UPDATE " + std::string(RecordRows<Record>::kTable) + " SET " + assignments + " WHERE " +
         RecordRows<Record>::key_column() + " = ?" + std::to_string(columns.size() + 1);
}

// An update of every field but the internal ones of the row whose key is the last parameter.
template <typename Record>
std::string update() {
  return update_assignments<Record>({});
}

// An update of every field but `kept` (and the internal ones) of the row whose key is the last
// parameter, returning the stored `kept`. Parameters keep their numbers from update(), so
// StoredRow binds it as it is.
template <typename Record>
std::string update_keeping(std::string_view kept) {
  return update_assignments<Record>(kept) + " RETURNING " + std::string(kept);
}

// The table of the record type, with its columns and then the table `constraints` (fixed SQL
// text, each line starting with ",").
template <typename Record>
std::string create_table(std::string_view constraints = {}) {
  return "CREATE TABLE IF NOT EXISTS " + std::string(RecordRows<Record>::kTable) + " (\n" +
         RecordRows<Record>::column_definitions() + std::string(constraints) + "\n);\n";
}

}  // namespace record_sql

}  // namespace integrations::embedded_host

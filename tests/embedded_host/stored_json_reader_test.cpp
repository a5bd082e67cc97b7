// The store's reader of JSON texts must give exactly what the JSON library's parser gives (the
// same values, keys in the same order, numbers of the same kinds) and refuse what it refuses,
// whether it reads a text itself or hands it to the library.
#include "integrations/embedded_host/stored_json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using integrations::connectors::host::Value;
using integrations::embedded_host::read_stored_json;

// Equal values whose every element is of the same kind: 1 and 1u compare equal, but a reader
// that turns one into the other changes what the record holds.
void expect_same_kinds(const Value& read, const Value& parsed, const std::string& where) {
  ASSERT_EQ(read.type(), parsed.type()) << where;
  if (read.is_object()) {
    ASSERT_EQ(read.size(), parsed.size()) << where;
    auto p = parsed.begin();
    for (auto r = read.begin(); r != read.end(); ++r, ++p) {
      ASSERT_EQ(r.key(), p.key()) << where;
      expect_same_kinds(r.value(), p.value(), where + "." + r.key());
    }
  } else if (read.is_array()) {
    ASSERT_EQ(read.size(), parsed.size()) << where;
    for (std::size_t i = 0; i < read.size(); ++i) {
      expect_same_kinds(read[i], parsed[i], where + "[" + std::to_string(i) + "]");
    }
  } else {
    ASSERT_EQ(read, parsed) << where;
  }
}

TEST(StoredJsonReader, ReadsAsTheLibraryParses) {
  const std::vector<std::string> texts = {
      // The compact form the store writes.
      R"({"host":"h.example.org","port":443,"password":"enc:v1:q3Jd8rG0+/Pfk=="})",
      R"({"fields":[{"name":"host","type":"text","required":true},{"name":"n","type":"integer"}]})",
      R"({})",
      R"([])",
      R"([[],{},[{}]])",
      R"(null)",
      R"(true)",
      R"(false)",
      R"("")",
      R"(0)",
      R"({"z":1,"a":2,"m":{"y":[null,false,true]}})",
      // Numbers at the edges of their kinds.
      R"([0,-0,7,-7,18446744073709551615,-9223372036854775808])",
      R"([18446744073709551616,-9223372036854775809,1.5,-2.25,1e3,2E-2,0.0])",
      // A repeated key.
      R"({"a":1,"b":2,"a":3})",
      // Escapes, control characters and other characters, and white space.
      R"({"q":"say \"hi\"","u":"\u00e9\u4e2d\ud83d\ude00","s":"a\/b\\c\n\t"})",
      "{\"name\":\"caf\xc3\xa9 \xe4\xb8\xad\"}",
      R"( { "a" : [ 1 , 2 ] } )",
      "[1,\n2]",
  };
  for (const auto& text : texts) {
    expect_same_kinds(read_stored_json(text), Value::parse(text), text);
    EXPECT_EQ(read_stored_json(text).dump(), Value::parse(text).dump()) << text;
  }
}

TEST(StoredJsonReader, ReadsWhatTheLibraryWritesBackUnchanged) {
  Value value = Value::object();
  value["config"] = {{"host", "h"}, {"port", 443}, {"ratio", 0.25}, {"none", nullptr}};
  value["list"] = Value::array({1, -2, "x", Value::array(), Value::object(), true});
  value["text"] = "quote \" backslash \\ newline \n tab \t unicode \xc3\xa9";
  value["big"] = 18446744073709551615ULL;
  value["small"] = -9223372036854775807LL - 1;
  const std::string text = value.dump();
  expect_same_kinds(read_stored_json(text), Value::parse(text), "value");
  EXPECT_EQ(read_stored_json(text).dump(), text);
}

TEST(StoredJsonReader, NestingBeyondItsDepthIsTheLibrarysToRead) {
  for (const int depth : {63, 64, 65, 66, 300}) {
    const std::string text = std::string(depth, '[') + "1" + std::string(depth, ']');
    EXPECT_EQ(read_stored_json(text).dump(), text) << depth;
  }
}

TEST(StoredJsonReader, RefusesWhatTheLibraryRefuses) {
  const std::vector<std::string> broken = {
      "",       "{",         "[1,]",     "{\"a\":1,}", "01",  "-",     "1.",
      "\"open", "{\"a\" 1}", "{a:1}",    "nul",        "tru", "[1 2]", "{} {}",
      "[1]]",   "\"\x01\"",  "\"\xff\"", "\"\\x\"",    "+1",  "--1",   "{\"a\"}",
  };
  for (const auto& text : broken) {
    EXPECT_THROW({ [[maybe_unused]] const Value parsed = Value::parse(text); },
                 nlohmann::json::parse_error)
        << text;
    EXPECT_THROW(read_stored_json(text), nlohmann::json::parse_error) << text;
  }
}

}  // namespace

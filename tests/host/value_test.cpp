// The value helpers: truth values and the text of a value in messages.
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host/message_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using integrations::connectors::host::format_numbered;
using integrations::connectors::host::format_percent;
using integrations::connectors::host::make_room;
using integrations::connectors::host::mapping_with_room;
using integrations::connectors::host::text_of;
using integrations::connectors::host::truthy;
using integrations::connectors::host::Value;

// Pins how a host value is judged true or false and how it is written into message text, including
// texts with numbered and percent placeholders.
TEST(Truthy, FalseForEmptyAndZeroValues) {
  for (const Value& value : {Value(nullptr), Value(false), Value(0), Value(0.0), Value(""),
                             Value::array(), Value::object()}) {
    EXPECT_FALSE(truthy(value)) << value.dump();
  }
  // The string "0" and a list holding a zero count as true: being non-empty decides, not what is
  // inside.
  for (const Value& value : {Value(true), Value(1), Value(-1), Value("0"), Value::array({0}),
                             Value::object({{"a", nullptr}})}) {
    EXPECT_TRUE(truthy(value)) << value.dump();
  }
}

TEST(TextOf, WritesValuesAsMessagesShowThem) {
  EXPECT_EQ(text_of(nullptr), "None");
  EXPECT_EQ(text_of(true), "True");
  EXPECT_EQ(text_of(false), "False");
  EXPECT_EQ(text_of("plain"), "plain");
  EXPECT_EQ(text_of(12), "12");
  // A list is written as compact JSON, so the string inside it keeps its quotes, while a bare
  // string, as above, has none.
  EXPECT_EQ(text_of(Value::array({1, "a"})), R"([1,"a"])");
}

// A value already in a mapping with room stays where it is as entries join it: it is not copied.
TEST(MappingRoom, ALargeValueStaysInPlaceWhileTheMappingGrows) {
  const std::string large(4096, 'x');
  Value built = mapping_with_room(4);
  built["payload"] = large;
  Value grown = Value::object({{"payload", large}});
  const char* const grown_before = grown["payload"].get_ref<const std::string&>().data();
  make_room(grown, 3);  // the room itself is made without copying the payload
  EXPECT_EQ(grown["payload"].get_ref<const std::string&>().data(), grown_before);
  for (Value* mapping : {&built, &grown}) {
    const char* before = (*mapping)["payload"].get_ref<const std::string&>().data();
    (*mapping)["name"] = "n";
    (*mapping)["method"] = "m";
    (*mapping)["verb"] = nullptr;
    EXPECT_EQ((*mapping)["payload"].get_ref<const std::string&>().data(), before);
    EXPECT_EQ(mapping->size(), 4U);
    EXPECT_EQ(mapping->begin().key(), "payload");
  }
}

TEST(MessageText, FillsNumberedAndPercentPlaceholders) {
  EXPECT_EQ(format_numbered("Connector {0} version {1}", Value("x"), Value(nullptr)),
            "Connector x version None");
  // The number picks the argument, not its place in the text: {1} comes first here and still takes
  // "b".
  EXPECT_EQ(format_numbered("{1} before {0}", "a", "b"), "b before a");
  EXPECT_EQ(format_percent("Configuration %s Successfully Deleted", Value(true)),
            "Configuration True Successfully Deleted");
}

}  // namespace

// The scenario tests' comparison names the first place where a transcript differs.
#include "tests/scenarios/json_difference.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using integrations::scenario_tests::first_difference;
using integrations::scenario_tests::Value;

// Checks the difference finder with a table of JSON text pairs and the exact message each pair
// must give. Each row becomes one parameterized test, which parses both texts, compares them and
// turns an absent difference into an empty string to match the row. The row's description supplies
// the test name and is repeated when the check fails.
struct Case {
  const char* what;
  const char* expected;
  const char* actual;
  const char* difference;  // empty: the two are equal
};

// The test's name: its description with every other character turned into "_".
std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  for (auto& c : name) {
    // Character classification is undefined for negative values other than EOF, hence the cast.
    // Since punctuation and spaces all become "_", descriptions need to differ in more than those
    // to give the unique names that the test library requires.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

class JsonDifference : public ::testing::TestWithParam<Case> {};

TEST_P(JsonDifference, NamesTheFirstDifferingPlace) {
  const auto& c = GetParam();
  const auto found = first_difference(Value::parse(c.expected), Value::parse(c.actual));
  EXPECT_EQ(found.value_or(""), c.difference) << c.what;
}

// The expected messages are exact, including the compact form of values and the "(top)" label for
// the root. A change to the wording or the path format in the comparison has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, JsonDifference,
    ::testing::Values(
        Case{"equal, whatever the spacing", R"({"a": [1, {"b": null}]})", R"({"a":[1,{"b":null}]})",
             ""},
        Case{"a nested value", R"({"calls": [{"events": [{"verb": "POST"}]}]})",
             R"({"calls": [{"events": [{"verb": "PUT"}]}]})",
             R"(calls[0].events[0].verb: expected "POST", got "PUT")"},
        Case{"the same keys in another order", R"({"status": 1, "message": "x"})",
             R"({"message": "x", "status": 1})",
             "(top): keys differ: expected [status, message], got [message, status]"},
        Case{"a missing key", R"({"a": 1, "b": 2})", R"({"a": 1})", "b: missing (expected 2)"},
        Case{"an extra list item", R"({"events": []})", R"({"events": [{"event": "log"}]})",
             R"(events[0]: not expected, got {"event":"log"})"},
        Case{"a value of another kind", R"({"body": {}})", R"({"body": null})",
             "body: expected {}, got null"},
        Case{"a negative and a positive number", R"({"n": -1})", R"({"n": 1})",
             "n: expected -1, got 1"}),
    name_of);

}  // namespace

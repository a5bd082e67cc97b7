// A pass over a scenario file's JSON events that builds no value: it counts the nesting and
// catches the numbers out of range, and says where the first problem is.
#include "tools/json_input_limits.hpp"

#include "integrations/connectors/host/value.hpp"

#include <cstddef>

namespace integrations::tools {

namespace {

using connectors::host::Value;

// The line and column (both from 1) of the byte at `offset` of `text`.
std::string place_of(const std::string& text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t index = 0; index < offset && index < text.size(); ++index) {
    if (text[index] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

class LimitCheck final : public nlohmann::json_sax<Value> {
 public:
  std::optional<std::string> problem;
  // Where a number out of range begins.
  std::size_t offset = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) override {
    // Only a number out of range is this check's to report; other errors are the parser's.
    if (error.id == kNumberOutOfRange) {
      // `position` counts the characters read, up to the end of the number.
      offset = position >= last_token.size() ? position - last_token.size() : 0;
      problem = "a number too large to hold";
    }
    return false;
  }

 private:
  static constexpr int kNumberOutOfRange = 406;

  bool enter() {
    if (++depth_ <= kMaxScenarioDepth) return true;
    problem = "nested deeper than " + std::to_string(kMaxScenarioDepth) + " levels";
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int depth_ = 0;
};

// The offset of the opening bracket that takes the nesting past the limit.
std::size_t deepest_opening(const std::string& text) {
  int depth = 0;
  bool in_text = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (in_text) {
      if (c == '\\') {
        ++index;
      } else if (c == '"') {
        in_text = false;
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxScenarioDepth) return index;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return text.size();
}

}  // namespace

std::optional<std::string> json_limit_problem(const std::string& text) {
  LimitCheck check;
  Value::sax_parse(text, &check);
  if (!check.problem) return std::nullopt;
  const std::size_t offset =
      check.problem->rfind("nested", 0) == 0 ? deepest_opening(text) : check.offset;
  return place_of(text, offset) + ": " + *check.problem;
}

}  // namespace integrations::tools

// The direct reader of compact JSON and its fallback to the JSON library's parser.
#include "integrations/embedded_host/stored_json_reader.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace integrations::embedded_host {

namespace {

using connectors::host::Value;

constexpr int kDeepestNesting = 64;

// Reads one value of the common form; false, leaving `out` unspecified, at anything else.
class CompactReader {
 public:
  explicit CompactReader(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()) {}

  bool read_whole(Value& out) { return read_value(out, 0) && next_ == end_; }

 private:
  bool read_value(Value& out, int depth) {
    if (next_ == end_ || depth > kDeepestNesting) return false;
    switch (*next_) {
      case '{':
        return read_object(out, depth);
      case '[':
        return read_array(out, depth);
      case '"': {
        std::string text;
        if (!read_text(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return read_word("true", Value(true), out);
      case 'f':
        return read_word("false", Value(false), out);
      case 'n':
        return read_word("null", Value(nullptr), out);
      default:
        return read_whole_number(out);
    }
  }

  bool read_word(std::string_view word, Value value, Value& out) {
    if (static_cast<std::size_t>(end_ - next_) < word.size() ||
        std::string_view(next_, word.size()) != word) {
      return false;
    }
    next_ += word.size();
    out = std::move(value);
    return true;
  }

  bool read_text(std::string& text) {
    const char* start = ++next_;
    for (; next_ != end_; ++next_) {
      const auto c = static_cast<unsigned char>(*next_);
      if (c == '"') {
        text.assign(start, next_);
        ++next_;
        return true;
      }
      // Escapes, control characters and UTF-8 sequences are the library's to check and decode.
      if (c == '\\' || c < 0x20 || c >= 0x80) return false;
    }
    return false;
  }

  // As the library reads them: a whole number without a sign is unsigned, one with a minus sign
  // signed; one too large for 64 bits is the library's (it becomes a floating-point number).
  bool read_whole_number(Value& out) {
    const char* start = next_;
    const bool negative = *next_ == '-';
    if (negative) ++next_;
    const char* digits = next_;
    while (next_ != end_ && *next_ >= '0' && *next_ <= '9') ++next_;
    if (next_ == digits || (*digits == '0' && next_ - digits > 1)) return false;
    if (next_ != end_ && (*next_ == '.' || *next_ == 'e' || *next_ == 'E')) return false;
    if (negative) {
      std::int64_t number = 0;
      if (std::from_chars(start, next_, number).ec != std::errc()) return false;
      out = number;
    } else {
      std::uint64_t number = 0;
      if (std::from_chars(start, next_, number).ec != std::errc()) return false;
      out = number;
    }
    return true;
  }

  bool read_object(Value& out, int depth) {
    ++next_;
    out = Value::object();
    if (next_ != end_ && *next_ == '}') {
      ++next_;
      return true;
    }
    while (true) {
      if (next_ == end_ || *next_ != '"') return false;
      std::string key;
      if (!read_text(key)) return false;
      if (next_ == end_ || *next_ != ':') return false;
      ++next_;
      Value item;
      if (!read_value(item, depth + 1)) return false;
      // As the library does: a repeated key keeps its first place and takes the last value.
      out[key] = std::move(item);
      if (next_ == end_) return false;
      if (*next_ == '}') {
        ++next_;
        return true;
      }
      if (*next_++ != ',') return false;
    }
  }

  bool read_array(Value& out, int depth) {
    ++next_;
    out = Value::array();
    if (next_ != end_ && *next_ == ']') {
      ++next_;
      return true;
    }
    while (true) {
      Value item;
      if (!read_value(item, depth + 1)) return false;
      out.push_back(std::move(item));
      if (next_ == end_) return false;
      if (*next_ == ']') {
        ++next_;
        return true;
      }
      if (*next_++ != ',') return false;
    }
  }

  const char* next_;
  const char* end_;
};

}  // namespace

Value read_stored_json(std::string_view text) {
  Value value;
  if (CompactReader(text).read_whole(value)) return value;
  return Value::parse(text.begin(), text.end());
}

}  // namespace integrations::embedded_host

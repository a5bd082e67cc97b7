// Walking two values side by side to the first difference.
#include "tests/scenarios/json_difference.hpp"

#include <algorithm>

namespace integrations::scenario_tests {

namespace {

// Finds where two JSON values first part, by a recursive walk that carries the path walked so far
// as text. The public entry starts the walk with an empty path, and each level adds ".key" or
// "[index]" before it descends. The first mismatch found returns at once through all levels, so
// the result names the earliest differing place in document order; nullopt means that the walk
// reached the end of both values.
constexpr std::size_t kShownLength = 240;

std::string shown(const Value& value) {
  auto text = value.dump();
  // The cut applies to the serialized text, so a long value shows 240 bytes followed by "...", and
  // the result is for reading, not for parsing.
  if (text.size() > kShownLength) text = text.substr(0, kShownLength) + "...";
  return text;
}

std::string place_or_top(const std::string& place) { return place.empty() ? "(top)" : place; }

std::string child(const std::string& place, const std::string& key) {
  return place.empty() ? key : place + "." + key;
}

std::string keys_of(const Value& mapping) {
  std::string text = "[";
  for (auto entry = mapping.begin(); entry != mapping.end(); ++entry) {
    if (entry != mapping.begin()) text += ", ";
    text += entry.key();
  }
  return text + "]";
}

std::optional<std::string> differ(const Value& expected, const Value& actual,
                                  const std::string& place) {
  // Numbers compare by value whatever their C++ type (1 parsed as unsigned equals 1 as signed).
  if (expected.type() != actual.type() && !(expected.is_number() && actual.is_number())) {
    return place_or_top(place) + ": expected " + shown(expected) + ", got " + shown(actual);
  }
  if (expected.is_object()) {
    auto e = expected.begin();
    auto a = actual.begin();
    // Both objects advance together, so position counts as well as name. With {"a":1,"b":2}
    // against {"b":2}, the first step already pairs a with b and reports differing key lists
    // rather than a missing key.
    for (; e != expected.end() && a != actual.end(); ++e, ++a) {
      if (e.key() != a.key()) {
        return place_or_top(place) + ": keys differ: expected " + keys_of(expected) + ", got " +
               keys_of(actual);
      }
      if (auto found = differ(e.value(), a.value(), child(place, e.key()))) return found;
    }
    // Reached only when the shared leading keys and their values agree. At most one iterator still
    // has entries, and its current key is the first surplus one.
    if (e != expected.end()) {
      return child(place, e.key()) + ": missing (expected " + shown(e.value()) + ")";
    }
    if (a != actual.end()) {
      return child(place, a.key()) + ": not expected, got " + shown(a.value());
    }
    return std::nullopt;
  }
  if (expected.is_array()) {
    // The shorter length bounds the paired walk and is also the index of the first surplus item:
    // sizes 2 and 3 give common = 2, so the report names "[2]".
    const auto common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (auto found = differ(expected[i], actual[i], place + "[" + std::to_string(i) + "]")) {
        return found;
      }
    }
    if (expected.size() > common) {
      return place + "[" + std::to_string(common) + "]: missing (expected " +
             shown(expected[common]) + ")";
    }
    if (actual.size() > common) {
      return place + "[" + std::to_string(common) + "]: not expected, got " + shown(actual[common]);
    }
    return std::nullopt;
  }
  // Objects and arrays have returned by now, which leaves plain values of the same type or two
  // numbers of possibly different types.
  if (expected != actual) {
    return place_or_top(place) + ": expected " + shown(expected) + ", got " + shown(actual);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> first_difference(const Value& expected, const Value& actual) {
  return differ(expected, actual, "");
}

}  // namespace integrations::scenario_tests

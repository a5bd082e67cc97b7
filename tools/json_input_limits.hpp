// The limits a scenario file's JSON must keep before it is turned into values: nesting no deeper
// than kMaxScenarioDepth, and every number one that a double can hold. A deeper value would
// exhaust the stack when it is copied or written out, and a number like 1e400 has no value.
#pragma once

#include <optional>
#include <string>

namespace integrations::tools {

inline constexpr int kMaxScenarioDepth = 128;

// Why `text` breaks a limit, with its line and column ("line 3, column 12: ..."), or nullopt when
// it keeps them all or is not JSON at all (the ordinary parse then says why).
std::optional<std::string> json_limit_problem(const std::string& text);

}  // namespace integrations::tools

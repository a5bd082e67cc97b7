// Formatting of the system's message texts: numbered placeholders ("{0}", "{1}") and the few
// printf-style "%s" texts. Every argument is first turned into text with text_of.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <string>
#include <string_view>

namespace integrations::connectors::host {

namespace detail {
inline std::string as_text(const Value& value) { return text_of(value); }
inline std::string as_text(const std::string& text) { return text; }
inline std::string as_text(std::string_view text) { return std::string(text); }
inline std::string as_text(const char* text) { return text; }
}  // namespace detail

// "Connector {0} version {1}" with the arguments in place of the numbered placeholders.
template <typename... Args>
std::string format_numbered(std::string_view pattern, const Args&... args) {
  return fmt::format(fmt::runtime(pattern), detail::as_text(args)...);
}

// "Configuration %s Successfully Deleted" with the arguments in place of each "%s".
template <typename... Args>
std::string format_percent(std::string_view pattern, const Args&... args) {
  return fmt::sprintf(std::string(pattern), detail::as_text(args)...);
}

}  // namespace integrations::connectors::host

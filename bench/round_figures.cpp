// Medians and ranges of the rounds, and their texts.
#include "bench/round_figures.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace bench {

namespace {

// Reduces the rounds' values to a median with its range and turns them into text. spread_of builds
// the Spread; rate_text and factor_text pass it here with their own number format, and the range
// is left out when there was a single round.
template <typename Format>
std::string spread_text(const Spread& spread, Format&& format) {
  std::string text = format(spread.median);
  if (spread.rounds < 2) return text;
  text.append(" (").append(format(spread.lowest)).append("-").append(format(spread.highest));
  text.append(")");
  return text;
}

std::string two_places(double value) { return fmt::format("{:.2f}", value); }

}  // namespace

std::optional<Spread> spread_of(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  Spread spread;
  // An even count averages the two middle values: 2, 4, 6, 8 gives (4 + 6) / 2 = 5.
  spread.median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  spread.lowest = values.front();
  spread.highest = values.back();
  spread.rounds = values.size();
  return spread;
}

std::string rate_text(const Spread& spread) { return spread_text(spread, &with_thousands); }

std::string factor_text(const Spread& spread) { return spread_text(spread, &two_places); }

std::string with_thousands(double value) {
  // Adding a half before the cast rounds instead of cutting: 13392.6 becomes 13393.
  const std::string digits = std::to_string(static_cast<long long>(value + 0.5));
  std::string grouped;
  for (std::size_t index = 0; index < digits.size(); ++index) {
    // A comma goes in where a multiple of three digits remains: 13393 gets one at index 2, with
    // three left.
    if (index > 0 && (digits.size() - index) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[index]);
  }
  return grouped;
}

}  // namespace bench

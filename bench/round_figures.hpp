// The figures of the summary across its rounds: each the median of the rounds, shown with the
// lowest and the highest of them, so that a reader sees how far one run may wander.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Spread {
  double median = 0;
  double lowest = 0;
  double highest = 0;
  std::size_t rounds = 0;
};

// The spread of `values`, one per round; nothing when there is none.
std::optional<Spread> spread_of(std::vector<double> values);

// A rate as "13,393 (12,900-13,800)", a factor as "2.96 (2.80-3.10)"; one round alone as its
// value.
std::string rate_text(const Spread& spread);
std::string factor_text(const Spread& spread);

// A whole number with its thousands grouped: 13393 as "13,393".
std::string with_thousands(double value);

}  // namespace bench

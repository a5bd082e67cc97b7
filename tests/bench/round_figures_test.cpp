// The benchmark summary's figures: the median of the rounds with their lowest and highest, and
// how they read.
#include "bench/round_figures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bench::factor_text;
using bench::rate_text;
using bench::spread_of;

TEST(RoundFigures, SpreadIsTheMedianBetweenTheLowestAndTheHighest) {
  const struct {
    std::vector<double> rounds;
    double median;
    double lowest;
    double highest;
  } cases[] = {
      {{7}, 7, 7, 7},
      {{13'800, 12'900, 13'393}, 13'393, 12'900, 13'800},
      {{4, 1, 3, 2}, 2.5, 1, 4},  // an even count: the mean of the middle two
      {{5, 100, 6, 7, 6}, 6, 5, 100},
  };
  for (const auto& one : cases) {
    const auto spread = spread_of(one.rounds);
    ASSERT_TRUE(spread.has_value());
    EXPECT_EQ(spread->median, one.median);
    EXPECT_EQ(spread->lowest, one.lowest);
    EXPECT_EQ(spread->highest, one.highest);
    EXPECT_EQ(spread->rounds, one.rounds.size());
  }
  EXPECT_FALSE(spread_of({}).has_value());
}

TEST(RoundFigures, TextsGiveTheRangeOnlyOfSeveralRounds) {
  EXPECT_EQ(rate_text(*spread_of({13'800, 12'900, 13'393})), "13,393 (12,900-13,800)");
  EXPECT_EQ(rate_text(*spread_of({1'234'567.4})), "1,234,567");
  EXPECT_EQ(rate_text(*spread_of({999.6, 100})), "550 (100-1,000)");
  EXPECT_EQ(factor_text(*spread_of({2.96, 2.8, 3.1})), "2.96 (2.80-3.10)");
  EXPECT_EQ(factor_text(*spread_of({1.0})), "1.00");
}

}  // namespace

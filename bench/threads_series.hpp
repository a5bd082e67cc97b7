// The threads series: the local and the remote configuration create from 1, 2, 4 and 8 threads
// at once on one node, each beside the same operations' SQL replay from as many threads through
// its one connection, taken by one thread at a time as the store takes its writer. The factor of
// each over its one-thread rate says what more threads add; the replay's says what SQL alone
// allows.
#pragma once

#include "bench/exercises.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace bench {

inline constexpr std::array<int, 4> kSeriesThreads{1, 2, 4, 8};

// Whether the operation named `key` has a threads series; its store-side exercise may then be
// run from several threads at once, on distinct indexes.
bool in_threads_series(std::string_view key);

// Measures `operation` from `threads` threads, in batches that alternate with batches of
// `baseline` from as many threads, one at a time. Each benchmark iteration is one batch; the
// "ops_per_s" and "sql_ops_per_s" counters give all threads' operations together.
void measure_threads(benchmark::State& state, Exercise& operation, Exercise& baseline,
                     std::size_t threads);

}  // namespace bench

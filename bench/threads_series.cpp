// Measuring an operation from several threads beside its serialized SQL replay.
#include "bench/threads_series.hpp"

#include "bench/worker_pool.hpp"

#include <cstdint>
#include <mutex>

namespace bench {

namespace {

// Operations in one batch, whatever the number of threads, so that every count of threads meets
// a store of the same size: it never holds more than one batch beyond it.
constexpr std::size_t kThreadBatch = 256;

// Runs one prepared batch of `exercise` on `pool` and restores the store, also when an operation
// fails; returns the seconds the batch took.
double batch_on(WorkerPool& pool, Exercise& exercise,
                const std::function<void(std::size_t)>& run_one) {
  exercise.prepare(kThreadBatch);
  double seconds = 0;
  try {
    seconds = pool.run(kThreadBatch, run_one);
  } catch (...) {
    exercise.restore();
    throw;
  }
  exercise.restore();
  return seconds;
}

}  // namespace

bool in_threads_series(std::string_view key) { return key == "create" || key == "remote_create"; }

void measure_threads(benchmark::State& state, Exercise& operation, Exercise& baseline,
                     std::size_t threads) {
  WorkerPool pool(threads);
  // The replay's one connection goes to one thread at a time, as the store's writer does.
  std::mutex replay_connection;
  const auto through_module = [&](std::size_t index) { operation.run(index); };
  const auto through_sql = [&](std::size_t index) {
    std::lock_guard lock(replay_connection);
    baseline.run(index);
  };
  double operation_seconds = 0;
  double baseline_seconds = 0;
  std::int64_t batches = 0;
  for (auto _ : state) {
    const double seconds = batch_on(pool, operation, through_module);
    state.SetIterationTime(seconds);
    operation_seconds += seconds;
    baseline_seconds += batch_on(pool, baseline, through_sql);
    ++batches;
  }
  const auto operations = static_cast<double>(batches) * static_cast<double>(kThreadBatch);
  state.counters["ops_per_s"] = operations / operation_seconds;
  state.counters["sql_ops_per_s"] = operations / baseline_seconds;
}

}  // namespace bench

// The benchmark program: the local configuration create, update and delete and the connector
// detail update on the embedded host, the master's remote operations and acknowledgement handlers,
// and the round trip between a master and its agent, with the store in memory and in a
// write-ahead-logged file, at several store sizes, each beside a replay of the SQL the store runs
// for it.
//
//   connector_bench [--sizes=100,10000,1000000] [--master-sizes=100,100000]
//                   [--stores=memory,file,file-normal] [--rounds=3] [--min-time=0.2]
//                   [Google Benchmark flags]
//
// --sizes are the store sizes of the local operations, --master-sizes those of the master's and of
// the round trip (each of its two stores holds that many). At the smallest size of each, the
// threads series runs the local and the remote configuration create from 1, 2, 4 and 8 threads
// at once, beside their SQL from as many threads through one connection taken in turn. The store
// kind file-normal is the file store with synchronous NORMAL set on its writer and on the replay,
// measured at the smallest sizes beside the store's own FULL. After the benchmarks it reports the
// memory the process gains per local create and per round trip once warmed up.
//
// Benchmarks are named "<store>/<configurations>/<operation>/round:<n>", and in the threads series
// "<store>/<configurations>/<operation>/threads:<t>/round:<n>"; --benchmark_filter selects among
// them (e.g. --benchmark_filter=threads for the series alone). Every figure of the summary is the
// median of the rounds with their lowest and highest. Exits non-zero when a run fails, a restore
// leaves the store other than it was, a replay does not match its operation, or a statement of
// an operation reads a whole table; never because of a timing.
#include "bench/bench_report.hpp"
#include "bench/bench_world.hpp"
#include "bench/exercises.hpp"
#include "bench/memory_growth.hpp"
#include "bench/sql_check.hpp"
#include "bench/threads_series.hpp"
#include "integrations/embedded_host/password_cipher.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace {

// Operations between two restores of the store: it never drifts from its size by more than one
// batch.
constexpr std::size_t kBatch = 64;

struct Options {
  std::vector<std::int64_t> sizes{100, 10'000, 1'000'000};  // of the agent's local operations
  std::vector<std::int64_t> master_sizes{100, 100'000};     // of the master's operations
  std::vector<StoreKind> stores{StoreKind::memory, StoreKind::file, StoreKind::file_normal};
  int rounds = 3;
  double min_seconds = 0.2;
};

// How the peak memory lines tell the worlds apart.
const char* role_label(WorldRole role) {
  switch (role) {
    case WorldRole::agent:
      return "";
    case WorldRole::master:
      return ", master";
    case WorldRole::round_trip:
      return ", master and agent";
  }
  return "";
}

// Builds stores as the benchmarks ask for them, one template and one world at a time, so that
// the memory of a finished size is given back before the next is filled.
class Worlds {
 public:
  Worlds() {
    settings_.password_key = integrations::embedded_host::PasswordCipher::generate_key_hex();
  }

  World& get(StoreKind kind, std::int64_t size, WorldRole role) {
    if (world_ && world_->kind() == kind && world_->configurations() == size &&
        world_->role() == role) {
      return *world_;
    }
    finish_world();
    if (!template_ || template_->configurations() != size) {
      template_.reset();
      template_ = std::make_unique<StoreTemplate>(folder_, settings_, size);
    }
    world_ = std::make_unique<World>(kind, role, *template_, folder_, settings_);
    // A world built again (the memory growth's) runs what was checked on its first.
    const bool checked = std::any_of(checks_.begin(), checks_.end(), [&](const auto& entry) {
      return entry.store == store_kind_name(kind) && entry.size == size &&
             std::any_of(measured_operations().begin(), measured_operations().end(),
                         [&](const auto& operation) {
                           return operation.role == role && operation.key == entry.operation;
                         });
    });
    for (const auto& operation : measured_operations()) {
      if (checked || operation.role != role) continue;
      checks_.push_back(
          {store_kind_name(kind), size, operation.key, check_sql(*world_, operation)});
    }
    return *world_;
  }

  void finish_world() {
    if (!world_) return;
    peaks_.emplace_back(
        fmt::format("{} store, {} configurations{}", store_kind_name(world_->kind()),
                    world_->configurations(), role_label(world_->role())),
        peak_memory_mib());
    world_.reset();
  }

  const std::vector<SqlCheckEntry>& checks() const { return checks_; }
  const std::vector<std::pair<std::string, double>>& peaks() const { return peaks_; }

 private:
  ScratchFolder folder_;
  HostSettings settings_;
  std::unique_ptr<StoreTemplate> template_;
  std::unique_ptr<World> world_;
  std::vector<SqlCheckEntry> checks_;
  std::vector<std::pair<std::string, double>> peaks_;
};

using Clock = std::chrono::steady_clock;

// Runs `count` prepared operations of `exercise` and returns the seconds they took.
double timed_batch(Exercise& exercise, std::size_t count) {
  const auto start = Clock::now();
  for (std::size_t index = 0; index < count; ++index) exercise.run(index);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Measures an operation and its baseline in alternating batches, so that both meet the same
// conditions (a neighbour's burst of disk or processor work, a write-ahead-log checkpoint). Each
// benchmark iteration is one operation, timed alone; after every batch of operations comes a
// batch of baseline runs, whose time goes into the "sql_ops_per_s" counter.
void measure(benchmark::State& state, Exercise& operation, Exercise& baseline) {
  std::size_t next = 0;
  double baseline_seconds = 0;
  std::int64_t baseline_runs = 0;
  operation.prepare(kBatch);
  baseline.prepare(kBatch);
  for (auto _ : state) {
    if (next == kBatch) {
      operation.restore();
      baseline_seconds += timed_batch(baseline, kBatch);
      baseline_runs += static_cast<std::int64_t>(kBatch);
      baseline.restore();
      operation.prepare(kBatch);
      baseline.prepare(kBatch);
      next = 0;
    }
    const auto start = Clock::now();
    operation.run(next++);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  operation.restore();
  // A short measurement still gets one batch of its baseline.
  if (baseline_runs == 0) {
    baseline_seconds += timed_batch(baseline, kBatch);
    baseline_runs += static_cast<std::int64_t>(kBatch);
  }
  baseline.restore();
  state.counters["sql_ops_per_s"] = static_cast<double>(baseline_runs) / baseline_seconds;
}

// Measures `operation` on its world, from `threads` threads in the threads series (0: the one
// thread of the benchmark), and checks that the world is as it was built.
void run_benchmark(benchmark::State& state, Worlds& worlds, StoreKind kind, std::int64_t size,
                   const MeasuredOperation& operation, int threads) {
  try {
    World& world = worlds.get(kind, size, operation.role);
    auto through_module = operation.exercise(Side::store, world);
    auto replay = operation.exercise(Side::sql, world);
    if (threads > 0) {
      measure_threads(state, *through_module, *replay, static_cast<std::size_t>(threads));
    } else {
      measure(state, *through_module, *replay);
    }
    world.check_restored();
    state.counters["peak_MiB"] = peak_memory_mib();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
  return parts;
}

std::vector<std::int64_t> parse_sizes(const std::string& text) {
  std::vector<std::int64_t> sizes;
  for (const auto& size : split(text)) sizes.push_back(std::stoll(size));
  return sizes;
}

// Every size either list holds, ascending.
std::vector<std::int64_t> all_sizes(const Options& options) {
  std::vector<std::int64_t> sizes = options.sizes;
  sizes.insert(sizes.end(), options.master_sizes.begin(), options.master_sizes.end());
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

bool holds(const std::vector<std::int64_t>& sizes, std::int64_t size) {
  return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// Takes this program's own flags out of argv; Google Benchmark reads the rest.
Options take_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--sizes=", 0) == 0) {
      options.sizes = parse_sizes(argument.substr(8));
    } else if (argument.rfind("--master-sizes=", 0) == 0) {
      options.master_sizes = parse_sizes(argument.substr(15));
    } else if (argument.rfind("--rounds=", 0) == 0) {
      options.rounds = std::stoi(argument.substr(9));
      if (options.rounds < 1) throw std::invalid_argument("--rounds must be 1 or more");
    } else if (argument.rfind("--min-time=", 0) == 0) {
      options.min_seconds = std::stod(argument.substr(11));
    } else if (argument.rfind("--stores=", 0) == 0) {
      options.stores.clear();
      for (const auto& store : split(argument.substr(9))) {
        bool known = false;
        for (const auto kind : {StoreKind::memory, StoreKind::file, StoreKind::file_normal}) {
          if (store != store_kind_name(kind)) continue;
          options.stores.push_back(kind);
          known = true;
        }
        if (!known) throw std::invalid_argument("unknown store kind " + store);
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return options;
}

void register_run(Worlds& worlds, const Options& options, StoreKind kind, std::int64_t size,
                  const MeasuredOperation& operation, int threads, int round) {
  const RunKey key{store_kind_name(kind), size, operation.key, threads};
  benchmark::RegisterBenchmark(benchmark_name(key, round).c_str(),
                               [&worlds, kind, size, &operation, threads](benchmark::State& state) {
                                 run_benchmark(state, worlds, kind, size, operation, threads);
                               })
      ->UseManualTime()
      ->MinTime(options.min_seconds)
      ->Unit(benchmark::kMicrosecond);
}

// The memory gained per local create and per round trip, on the first store kind at the smallest
// size of each, once the benchmarks have run.
std::vector<MemoryGrowth> memory_growth(Worlds& worlds, const Options& options) {
  std::vector<MemoryGrowth> growth;
  if (options.stores.empty()) return growth;
  const struct {
    const char* key;
    WorldRole role;
    const std::vector<std::int64_t>& sizes;
    std::size_t measured;
  } measured[] = {{"create", WorldRole::agent, options.sizes, 10'000},
                  {"round_trip", WorldRole::round_trip, options.master_sizes, 5'000}};
  for (const auto& one : measured) {
    if (one.sizes.empty()) continue;
    const auto size = *std::min_element(one.sizes.begin(), one.sizes.end());
    for (const auto& operation : measured_operations()) {
      if (operation.key != one.key) continue;
      World& world = worlds.get(options.stores.front(), size, one.role);
      growth.push_back(measure_memory_growth(operation, world, one.measured));
    }
  }
  return growth;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Options options;
  try {
    options = take_options(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  Worlds worlds;
  // Sizes outermost: both store kinds and both roles of one size share its filled template.
  // Within a world, each round measures every operation of its role with its baseline.
  for (const auto size : all_sizes(options)) {
    for (const auto kind : options.stores) {
      for (const auto role : {WorldRole::agent, WorldRole::master, WorldRole::round_trip}) {
        if (!holds(role == WorldRole::agent ? options.sizes : options.master_sizes, size)) continue;
        const auto& role_sizes = role == WorldRole::agent ? options.sizes : options.master_sizes;
        const bool smallest = size == *std::min_element(role_sizes.begin(), role_sizes.end());
        // What durability costs is seen at the smallest size, on one node.
        if (kind == StoreKind::file_normal && (!smallest || role == WorldRole::round_trip)) {
          continue;
        }
        for (int round = 1; round <= options.rounds; ++round) {
          for (const auto& operation : measured_operations()) {
            if (operation.role != role) continue;
            register_run(worlds, options, kind, size, operation, 0, round);
          }
          // The threads series at the smallest size, after the round's single-thread runs.
          if (!smallest || kind == StoreKind::file_normal) continue;
          for (const auto& operation : measured_operations()) {
            if (operation.role != role || !in_threads_series(operation.key)) continue;
            for (const int threads : kSeriesThreads) {
              register_run(worlds, options, kind, size, operation, threads, round);
            }
          }
        }
      }
    }
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<MemoryGrowth> growth;
  try {
    growth = memory_growth(worlds, options);
  } catch (const std::exception& error) {
    std::cerr << "the memory growth could not be measured: " << error.what() << "\n";
    return 1;
  }
  worlds.finish_world();
  const bool sound = write_summary(std::cout, reporter, worlds.checks(), worlds.peaks());
  write_memory_growth(std::cout, growth);
  benchmark::Shutdown();
  return sound ? 0 : 1;
}

#!/usr/bin/env bash
# Sets up (installs missing Debian packages), builds the release preset with the benchmarks, and
# runs them: the local configuration create, update and delete and the connector detail update on
# the embedded host, in memory and in a file store, at 100, 10,000 and 1,000,000 configurations,
# and the master's remote operations and acknowledgement handlers and the round trip between a
# master and its agent at 100 and 100,000, each beside a replay of the store's SQL; at the
# smallest sizes, the local and the remote configuration create from 1, 2, 4 and 8 threads, and
# the file store with synchronous NORMAL beside its own FULL. Each figure is the median of three
# rounds with their lowest and highest. Arguments go to the benchmark program (see
# bench/bench_main.cpp), e.g. --sizes=100,10000 --master-sizes=100, --stores=memory or
# --benchmark_filter=threads.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target connector_bench
build/release/bench/connector_bench "$@"

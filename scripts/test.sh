#!/usr/bin/env bash
# Sets up (installs missing Debian packages), builds the debug preset with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite; then builds the race tests alone with
# ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

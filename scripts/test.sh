#!/usr/bin/env bash
# Sets up (installs missing Debian packages), builds the debug preset with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite (the formatting check among it); then
# builds the race tests alone with ThreadSanitizer and runs them; then builds everything with
# Clang, so that both compilers stay free of warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset debug
cmake --workflow --preset tsan
cmake --workflow --preset clang

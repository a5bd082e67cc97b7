#!/usr/bin/env bash
# Sets up (installs missing Debian packages), builds the release preset and runs the
# demonstration on the embedded host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target connector-ops
build/release/connector-ops demo

#!/usr/bin/env bash
# Installs the built project into a temporary prefix, then configures, builds and runs the two
# consumer projects against it (the embedded node's, and the module-only one in module_only/):
# the package must be usable through find_package alone.
# Arguments: the project's build folder, the consumer's source folder, extra compiler flags.
set -euo pipefail
build_dir=$1
consumer_dir=$2
extra_flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
# The module's internal headers are not part of the package.
if [ -e "$work/prefix/include/integrations/connectors/internal" ]; then
  echo "the package installs the module's internal headers" >&2
  exit 1
fi
for project in "$consumer_dir" "$consumer_dir/module_only"; do
  build="$work/build-$(basename "$project")"
  cmake -S "$project" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >/dev/null
  cmake --build "$build" >/dev/null
done
"$work/build-package_consumer/package_consumer"
"$work/build-module_only/module_only_consumer"

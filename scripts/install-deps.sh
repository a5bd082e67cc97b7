#!/usr/bin/env bash
# Installs, as root with apt-get, every Debian package the build, the tests and the benchmarks need,
# but only those that are missing, so that a second run does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  nlohmann-json3-dev libfmt-dev libsqlite3-dev libsodium-dev libspdlog-dev libcpp-httplib-dev
  libboost-url1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
else
  sudo_cmd=()
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

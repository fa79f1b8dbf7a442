#!/usr/bin/env bash
# Installs the Debian packages the project needs:
#   bash tools/install-deps.sh           everything it builds, tests and benchmarks with
#   bash tools/install-deps.sh modules   only what building the two modules and running a host
#                                        script with them takes
# Idempotent: does nothing when all of them are already there.
set -euo pipefail
modules=(
  build-essential cmake pkg-config
  python3 python3-dev python3-numpy pybind11-dev
  libpoco-dev nlohmann-json3-dev libzip-dev zlib1g-dev libtbb-dev
)
# Tests, fuzz targets, benchmarks, the format check, the emulator that runs the kernels on
# older processors, and the real host application for the gatherer's tests.
testing=(
  git python3-pytest
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qemu-user clang libclang-rt-14-dev clang-format zip unzip
  blender
)
case "${1:-all}" in
  modules) packages=("${modules[@]}") ;;
  all) packages=("${modules[@]}" "${testing[@]}") ;;
  *) echo "usage: bash tools/install-deps.sh [modules]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

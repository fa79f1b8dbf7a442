#!/usr/bin/env bash
# Installs dependencies, then builds and runs every test suite through ctest twice: the
# Release build in build/ (with the smoke runs of the benchmarks and fuzz targets), then the
# whole suite again under AddressSanitizer and UBSan (the Sanitize build type) in build-san/.
# Any failure fails the command.
# JOBS bounds the parallel build and test jobs (default: one per processor); BUILD_DIR and
# SAN_BUILD_DIR name the build folders.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=${JOBS:-$(nproc)}

pass() {  # build folder, build type, extra configure arguments
  local dir=$1 type=$2 start=$SECONDS
  shift 2
  # BUILD_TESTING on again: the example builds the modules alone in the same folder.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  echo "== $type build and tests: $((SECONDS - start)) s"
}

pass "${BUILD_DIR:-build}" Release
# The fuzz targets are built with the sanitizers whatever the build type: they ran above.
pass "${SAN_BUILD_DIR:-build-san}" Sanitize -DZELK_FUZZ=OFF

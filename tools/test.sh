#!/usr/bin/env bash
# Installs dependencies, builds everything (Release) and runs every test suite through ctest.
# BUILD_DIR and BUILD_TYPE may be overridden, e.g. BUILD_TYPE=Sanitize BUILD_DIR=build-san.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Installs what the two modules need, builds only them (Release: no tests, fuzz targets or
# benchmarks) and runs the example host script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh modules
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j "$(nproc)"
mkdir -p out
PYTHONPATH="$(cd "$build_dir/python_modules" && pwd)" /usr/bin/python3 examples/build_scene.py out

#!/usr/bin/env bash
# Installs dependencies, builds the modules (Release) and runs the example host script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)"
mkdir -p out
PYTHONPATH="$PWD/$build_dir/python_modules" /usr/bin/python3 examples/build_scene.py out

#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: does nothing when all of them are already there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  python3 python3-dev python3-numpy python3-pytest pybind11-dev
  libpoco-dev nlohmann-json3-dev libzip-dev zlib1g-dev libtbb-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qemu-user clang libclang-rt-14-dev clang-format zip unzip
  blender
)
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

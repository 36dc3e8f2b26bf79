#!/usr/bin/env bash
# Configures and builds the program, the application library, tests and benchmarks.
# BUILD_DIR (default build/) and BUILD_TYPE (default RelWithDebInfo) may be set.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTESSARO_WERROR=ON
cmake --build "$build_dir" --parallel "$(nproc)"

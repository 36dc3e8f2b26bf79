#!/usr/bin/env bash
# Configures and builds the program, the application library, tests and benchmarks.
# BUILD_DIR (default build/) and BUILD_TYPE (default RelWithDebInfo) may be set.
# SANITIZE=1 builds under AddressSanitizer and UndefinedBehaviorSanitizer,
# without benchmarks, in build-sanitize/ unless BUILD_DIR says otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=OFF bench=ON suffix=""
if [[ "${SANITIZE:-0}" == 1 ]]; then
  sanitize=ON bench=OFF suffix="-sanitize"
fi
build_dir="${BUILD_DIR:-$root/build$suffix}"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTESSARO_WERROR=ON -DTESSARO_SANITIZE="$sanitize" -DTESSARO_BUILD_BENCH="$bench"
cmake --build "$build_dir" --parallel "$(nproc)"

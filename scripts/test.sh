#!/usr/bin/env bash
# Runs every test of the build tree (builds first). Extra arguments go to ctest.
# SANITIZE=1 runs them in the sanitizer build (see build.sh); the sanitizers'
# options are part of each test's environment there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suffix=""
if [[ "${SANITIZE:-0}" == 1 ]]; then suffix="-sanitize"; fi
build_dir="${BUILD_DIR:-$root/build$suffix}"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@"

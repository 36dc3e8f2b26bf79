#!/usr/bin/env bash
# Starts the program from the build tree; arguments are passed on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
exec "$build_dir/bin/corvana_tessaro" "$@"

#!/usr/bin/env bash
# Starts the order-intake application from the build tree; arguments are
# passed on (files named are taken in as shared files).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
exec "$build_dir/bin/tallibo" "$@"

#!/usr/bin/env bash
# Renders every screen into PNGs in build/gallery/ (BUILD_DIR may be set).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
cmake --build "$build_dir" --target gallery
rm -rf "$build_dir/gallery"
QT_QPA_PLATFORM=offscreen "$build_dir/tests/gallery/gallery" "$build_dir/gallery"
echo "gallery: $build_dir/gallery"

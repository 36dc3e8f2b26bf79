#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# npm packages: the workbook tests read what the writer wrote a second time
# with SheetJS; the scheme test compares with Material's colour utilities; the
# build compiles the Material Icons fonts into the program.
for dir in tests/tools/xlsx_check tests/tools/material_colors platform/ui/fonts; do
  if [[ ! -d "$here/../$dir/node_modules" ]]; then
    (cd "$here/../$dir" && npm ci --no-audit --no-fund)
  fi
done

mapfile -t packages < <(grep -v -e '^#' -e '^[[:space:]]*$' "$here/packages.txt")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"

#!/usr/bin/env bash
# Reads the workbooks of the reading benchmarks with readxl (R's reader, a
# single-threaded C++ parser) and with the project's reader, side by side in
# one run: median wall time and CPU time (user + system) of one read over
# several runs. Needs Rscript with readxl (Debian: r-cran-readxl).
# Usage: bench/compare_readers.sh [path of bench_xlsx] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/bench/bench_xlsx}"
runs="${2:-7}"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
"$bench" --workbooks_to="$folder"

echo "readxl (median of $runs runs after one warm-up read):"
Rscript --vanilla - "$folder" "$runs" <<'EOF'
suppressMessages(library(readxl))
args <- commandArgs(trailingOnly = TRUE)
runs <- as.integer(args[2])
for (file in sort(list.files(args[1], full.names = TRUE))) {
  invisible(read_xlsx(file))
  times <- sapply(seq_len(runs), function(i) system.time(read_xlsx(file)))
  cat(sprintf("  %-24s wall %7.1f ms  cpu %7.1f ms\n", basename(file),
              1000 * median(times["elapsed", ]),
              1000 * median(times["user.self", ] + times["sys.self", ])))
}
EOF

echo "project reader (median of $runs runs; Time is wall, CPU is the whole process):"
"$bench" --benchmark_filter='BM_read' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median'

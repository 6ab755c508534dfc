#!/usr/bin/env bash
# Web request throughput beside the curl command line: 2,000 files of 16 KiB from a local nginx,
# 8 in flight. Prints files per second (medians of 5 runs) for both and their ratio.
#
#   bench/io/run-web-bench.sh [path/to/web_bench]     (default: build/release/bench/io/web_bench)
set -euo pipefail

bench=${1:-build/release/bench/io/web_bench}
files=2000
size=16384
runs=5
parallel=8

[[ -x $bench ]] || { echo "run-web-bench: no benchmark at $bench (build the release preset first)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "run-web-bench: nginx is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "run-web-bench: curl is not installed" >&2; exit 1; }

work=$(mktemp -d)
source "$(dirname "$0")/../local-nginx.sh"
cleanup() {
  stop_local_nginx
  rm -rf "$work"
}
trap cleanup EXIT

# nginx's workers may drop to an unprivileged user: the files must be readable by anyone.
chmod 755 "$work"
mkdir -p "$work/files" "$work/temp"
head -c $((files * size)) /dev/urandom | split -b "$size" -a 5 -d - "$work/files/part."
i=0
for f in "$work"/files/part.*; do
  mv "$f" "$work/files/$i.bin"
  i=$((i + 1))
done
chmod -R a+rX "$work/files"

start_local_nginx "$work" "$work/files"
base=$nginx_base

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Engine: the benchmark reports files_per_second per repetition.
TORVO_WEB_BENCH_URL=$base TORVO_WEB_BENCH_FILES=$files TORVO_WEB_BENCH_SIZE=$size \
  "$bench" --benchmark_out="$work/engine.json" --benchmark_out_format=json
engine=$(python3 - "$work/engine.json" <<'EOF'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
if not runs or any("error_occurred" in b and b["error_occurred"] for b in runs):
    sys.exit("run-web-bench: the engine benchmark failed")
print(statistics.median(b["files_per_second"] for b in runs))
EOF
)

# curl: the same files, the same number in flight.
for ((n = 0; n < files; n++)); do
  printf 'url = "%s%d.bin"\noutput = "/dev/null"\n' "$base" "$n"
done > "$work/curl.cfg"
curl_rates=()
for ((r = 0; r < runs; r++)); do
  start=$(date +%s.%N)
  curl -sf --no-progress-meter --parallel --parallel-max "$parallel" -K "$work/curl.cfg"
  end=$(date +%s.%N)
  curl_rates+=("$(awk -v n="$files" -v s="$start" -v e="$end" 'BEGIN { print n / (e - s) }')")
done
curl_rate=$(printf '%s\n' "${curl_rates[@]}" | median)

awk -v e="$engine" -v c="$curl_rate" -v f="$files" -v p="$parallel" 'BEGIN {
  printf "files: %d x 16 KiB, %d in flight, medians of 5 runs\n", f, p
  printf "engine (World::Step, no pacing): %.0f files/s\n", e
  printf "curl --parallel:                 %.0f files/s\n", c
  printf "ratio engine/curl:               %.1f %%\n", 100 * e / c
}'

#!/usr/bin/env bash
# Runs bench/anim interleaved, five times each, and prints the median of each benchmark and the
# ratio of the figures' frame to the flat-array anchor (target: the figures' frame under 1 ms).
#   bench/anim/run-anim-bench.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/release}/bench/anim/anim_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
figures, anchor = runs["BM_SampleSkinnedFigures"], runs["BM_FlatArrayAnchor"]
print(f"100 skinned figures of 30 bones, one frame: {figures:.1f} us (median of 5; target under 1000 us)")
print(f"flat-array anchor, same arithmetic:        {anchor:.1f} us")
print(f"ratio figures / anchor:                    {figures / anchor:.2f}")
PY

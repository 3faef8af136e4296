#!/usr/bin/env bash
# Runs bench_companion_verify (the inventory check of a 200 MB release tree) and, in the same run
# on the same files, sha256sum over them, and prints both with their ratio.
# Usage: bench/bench_companion_verify.sh [build folder] [sha256sum runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release-bench}"
runs="${2:-5}"
bench="$build/bench/bench_companion_verify"
[ -x "$bench" ] || { echo "no $bench: build the target bench_companion_verify first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TARVO_BENCH_COMPANION_DIR="$work" QT_QPA_PLATFORM=offscreen "$bench" --benchmark_format=json \
  --benchmark_min_time=2 >"$work/bench.json"
/usr/bin/python3 - "$work" "$runs" <<'PY'
import json, os, statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
release = os.path.join(work, "release")
files = sorted(os.path.join(d, f) for d, _, names in os.walk(release) for f in names
               if f != "tarvo-browser-inventory.attestation.json" and f != "tarvo-browser-inventory.json")
report = json.load(open(os.path.join(work, "bench.json")))
b = report["benchmarks"][0]
ours = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
def plain():
    start = time.perf_counter()
    subprocess.run(["sha256sum", "--"] + files, capture_output=True, check=True)
    return (time.perf_counter() - start) * 1000
plain()
baseline = statistics.median(plain() for _ in range(runs))
print(f"inventory check of {len(files)} files, 200 MB: {ours:.1f} ms")
print(f"sha256sum of the same files:            {baseline:.1f} ms")
print(f"ratio (ours / sha256sum):               {ours / baseline:.2f}")
PY

#!/usr/bin/env bash
# Runs bench_browser_tabs: a 127.0.0.1 page from the moment it is asked for to its first paint in
# the browser screen and in a bare engine view, and the resident memory (program and renderers)
# with 1 and 10 browser tabs beside 1 and 10 bare views, in one run; prints each with its ratio.
# Usage: bench/bench_browser_tabs.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release-bench}"
bench="$build/bench/bench_browser_tabs"
[ -x "$bench" ] || { echo "no $bench: build the target bench_browser_tabs first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" --benchmark_format=json >"$work/bench.json" 2>"$work/engine.log"
/usr/bin/python3 - "$work/bench.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
by = {b["name"].split("/iterations")[0]: b for b in report["benchmarks"]}
def ms(name):
    b = by[name]
    return b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
ours, bare = ms("BM_BrowserTabFirstPaint"), ms("BM_BareViewFirstPaint")
print(f"first paint, browser tab:      {ours:.0f} ms")
print(f"first paint, bare engine view: {bare:.0f} ms")
print(f"ratio (browser / bare):        {ours / bare:.2f}")
for n in (1, 10):
    tabs = by[f"BM_BrowserTabsResident/{n}"]["resident_MiB"]
    views = by[f"BM_BareViewsResident/{n}"]["resident_MiB"]
    print(f"resident with {n:2d} tabs: {tabs:.0f} MiB, with {n:2d} bare views: {views:.0f} MiB, ratio {tabs / views:.2f}")
PY

#!/usr/bin/env bash
# Runs bench_download_history and, in the same run on the same file, the sqlite3 shell over the same
# statements (the bench writes them with their values in place), then prints every figure beside
# the plain tools: the bare 61-row keyset SELECT through the same worker, and the shell's own time
# for each ranking statement.
# Usage: bench/history_vs_sqlite3.sh [build folder] [shell runs per statement]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release-bench}"
runs="${2:-15}"
bench="$build/bench/bench_download_history"
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no $bench: build the target bench_download_history first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
TARVO_BENCH_HISTORY_DIR="$work" QT_QPA_PLATFORM=offscreen "$bench" --benchmark_format=json \
  --benchmark_min_time=0.5 >"$work/bench.json"
/usr/bin/python3 - "$work" "$runs" <<'PY'
import json, os, statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
db = os.path.join(work, "history.db")
report = json.load(open(os.path.join(work, "bench.json")))
ms = {}
for b in report["benchmarks"]:
    if b.get("run_type") == "aggregate" or "real_time" not in b:
        continue
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    ms[b["name"].replace("/real_time", "")] = b["real_time"] * scale
def shell(name):
    """The shell's time for the statement in <name>.sql: the wall time of a session that runs it
    n + 1 times less that of one that runs it once, over n (the median of three such pairs), so
    that neither the shell's start nor the first read of the file counts. n is at least runs and
    large enough for the runs to take about half a second, so that a fast statement is not lost in
    the noise of starting a process."""
    text = open(os.path.join(work, name + ".sql")).read()
    def wall(copies):
        start = time.perf_counter()
        subprocess.run(["sqlite3", db], input=".output /dev/null\n" + text * copies, capture_output=True,
                       text=True, check=True)
        return time.perf_counter() - start
    once = max(wall(runs + 1) - wall(1), 1e-6) / runs
    n = min(max(runs, int(0.5 / once)), 5000)
    return statistics.median((wall(n + 1) - wall(1)) * 1000 / n for _ in range(3))
# The shell's statements are those of the 100,000 file; each page is also shown at 1,000 and 10,000
# beside the bare SELECT of the same file, with the complexity the bench fitted on wall time and the
# growth exponent from 10,000 to 100,000 (1.0 is linear).
size = "/100000"
fits = {b["name"].replace("/real_time", "")[:-len("_BigO")]:
        f'{b["big_o"]}' + (f' exp {b["exponent"]:.2f}' if "exponent" in b else "")
        for b in report["benchmarks"] if b["name"].endswith("_BigO")}
bare = ms["BareKeysetSelect" + size]
print(f"bare 61-row keyset SELECT through the worker: {bare:.3f} ms; in the sqlite3 shell: {shell('bare_keyset'):.3f} ms")
print()
print(f"{'benchmark':28} {'ms':>9} {'x bare':>8} {'shell ms':>9} {'x shell':>8}  3 ms goal")
pairs = {
    "RankingHome": "home", "RankingFirstDateOldest": "first_date_oldest",
    "RankingDeepDateOldest": "deep_date_oldest", "RankingDeepNameAZ": "deep_name_az",
    "FirstHomePage": "home", "FirstDateOldestPage": "first_date_oldest",
    "DeepDateOldestPage": "deep_date_oldest", "DeepNameAZPage": "deep_name_az",
    "RankingDeepSizeLargest": "deep_size_largest", "FirstNameAZPage": "first_name_az",
    "DeepSizeLargestPage": "deep_size_largest", "FilteredPage": "filtered",
}
shell_ms = {name: shell(name) for name in set(pairs.values())}
pages = {"FirstHomePage", "FirstDateOldestPage", "DeepDateOldestPage", "DeepNameAZPage", "FirstNameAZPage",
         "DeepSizeLargestPage", "FilteredPage", "SearchPage", "CachedCountPage", "MemberPage"}
for name, t in ms.items():
    if not name.endswith(size):
        continue
    base = name[:-len(size)].split("/")[0]
    s = shell_ms.get(pairs.get(base, ""))
    shell_cols = f"{s:9.3f} {t / s:8.2f}" if s else f"{'':9} {'':8}"
    goal = ("met" if t < 3 else "MISSED") if base in pages else ""
    print(f"{base:28} {t:9.3f} {t / bare:8.1f} {shell_cols}  {goal}")
print()
print(f"{'benchmark':28} {'1,000 ms':>9} {'x bare':>7} {'10,000':>9} {'x bare':>7} {'100,000':>9} {'x bare':>7}  fit")
for name in dict.fromkeys(n.split("/")[0] for n in ms if "/" in n):
    cells = []
    for n in (1000, 10000, 100000):
        found = [v for k, v in ms.items() if k.split("/")[0] == name and k.split("/")[-1].split(":")[0] == str(n)
                 or k == f"{name}/{n}/iterations:2"]
        t = found[0] if found else float("nan")
        cells.append(f"{t:9.3f} {t / ms['BareKeysetSelect/' + str(n)]:7.1f}")
    print(f"{name:28} {' '.join(cells)}  {fits.get(name, fits.get(name + '/iterations:2', ''))}")
PY

#!/usr/bin/env bash
# Times exec to first window shown for tarvo and for a bare Qt Widgets window, alternating the two
# in the same run on one X server (xvfb-run) with a session bus of its own (as on a desktop) and a
# temporary HOME; prints the medians and their ratio, and the same for the peak resident memory of
# each run (the most the program held from its start to its quit).
# Usage: bench/startup_vs_empty_window.sh [runs] [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10}"
build="${2:-$root/build/test}"
# Both programs run in a network namespace of their own with nothing reachable, so the shipped
# program's calls to the maker's hosts fail at once and never leave the machine.
if [ -z "${TARVO_BENCH_OFFLINE:-}" ]; then
  export TARVO_BENCH_OFFLINE=1
  exec unshare -rn -- "$0" "$runs" "$build"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$runs" "$build"
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export QT_QPA_PLATFORM=xcb TARVO_SMOKE_QUIT=1 TARVO_TEST=true
/usr/bin/python3 - "$runs" "$build/bin/tarvo" "$build/bench/bench_empty_window" <<'PY'
import os, statistics, subprocess, sys, time
runs, tarvo, empty = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def once(program, marker):
    start = time.monotonic()
    p = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen = None
    for line in p.stdout:
        if marker in line and seen is None:
            seen = time.monotonic() - start
    # The child's own peak resident set, from the kernel's accounting of the ended process.
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if seen is None:
        raise SystemExit(f"{program} never reported its first frame")
    return seen * 1000, usage.ru_maxrss / 1024
# One warm-up of each: the first start pays for cold file caches.
once(tarvo, "first frame"); once(empty, "first frame")
t, e, tm, em = [], [], [], []
for _ in range(runs):
    ms, mib = once(tarvo, "first frame"); t.append(ms); tm.append(mib)
    ms, mib = once(empty, "first frame"); e.append(ms); em.append(mib)
mt, me = statistics.median(t), statistics.median(e)
print(f"tarvo:        median {mt:.0f} ms to first frame over {runs} runs ({min(t):.0f}..{max(t):.0f})")
print(f"empty window: median {me:.0f} ms to first frame over {runs} runs ({min(e):.0f}..{max(e):.0f})")
print(f"ratio: {mt / me:.2f}x (goal: at most 2x)")
rt, re = statistics.median(tm), statistics.median(em)
print(f"tarvo:        median peak resident {rt:.1f} MiB ({min(tm):.1f}..{max(tm):.1f})")
print(f"empty window: median peak resident {re:.1f} MiB ({min(em):.1f}..{max(em):.1f})")
print(f"ratio: {rt / re:.2f}x (goal: at most 2.5x)")
PY

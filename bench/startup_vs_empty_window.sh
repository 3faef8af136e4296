#!/usr/bin/env bash
# Times exec to first window shown for tarvo and for a bare Qt Widgets window, alternating the two
# in the same run on one X server (xvfb-run) with a session bus of its own (as on a desktop) and a
# temporary HOME; prints the medians and their ratio.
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
import statistics, subprocess, sys, time
runs, tarvo, empty = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def once(program, marker):
    start = time.monotonic()
    p = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen = None
    for line in p.stdout:
        if marker in line and seen is None:
            seen = time.monotonic() - start
    p.wait(timeout=120)
    if seen is None:
        raise SystemExit(f"{program} never reported its first frame")
    return seen * 1000
# One warm-up of each: the first start pays for cold file caches.
once(tarvo, "first frame"); once(empty, "first frame")
t, e = [], []
for _ in range(runs):
    t.append(once(tarvo, "first frame"))
    e.append(once(empty, "first frame"))
mt, me = statistics.median(t), statistics.median(e)
print(f"tarvo:        median {mt:.0f} ms to first frame over {runs} runs ({min(t):.0f}..{max(t):.0f})")
print(f"empty window: median {me:.0f} ms to first frame over {runs} runs ({min(e):.0f}..{max(e):.0f})")
print(f"ratio: {mt / me:.2f}x (goal: at most 2x)")
PY

#!/usr/bin/env bash
# Times a finished download of a 10 s 1080p H.264 clip (made by ffmpeg), opened as home's list opens
# it, until its first video frame is on screen in the real tarvo; beside it, in the same run on the
# same X server, a plain `mpv --no-config` started cold on the same file until its log says the
# first video frame is shown, and an mpv already running that is handed the file over its IPC
# socket (loadfile) until the same line. The runs alternate; prints the medians, the ratios and the
# machine's load before and after.
#
# Each tarvo run is a fresh start (TARVO_SMOKE_OPEN=<id>: it opens the download a second after its
# start-up settled, prints the time from the open to the swapped first frame and quits). Everything
# runs in a network namespace of its own with a temporary HOME on one X server (xvfb-run) with a
# session bus of its own.
# Usage: bench/open_to_first_frame.sh [runs] [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
build="${2:-$root/build/release}"
if [ -z "${TARVO_BENCH_OFFLINE:-}" ]; then
  export TARVO_BENCH_OFFLINE=1
  exec unshare -rn -- "$0" "$runs" "$build"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$runs" "$build"
fi
work="$(mktemp -d)"
[ -n "${TARVO_BENCH_KEEP:-}" ] && echo "work folder: $work" >&2 || trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/media"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_DATA_DIRS="$home/.local/share" QT_QPA_PLATFORM=xcb TARVO_TEST=true
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset TARVO_SMOKE_QUIT TARVO_SMOKE_OPEN

ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -b:a 128k "$work/media/Clip.mp4"

/usr/bin/python3 - "$runs" "$build/bin/tarvo" "$work" <<'PY'
import glob, json, os, queue, socket, sqlite3, statistics, subprocess, sys, threading, time
runs, tarvo, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
home = os.environ["HOME"]
clip = os.path.join(work, "media", "Clip.mp4")
marker = "first video frame after restart shown"
quiet = "--msg-level=all=warn,cplayer=v"

# A first start makes the program's database; the clip then goes in as a finished download.
subprocess.run([tarvo], env=dict(os.environ, TARVO_SMOKE_QUIT="1"), stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, timeout=120, check=True)
database = None
for path in glob.glob(home + "/**/*.db", recursive=True):
    db = sqlite3.connect(path)
    try:
        if db.execute("SELECT 1 FROM sqlite_master WHERE type='table' AND name='downloads'").fetchone():
            database = path
    finally:
        db.close()
if not database:
    raise SystemExit("no database with downloads under the temporary home")
db = sqlite3.connect(database, timeout=5)
with db:
    download = db.execute(
        "INSERT INTO downloads (url, filename, save_path, status, title, platform, download_method, total_bytes) "
        "VALUES (?, ?, ?, 'completed', ?, 'unknown', 'unknown', ?)",
        ("https://example.test/Clip.mp4", "Clip.mp4", os.path.dirname(clip), "Clip.mp4", os.path.getsize(clip))).lastrowid
db.close()

def through_tarvo():
    p = subprocess.Popen([tarvo], env=dict(os.environ, TARVO_SMOKE_OPEN=str(download)), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    took = None
    try:
        for line in p.stdout:
            if line.startswith("video first frame ") and took is None:
                took = float(line.split()[-1])
        p.wait(30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    if took is None:
        raise SystemExit("tarvo never reported the video's first frame")
    return took

def mpv_cold():
    start = time.monotonic()
    p = subprocess.Popen(["mpv", "--no-config", quiet, "--frames=1", clip], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    seen = None
    for line in p.stdout:
        if marker in line and seen is None:
            seen = (time.monotonic() - start) * 1000
    p.wait()
    if seen is None:
        raise SystemExit("mpv never showed the first frame")
    return seen

class RunningMpv:
    def __init__(self):
        path = os.path.join(work, "mpv.sock")
        self.process = subprocess.Popen(["mpv", "--no-config", quiet, "--idle=yes", "--force-window=yes",
                                         "--input-ipc-server=" + path], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + 30
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise SystemExit("mpv never opened its IPC socket")
            time.sleep(0.02)
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.connect(path)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line))

    def command(self, *args):
        self.socket.sendall((json.dumps({"command": list(args)}) + "\n").encode())

    def load(self):
        while not self.lines.empty():
            self.lines.get()
        start = time.monotonic()
        self.command("loadfile", clip)
        while True:
            at, line = self.lines.get(timeout=30)
            if marker in line:
                break
        self.command("stop")
        return (at - start) * 1000

    def close(self):
        self.command("quit")
        self.process.wait(10)

load_before = os.getloadavg()
running = RunningMpv()
try:
    # One warm-up of each: the first start pays for cold file caches.
    through_tarvo(); mpv_cold(); running.load()
    t, c, l = [], [], []
    for _ in range(runs):
        t.append(through_tarvo())
        c.append(mpv_cold())
        time.sleep(0.3)
        l.append(running.load())
        time.sleep(0.3)
finally:
    running.close()
load_after = os.getloadavg()
mt, mc, ml = statistics.median(t), statistics.median(c), statistics.median(l)
print(f"tarvo, open to first frame:     median {mt:.0f} ms over {runs} runs ({min(t):.0f}..{max(t):.0f})")
print(f"mpv cold start to first frame:  median {mc:.0f} ms over {runs} runs ({min(c):.0f}..{max(c):.0f})")
print(f"running mpv, loadfile to frame: median {ml:.0f} ms over {runs} runs ({min(l):.0f}..{max(l):.0f})")
print(f"ratio to the cold start: {mt / mc:.2f}x (goal: at most 1.25x); to the running mpv: {mt / ml:.2f}x")
print(f"load average (1, 5, 15 min) before {load_before[0]:.1f} {load_before[1]:.1f} {load_before[2]:.1f}, "
      f"after {load_after[0]:.1f} {load_after[1]:.1f} {load_after[2]:.1f}; {len(os.sched_getaffinity(0))} cores")
PY

#!/usr/bin/env bash
# Times a `tarvo://download?url=` link handed to the running program (a second start of the program
# that passes it over) until the download's record reads completed, for a short clip and a 100 MB
# file that ffmpeg makes and a plain HTTP server serves on 127.0.0.1; and, in the same run, the two
# yt-dlp runs the program makes for such a link (the analysis, then the download with the very
# arguments the program gave it, extracting the page again where the program handed it the
# analysis) timed alone. Prints the medians of each and their ratio, the
# program's own CPU time per link (its share, which the machine's load does not move the way it
# moves the wall clock), and the program's resident memory at rest after its downloads beside an
# empty Qt window's.
#
# yt-dlp is reached through a small wrapper first on PATH that notes each run's arguments before it
# hands over to the real one; the runs timed alone replay those arguments in a fresh folder.
# Everything runs in a network namespace of its own (only the loopback up) with a temporary HOME
# on one X server (xvfb-run) with a session bus of its own.
# Usage: bench/link_to_file.sh [runs] [build folder]   (TARVO_BENCH_SMAPS, TARVO_BENCH_PAGES=<file>: see below)
# The default folder is the optimised build without tests, as shipped: with tests the library
# exports every name the tests call and keeps the code only they reach, and its resident pages are
# not the ones a user's program has.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${2:-$root/build/release-bench}"
if [ -z "${TARVO_BENCH_OFFLINE:-}" ]; then
  export TARVO_BENCH_OFFLINE=1
  exec unshare -rn -- "$0" "$runs" "$build"
fi
if [ -z "${DISPLAY:-}" ]; then
  ip link set lo up
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$runs" "$build"
fi
work="$(mktemp -d)"
[ -n "${TARVO_BENCH_KEEP:-}" ] && echo "work folder: $work" >&2 || trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/media" "$work/tools"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_DATA_DIRS="$home/.local/share" QT_QPA_PLATFORM=xcb TARVO_TEST=true
# A runtime folder of its own: the single-instance lock and the hand-off socket live there.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset TARVO_SMOKE_QUIT

real_ytdlp="$(command -v yt-dlp)"
cat >"$work/tools/yt-dlp" <<SH
#!/bin/sh
# Two lines per run: S, its start in ms since the epoch and its arguments, separated by NUL; then
# E and its end.
{ printf 'S\\0%s' "\$(date +%s%3N)"; for a in "\$@"; do printf '\\0%s' "\$a"; done; printf '\\n'; } >>"$work/runs.log"
"$real_ytdlp" "\$@"
rc=\$?
printf 'E\\0%s\\n' "\$(date +%s%3N)" >>"$work/runs.log"
exit \$rc
SH
chmod +x "$work/tools/yt-dlp"
export PATH="$work/tools:$PATH" TARVO_BENCH_YT_DLP="$real_ytdlp"

ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -c:v libx264 -preset veryfast -b:v 300k -c:a aac -b:a 64k -pix_fmt yuv420p "$work/media/clip.mp4"
ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=frequency=440 -t 60 \
  -c:v libx264 -preset ultrafast -qp 0 -c:a aac -pix_fmt yuv420p -fs 100000000 "$work/media/big.mp4"

/usr/bin/python3 - "$root/bench" "$runs" "$build/bin/tarvo" "$work" <<'PY'
import glob, os, sqlite3, statistics, subprocess, sys, tempfile, time, urllib.parse
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1))
from program_probe import write_library_pages
runs, tarvo, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
media = os.path.join(work, "media")
port = 8765
server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "-d", media],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
program = subprocess.Popen([tarvo], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    home = os.environ["HOME"]
    def log_text():
        return "".join(open(p, errors="replace").read() for p in glob.glob(home + "/.local/share/*/logs/*.log"))
    deadline = time.monotonic() + 60
    while "screen: shell" not in log_text():
        if time.monotonic() > deadline or program.poll() is not None:
            raise SystemExit("tarvo never showed its shell")
        time.sleep(0.05)
    # Its later start-up work (integrations, maintenance) settles before the first link.
    time.sleep(3)

    def database():
        found = [p for p in glob.glob(home + "/**/*.db", recursive=True)
                 if "download" in open(p, "rb").read(1 << 20).decode("latin-1")]
        if not found:
            raise SystemExit("no database with downloads under the temporary home")
        return found[0]

    def completed_after(path, known):
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
        try:
            rows = db.execute("SELECT id, status FROM downloads").fetchall()
        except sqlite3.OperationalError:
            return None
        finally:
            db.close()
        for rid, status in rows:
            if rid not in known and str(status).lower() == "completed":
                return rid
        return None

    tick = os.sysconf("SC_CLK_TCK")
    def cpu_ms(stat_path):
        # user + system time of the process (or thread), in ms: what the program itself spends,
        # whatever the load of the machine does to the wall clock.
        fields = open(stat_path).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / tick

    def program_cpu():
        return cpu_ms(f"/proc/{program.pid}/stat"), cpu_ms(f"/proc/{program.pid}/task/{program.pid}/stat")

    known, path, n = set(), None, 0
    def through_program(name):
        """The link's time to a completed record, and the yt-dlp runs it made: (start, end, arguments)."""
        global path, n
        n += 1
        served = f"{n}-{name}"
        os.symlink(os.path.join(media, name), os.path.join(media, served))
        url = f"http://127.0.0.1:{port}/{served}"
        link = "tarvo://download?url=" + urllib.parse.quote(url, safe="")
        epoch = time.time() * 1000
        cpu_before = program_cpu()
        start = time.monotonic()
        subprocess.run([tarvo, link], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        while True:
            if path is None:
                try:
                    path = database()
                except SystemExit:
                    pass
            rid = completed_after(path, known) if path else None
            if rid is not None:
                known.add(rid)
                took = time.monotonic() - start
                spent = tuple(after - before for after, before in zip(program_cpu(), cpu_before))
                return took, epoch, [r for r in yt_dlp_runs() if r[0] >= epoch], spent
            if time.monotonic() - start > 120:
                raise SystemExit(f"the download of {url} did not complete")
            time.sleep(0.005)

    def yt_dlp_runs():
        with open(os.path.join(work, "runs.log"), "rb") as f:
            lines = [l.split(b"\0") for l in f.read().split(b"\n") if l]
        runs, open_runs = [], []
        for l in lines:
            if l[0] == b"S":
                open_runs.append([float(l[1]), None, [a.decode() for a in l[2:]]])
                runs.append(open_runs[-1])
            else:
                # Runs of one link do not overlap, so an end closes the latest open run.
                open_runs.pop()[1] = float(l[1])
        return [r for r in runs if "--version" not in r[2]]

    def alone(arguments):
        # The download wrote into the program's workspace (its -P folder); alone it writes into a
        # fresh folder, everywhere the arguments name that one.
        fresh = tempfile.mkdtemp(dir=work)
        download = list(arguments[1])
        if "--load-info-json" in download:
            # The program may hand its analysis to the download; alone, the download extracts again.
            at = download.index("--load-info-json")
            download = download[:at] + download[at + 2:]
        if "-P" in download:
            folder = download[download.index("-P") + 1]
            download = [a.replace(folder, fresh) for a in download]
        each = []
        for a in (arguments[0], download):
            start = time.monotonic()
            subprocess.run([os.environ["TARVO_BENCH_YT_DLP"]] + a, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, cwd=fresh)
            each.append(time.monotonic() - start)
        return each

    def replayable(run_list):
        plan = [r[2] for r in run_list]
        if len(plan) != 2 or "--dump-json" not in plan[0]:
            raise SystemExit(f"expected an analysis then a download run, saw {plan}")
        return plan

    for name, label in (("clip.mp4", "clip"), ("big.mp4", "100 MB file")):
        _, _, seen, _ = through_program(name)  # a warm-up of each: cold caches and first-time set-up
        replayable(seen)
        tp, ty, split, marks, spent = [], [], [], [], []
        for _ in range(runs):
            took, epoch, seen, cpu = through_program(name)
            spent.append(cpu)
            plan = replayable(seen)
            tp.append(took)
            (a0, a1, _), (d0, d1, _) = seen
            end = epoch + took * 1000
            marks.append((a0 - epoch, a1 - a0, d0 - a1, d1 - d0, end - d1))
            split.append(alone(plan))
            ty.append(sum(split[-1]))
        mp, my = statistics.median(tp), statistics.median(ty)
        print(f"{label}: link to completed record: median {mp * 1000:.0f} ms over {runs} runs "
              f"({min(tp) * 1000:.0f}..{max(tp) * 1000:.0f})")
        print(f"{label}: the two yt-dlp runs alone:   median {my * 1000:.0f} ms over {runs} runs "
              f"({min(ty) * 1000:.0f}..{max(ty) * 1000:.0f})")
        print(f"{label}: ratio {mp / my:.2f}x (goal: at most 1.15x)")
        print(f"{label}: alone, the analysis {statistics.median(a for a, _ in split) * 1000:.0f} ms and the download "
              f"{statistics.median(d for _, d in split) * 1000:.0f} ms (medians)")
        names = ("hand-off to analysis start", "analysis run", "analysis end to download start",
                 "download run", "download end to completed record")
        print(f"{label}: timeline (medians, ms): " +
              ", ".join(f"{k} {statistics.median(m[i] for m in marks):.0f}" for i, k in enumerate(names)))
        print(f"{label}: the program's own CPU time from the link to the completed record (medians): "
              f"{statistics.median(c for c, _ in spent):.0f} ms, of it its UI thread "
              f"{statistics.median(u for _, u in spent):.0f} ms")

    # At rest after its downloads: the program's resident memory beside an empty Qt window's peak on
    # the same display (three runs, the median).
    time.sleep(2)
    with open(f"/proc/{program.pid}/status") as f:
        resident = int(next(l for l in f if l.startswith("VmRSS")).split()[1]) / 1024
    # TARVO_BENCH_SMAPS=<file> keeps the program's mappings at rest, for a look at where it goes.
    if os.environ.get("TARVO_BENCH_SMAPS"):
        with open(f"/proc/{program.pid}/smaps") as f, open(os.environ["TARVO_BENCH_SMAPS"], "w") as out:
            out.write(f.read())
    # TARVO_BENCH_PAGES=<file> lists the application library's resident pages at rest, one line each
    # (the mapping's permissions and the page's offset in the file), to hold against its sections
    # (readelf -S): which of them rest keeps in memory, and whether the layout order still holds.
    if os.environ.get("TARVO_BENCH_PAGES"):
        write_library_pages(program.pid, os.environ["TARVO_BENCH_PAGES"])
    empty = os.path.join(os.path.dirname(os.path.dirname(tarvo)), "bench", "bench_empty_window")
    peaks = []
    for _ in range(3):
        window = subprocess.Popen([empty], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=dict(os.environ, TARVO_SMOKE_QUIT="1"))
        _, _, usage = os.wait4(window.pid, 0)
        peaks.append(usage.ru_maxrss / 1024)
    bare = statistics.median(peaks)
    print(f"resident after {n} downloads: {resident:.1f} MiB; empty window: {bare:.1f} MiB; "
          f"ratio {resident / bare:.2f}x (goal: at most 2.3x)")
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    server.terminate()
PY

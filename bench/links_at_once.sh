#!/usr/bin/env bash
# Twenty `tarvo://download?url=` links handed to the running program at once (twenty second starts
# of the program, side by side), timed until all twenty records read completed, beside the same
# twenty jobs run by plain yt-dlp at the program's slot count (each job its analysis then its
# download, with the very arguments the program gave them, save that each extracts the page again
# where the program handed its analysis to the download), in the same run. Prints per round and
# as medians the wall time and the CPU time of each (the program with every child process it ran,
# against the plain jobs' processes) and their ratios; the program's own share and the hand-offs'
# apart, and how many of the program's analyses and downloads ran at once.
#
# yt-dlp is reached through a small wrapper first on PATH that notes each run's arguments, start and
# end around the real one. Everything runs in a network namespace of its own (only the loopback
# up) with a temporary HOME on one X server (xvfb-run) with a session bus of its own.
# Usage: bench/links_at_once.sh [rounds] [build folder] [links]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="${2:-$root/build/release}"
links="${3:-20}"
if [ -z "${TARVO_BENCH_OFFLINE:-}" ]; then
  export TARVO_BENCH_OFFLINE=1
  exec unshare -rn -- "$0" "$rounds" "$build" "$links"
fi
if [ -z "${DISPLAY:-}" ]; then
  ip link set lo up
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$rounds" "$build" "$links"
fi
work="$(mktemp -d)"
[ -n "${TARVO_BENCH_KEEP:-}" ] && echo "work folder: $work" >&2 || trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/media" "$work/tools"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_DATA_DIRS="$home/.local/share" QT_QPA_PLATFORM=xcb TARVO_TEST=true
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset TARVO_SMOKE_QUIT

real_ytdlp="$(command -v yt-dlp)"
cat >"$work/tools/yt-dlp" <<SH
#!/bin/bash
# Two lines per run: S, its process id, its start in ms since the epoch and its arguments; then E,
# its process id and its end. Fields are separated by US (0x1f); each line goes out in one write,
# so that runs side by side do not cut into each other's lines.
line="S\$(printf '\\x1f%s' "\$\$" "\$(date +%s%3N)" "\$@")"
printf '%s\\n' "\$line" >>"$work/runs.log"
"$real_ytdlp" "\$@"
rc=\$?
printf 'E\\x1f%s\\x1f%s\\n' "\$\$" "\$(date +%s%3N)" >>"$work/runs.log"
exit \$rc
SH
chmod +x "$work/tools/yt-dlp"
export PATH="$work/tools:$PATH" TARVO_BENCH_YT_DLP="$real_ytdlp"

ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -c:v libx264 -preset veryfast -b:v 300k -c:a aac -b:a 64k -pix_fmt yuv420p "$work/media/clip.mp4"

/usr/bin/python3 - "$root/bench" "$rounds" "$build/bin/tarvo" "$work" "$links" <<'PY'
import concurrent.futures, glob, os, resource, statistics, subprocess, sys, tempfile, time, urllib.parse
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1))
from program_probe import completed_downloads
rounds, tarvo, work, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
media = os.path.join(work, "media")
port = 8766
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
    time.sleep(3)

    def completed():
        return completed_downloads(home)

    tick = os.sysconf("SC_CLK_TCK")
    def program_cpu():
        # Its own user + system time, and that of every child it has waited for, in s.
        fields = open(f"/proc/{program.pid}/stat").read().rsplit(")", 1)[1].split()
        own = (int(fields[11]) + int(fields[12])) / tick
        return own, own + (int(fields[13]) + int(fields[14])) / tick

    def children_of(pid):
        found = []
        for task in glob.glob(f"/proc/{pid}/task/*/children"):
            try:
                found += open(task).read().split()
            except OSError:
                pass
        return found

    def settled():
        # Work a finished download sets off (its list thumbnail) is the program's too.
        end = time.monotonic() + 20
        while children_of(program.pid) and time.monotonic() < end:
            time.sleep(0.02)

    def children_cpu():
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        return r.ru_utime + r.ru_stime

    def runs_log():
        """Each run as (start ms, end ms or None, arguments), in the order they started."""
        try:
            with open(os.path.join(work, "runs.log"), "rb") as f:
                lines = [l.split(b"\x1f") for l in f.read().split(b"\n") if l]
        except FileNotFoundError:
            return []
        runs, open_runs = [], {}
        for l in lines:
            if l[0] == b"S":
                open_runs[l[1]] = [float(l[2]), None, [a.decode() for a in l[3:]]]
                runs.append(open_runs[l[1]])
            elif l[1] in open_runs:
                open_runs.pop(l[1])[1] = float(l[2])
        return [r for r in runs if "--version" not in r[2]]

    def most_at_once(spans):
        edges = sorted([(a, 1) for a, b in spans] + [(b, -1) for a, b in spans], key=lambda e: (e[0], e[1]))
        now = most = 0
        for _, step in edges:
            now += step
            most = max(most, now)
        return most

    serial = 0
    def through_program(n):
        global serial
        names = []
        for _ in range(n):
            serial += 1
            names.append(f"{serial}-clip.mp4")
            os.symlink(os.path.join(media, "clip.mp4"), os.path.join(media, names[-1]))
        seen_runs = len(runs_log())
        before = completed()
        settled()
        cpu_before, handoff_before = program_cpu(), children_cpu()
        start = time.monotonic()
        handoffs = [subprocess.Popen([tarvo, "tarvo://download?url=" + urllib.parse.quote(f"http://127.0.0.1:{port}/{name}", safe="")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for name in names]
        while len(completed() - before) < n:
            if time.monotonic() - start > 600:
                raise SystemExit("the downloads did not complete")
            time.sleep(0.01)
        wall = time.monotonic() - start
        for h in handoffs:
            h.wait(60)
        settled()
        own, total = (after - b for after, b in zip(program_cpu(), cpu_before))
        return wall, own, total, children_cpu() - handoff_before, names, [r for r in runs_log()[seen_runs:] if r[1]]

    def plain_jobs(names, runs, slots):
        jobs = []
        for name in names:
            mine = [r[2] for r in runs if r[2] and r[2][-1].endswith("/" + name)]
            analysis = [r for r in mine if "--dump-json" in r]
            download = [r for r in mine if "--dump-json" not in r]
            if len(analysis) != 1 or len(download) != 1:
                raise SystemExit(f"expected one analysis and one download of {name}, saw {mine}")
            jobs.append((analysis[0], download[0]))
        def job(plan):
            fresh = tempfile.mkdtemp(dir=work)
            analysis, download = plan
            if "--load-info-json" in download:
                # The program may hand its analysis to the download; a plain job extracts again.
                at = download.index("--load-info-json")
                download = download[:at] + download[at + 2:]
            if "-P" in download:
                folder = download[download.index("-P") + 1]
                download = [a.replace(folder, fresh) for a in download]
            for a in (analysis, download):
                subprocess.run([os.environ["TARVO_BENCH_YT_DLP"]] + a, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=True, cwd=fresh)
        cpu_before = children_cpu()
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(slots) as pool:
            list(pool.map(job, jobs))
        return time.monotonic() - start, children_cpu() - cpu_before

    slots = 3  # the program's default number of downloads at once
    through_program(2)  # a warm-up: cold caches and first-time set-up
    rows = []
    for r in range(rounds):
        wall, own, total, handoff, names, runs = through_program(count)
        base_wall, base_cpu = plain_jobs(names, runs, slots)
        cpu = total + handoff
        analyses = [(r[0], r[1]) for r in runs if "--dump-json" in r[2]]
        downloads = [(r[0], r[1]) for r in runs if "--dump-json" not in r[2]]
        rows.append((wall, cpu, own, handoff, base_wall, base_cpu))
        print(f"round {r + 1}: in the program, analyses up to {most_at_once(analyses)} at once "
              f"({statistics.median(b - a for a, b in analyses):.0f} ms each, median), downloads up to "
              f"{most_at_once(downloads)} at once, all yt-dlp runs up to {most_at_once(analyses + downloads)}")
        print(f"round {r + 1}: program {wall:.2f} s wall, {cpu:.1f} CPU-s (its own {own:.1f}, hand-offs {handoff:.1f}); "
              f"plain yt-dlp {base_wall:.2f} s, {base_cpu:.1f} CPU-s; ratios {wall / base_wall:.2f}x wall, "
              f"{cpu / base_cpu:.2f}x CPU", flush=True)
    med = lambda i: statistics.median(row[i] for row in rows)
    print(f"{count} links at once, {slots} slots, medians of {rounds} rounds: program {med(0):.2f} s wall, "
          f"{med(1):.1f} CPU-s (its own {med(2):.1f}, hand-offs {med(3):.1f}); plain yt-dlp {med(4):.2f} s, "
          f"{med(5):.1f} CPU-s")
    print(f"ratios (medians of each round's): {statistics.median(r[0] / r[4] for r in rows):.2f}x wall "
          f"(goal: at most 1.10x), {statistics.median(r[1] / r[5] for r in rows):.2f}x CPU (goal: at most 1.15x)")
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    server.terminate()
PY

#!/usr/bin/env bash
# The program's resident memory at rest after ten downloads, beside an empty Qt window's at rest that
# has loaded TLS, in the same run on one X server (xvfb-run) with a session bus of its own.
#
# Each round starts the program afresh with a temporary HOME, hands it ten `tarvo://download?url=`
# links one after another (a second start of the program passes each over), for a short clip that
# ffmpeg makes and a plain HTTP server serves on 127.0.0.1, waits for each record to read completed,
# then until the program is at rest (no child process, next to no CPU for a while), and reads its
# VmRSS; then it starts the empty window (bench_empty_window --tls --stay), waits until that is at
# rest the same way and reads its VmRSS. Prints each round and the medians of the rounds.
#
# Everything runs in a network namespace of its own (only the loopback up), so the program's calls
# to the maker's hosts fail at once and never leave the machine.
# Usage: bench/memory_at_rest.sh [rounds] [build folder] [downloads]
#   TARVO_BENCH_PROFILE=heaptrack|massif|callgrind  runs the program of the last round under that
#   profiler; its files are kept in TARVO_BENCH_PROFILE_DIR (default: the current folder):
#   tarvo-at-rest.zst (heaptrack); massif.tarvo and massif.tarvo-at-rest, the heap at rest; or
#   callgrind.tarvo.1, the counters of the run to rest (scripts/make-release-layout-order).
#   TARVO_BENCH_SMAPS=<file>  keeps the program's mappings at rest of the last round.
#   TARVO_BENCH_PAGES=<file>  lists the application library's resident pages at rest of the last
#   round, one line each (the mapping's permissions and the page's offset in the file).
# The default folder is the optimised build without tests, as shipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="${2:-$root/build/release}"
downloads="${3:-10}"
if [ -z "${TARVO_BENCH_OFFLINE:-}" ]; then
  export TARVO_BENCH_OFFLINE=1 TARVO_BENCH_PROFILE_DIR="${TARVO_BENCH_PROFILE_DIR:-$PWD}"
  exec unshare -rn -- "$0" "$rounds" "$build" "$downloads"
fi
if [ -z "${DISPLAY:-}" ]; then
  ip link set lo up
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$rounds" "$build" "$downloads"
fi
work="$(mktemp -d)"
[ -n "${TARVO_BENCH_KEEP:-}" ] && echo "work folder: $work" >&2 || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/media"
export QT_QPA_PLATFORM=xcb TARVO_TEST=true
unset TARVO_SMOKE_QUIT

ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -c:v libx264 -preset veryfast -b:v 500k -c:a aac -b:a 64k -pix_fmt yuv420p "$work/media/clip.mp4"

/usr/bin/python3 - "$root/bench" "$rounds" "$build/bin/tarvo" "$build/bench/bench_empty_window" "$work" "$downloads" <<'PY'
import glob, os, shutil, statistics, subprocess, sys, time, urllib.parse
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1))
from program_probe import completed_downloads, write_library_pages
rounds, tarvo, empty, work, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
media = os.path.join(work, "media")
port = 8767
server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "-d", media],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
tick = os.sysconf("SC_CLK_TCK")
profile = os.environ.get("TARVO_BENCH_PROFILE", "")
profile_dir = os.environ.get("TARVO_BENCH_PROFILE_DIR", os.getcwd())

def cpu_s(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def children_of(pid):
    found = []
    for task in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            found += open(task).read().split()
        except OSError:
            pass
    return found

def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(l for l in f if l.startswith("VmRSS")).split()[1]) / 1024

def at_rest(pid, idle=0.02):
    # At rest: no child process, and under 20 ms of CPU in each of five seconds in a row: longer
    # than the program waits after its last work before it hands its free heap back. (Under
    # valgrind the program's every wake-up costs tens of times that.)
    quiet, end = 0, time.monotonic() + (90 if idle < 0.1 else 600)
    while quiet < 5:
        if time.monotonic() > end:
            raise SystemExit("the program did not come to rest")
        before = cpu_s(pid)
        time.sleep(1)
        quiet = 0 if children_of(pid) or cpu_s(pid) - before > idle else quiet + 1

def stop(process):
    process.terminate()
    try:
        process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()

serial = 0
def program_round(last):
    global serial
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    runtime = os.path.join(work, "runtime")
    shutil.rmtree(runtime, ignore_errors=True)
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/.local/share", XDG_CONFIG_HOME=home + "/.config",
               XDG_CACHE_HOME=home + "/.cache", XDG_DATA_DIRS=home + "/.local/share", XDG_RUNTIME_DIR=runtime)
    command = [tarvo]
    if last and profile == "heaptrack":
        command = ["heaptrack", "-o", os.path.join(profile_dir, "tarvo-at-rest"), tarvo]
    elif last and profile == "callgrind":
        command = ["valgrind", "--tool=callgrind", "--vgdb=yes", f"--vgdb-prefix={work}/vgdb", "--dump-instr=no",
                   "--dump-line=no", "--demangle=no", f"--callgrind-out-file={os.path.join(profile_dir, 'callgrind.tarvo')}", tarvo]
    elif last and profile == "massif":
        command = ["valgrind", "--tool=massif", "--threshold=0.02", "--depth=80", "--vgdb=yes", f"--vgdb-prefix={work}/vgdb",
                   f"--massif-out-file={os.path.join(profile_dir, 'massif.tarvo')}", tarvo]
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        # Under a profiler the program is that tool's child.
        pid = program.pid
        if command[0] != tarvo:
            end = time.monotonic() + 60
            while True:
                found = [c for c in children_of(program.pid) if os.path.basename(os.readlink(f"/proc/{c}/exe")) == "tarvo"]
                found = found or ([str(program.pid)] if command[0] == "valgrind" else [])
                if found:
                    pid = int(found[0])
                    break
                if time.monotonic() > end:
                    raise SystemExit("the profiler never started the program")
                time.sleep(0.1)

        def log_text():
            return "".join(open(p, errors="replace").read() for p in glob.glob(home + "/.local/share/*/logs/*.log"))
        deadline = time.monotonic() + 180
        while "screen: shell" not in log_text():
            if time.monotonic() > deadline or program.poll() is not None:
                raise SystemExit("tarvo never showed its shell")
            time.sleep(0.05)
        idle = 0.3 if command[0] == "valgrind" else 0.02
        at_rest(pid, idle)

        def completed():
            return completed_downloads(home)

        for _ in range(count):
            serial += 1
            name = f"{serial}-clip.mp4"
            os.symlink(os.path.join(media, "clip.mp4"), os.path.join(media, name))
            before = completed()
            link = "tarvo://download?url=" + urllib.parse.quote(f"http://127.0.0.1:{port}/{name}", safe="")
            subprocess.run([tarvo, link], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=120)
            start = time.monotonic()
            while not completed() - before:
                if time.monotonic() - start > 300:
                    raise SystemExit(f"the download of {name} did not complete")
                time.sleep(0.05)
        at_rest(pid, idle)
        resident = resident_mib(pid)
        if profile == "massif" and command[0] == "valgrind":
            # The heap as it is at rest, before the quit frees it.
            subprocess.run(["vgdb", f"--vgdb-prefix={work}/vgdb", f"--pid={pid}", "detailed_snapshot",
                            os.path.join(profile_dir, "massif.tarvo-at-rest")], check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
        if profile == "callgrind" and command[0] == "valgrind":
            # The counters of the run to rest (callgrind.tarvo.1), before the quit adds its own.
            subprocess.run(["callgrind_control", f"--vgdb-prefix={work}/vgdb", "-d", str(pid)], check=True,
                           stdout=subprocess.DEVNULL, timeout=300)
        if last and os.environ.get("TARVO_BENCH_SMAPS"):
            with open(f"/proc/{pid}/smaps") as f, open(os.environ["TARVO_BENCH_SMAPS"], "w") as out:
                out.write(f.read())
        if last and os.environ.get("TARVO_BENCH_PAGES"):
            write_library_pages(pid, os.environ["TARVO_BENCH_PAGES"])
        return resident
    finally:
        stop(program)

def window_round():
    window = subprocess.Popen([empty, "--tls", "--stay"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in window.stdout:
            if "first frame" in line:
                break
        else:
            raise SystemExit("the empty window never showed")
        at_rest(window.pid)
        return resident_mib(window.pid)
    finally:
        stop(window)

def evict_from_page_cache(build_dir):
    # A library just linked sits in the page cache as the linker wrote it, in folios far larger than
    # a start from disk reads in, and the kernel maps a touched folio whole: the same program then
    # measured up to 1.5 MiB more resident. Put out of the cache first, the program's own files come
    # in as they do for a user's first start; the next rounds find them as a user's next start does.
    for path in [os.path.join(build_dir, "bin", "tarvo")] + glob.glob(os.path.join(build_dir, "*", "*.so")):
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)

try:
    evict_from_page_cache(os.path.dirname(os.path.dirname(tarvo)))
    rows = []
    for r in range(rounds):
        mine = program_round(r == rounds - 1)
        bare = window_round()
        rows.append((mine, bare))
        print(f"round {r + 1}: tarvo after {count} downloads {mine:.1f} MiB; empty TLS window {bare:.1f} MiB; "
              f"ratio {mine / bare:.2f}x", flush=True)
    mine = statistics.median(r[0] for r in rows)
    bare = statistics.median(r[1] for r in rows)
    ratio = statistics.median(r[0] / r[1] for r in rows)
    print(f"resident at rest, medians of {rounds} rounds: tarvo after {count} downloads {mine:.1f} MiB "
          f"({min(r[0] for r in rows):.1f}..{max(r[0] for r in rows):.1f}); empty TLS window {bare:.1f} MiB "
          f"({min(r[1] for r in rows):.1f}..{max(r[1] for r in rows):.1f})")
    print(f"ratio: {ratio:.2f}x (goal: at most 2.0x)")
finally:
    server.terminate()
PY

#!/usr/bin/env python3
"""Whole-program measurements of kvelit, side by side with GNU split, printed as one table and a
few short breakdowns.

Usage: bench/whole_program.py [path/to/kvelit] [--runs N] [--megabytes M] [--empty-megabytes E]
                              [--disk DIR] [--reference path/to/other/kvelit] [--no-micro]
                              [--no-callgrind] [--no-strace]

Build first:  cmake --preset bench && cmake --build --preset bench -j 3
A reference build to compare against (an earlier commit, built the same way in a worktree of its
own):  git worktree add ../kvelit-ref COMMIT && (cd ../kvelit-ref && cmake --preset bench
&& cmake --build --preset bench -j 3), then --reference ../kvelit-ref/build/bench/kvelit

Two inputs: about M MB of text lines (lengths 0 to 120, CR LF), and E MB of empty lines (CR LF
alone: every line is a call of the read and write paths with no characters to carry, and all
of them go into one piece, while split makes a piece of every 24 KB). Two places: tmpfs
(/dev/shm) and a directory on a disk (--disk, /var/tmp unless given; its file system is
printed, and one held in memory is refused as a disk). For each place and input, as medians of
N runs:
  - processor time (user + system) of a whole split driven through a pipe (the name, the
    extension, then the empty name), against `split -C 24576 -d -a 4` of the same input, as the
    ratio kvelit/split; the closing pause and the tones are waits, so processor time is fair;
  - on the disk also against split followed by `sync -f DIR`, since kvelit makes its pieces
    durable before the tone that ends the file; the ratio is to the processor time of the two
    commands. (The write-back that syncfs asks for is done by the kernel's flusher threads,
    which no process is charged for; kvelit starts each piece's write-back itself as the piece
    is named, and that part is charged to it.)
  - for the text input, the same split in a pseudo-terminal of 80x25, with the bytes written
    to the terminal;
  - with --reference, the same split by that other build, alternating with this one: the
    durability breakdown gives both builds' processor times on tmpfs and on disk side by side,
    so that the cost of a change is measured in one run;
the runs of kvelit, split (and the reference) taking turns, so that a drift of the machine's
speed hits all of them; each ratio is the median of the ratios of runs side by side, with
their range. And once:
  - the fixed cost: processor time of a whole run on an input of one line (medians of N);
  - the processor time of the waits of a one-line run, in milliseconds (see below);
  - system calls per piece (strace -c -f, every thread, each call counted whether it succeeds
    or not: the whole split of the text input less the one-line run, over the pieces added),
    for kvelit (and the reference) and for split, on tmpfs and on disk, with a breakdown by
    call in which the calls of crash-safe pieces (linkat, and sync_file_range, syncfs,
    fdatasync where made) always show;
  - instructions per input line for both inputs (callgrind, exact from run to run: the whole
    split less the one-line run, over the lines added);
  - with --reference, the pieces of both inputs made by that other build, compared byte for
    byte;
  - peak resident memory of kvelit (the high-water mark of its own address space) for inputs of
    1 MB and M MB of text, and for the empty lines;
  - processor time used while kvelit waits 10 s at the name prompt, and during its closing
    pause, as a share of one core (medians of three runs);
  - the micro-benchmarks of the hot path (bench/hot_path_bench.cpp), in lines per second.
The counts (strace, callgrind) are exact whatever else runs, so those runs go side by side; the
timed runs go one at a time.

The waits of a one-line run are told apart from outside, with no change to the program, by what
it draws in a pseudo-terminal: on the Linux host the terminal is drawn before every wait (and
at a key wait), and only then, or when the screen scrolls, which a one-line run in 80x25 never
does. So the output comes in bursts, each written just before the program blocks. The benchmark
reads the terminal as it comes and, every 2 ms while nothing comes, takes the process's
processor clock (the kernel's run time of all its threads, those that have ended included),
but only while none of its threads runs: the kernel brings a thread's run time up to date when
the thread stops running and at its clock tick, so a thread caught running would be counted
short by up to a tick. Each mark below is the first such reading after the burst named (2 to
4 ms after it, the program then blocked in the wait that followed the burst):
  - the start tone: from the burst that shows the start screen (drawn by the tone's first wait)
    to the burst that shows the hint printed after the tone;
  - the tone at the end of the file: from the burst that shows the progress line (drawn by the
    tone's first wait, after the piece was closed, named and made durable) to the hint again;
  - the two beeps of the empty name: from the program waiting for the empty name just typed to
    the burst that shows the message printed after them;
  - the closing pause: from that burst (drawn by the pause's first wait) to the last reading
    before the terminal is given back, while the program still waited.
A tone's last wake-up, which ends it, runs on without a break into the printing and drawing of
the hint and the prompt, so the two cannot be told apart from outside: each tone's figure holds
that printing too, as the beeps' figure holds the typed key's handling and the message. For
scale the breakdown gives the same method's figure for typing the name and showing the
extension prompt (five keys echoed and a prompt drawn), and the end after the pause with the
exit (the whole run's processor time from wait4 less the last reading in the pause). The
pause's last reading misses at most the wake-up under way, a part of one. Each span is checked
to have lasted as a wait does (0.1 s for a tone, 1 s for the pause) and is left out when it did
not. The pause lasts 2 to 3 s as the clock's half second falls, and its processor time goes
with its length: its figure per second is given too.
"""

import argparse
import concurrent.futures
import fcntl
import glob
import hashlib
import json
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KB = 1024
MB = 1024 * 1024
TERMINAL_LIMIT = 256 * KB
MEMORY_LIMIT_KB = 8 * KB
WAIT_LIMIT = 0.01
RATIO_LIMIT = 3.0
FIXED_COST_LIMIT = 0.010
SYSCALLS_PER_PIECE_LIMIT = 8
INSTRUCTIONS_PER_LINE_LIMIT = 1000
# The goals of the speed round for what the table did not measure before it.
EMPTY_RATIO_LIMIT = 4.0
DURABLE_RATIO_LIMIT = 1.0
WAITS_LIMIT_MS = 0.5
EMPTY_INSTRUCTIONS_PER_LINE_LIMIT = 200
# Calls that always show in the breakdown: those of a piece made crash-safe and durable.
CRASH_SAFE_CALLS = ("openat", "linkat", "renameat2", "sync_file_range", "fdatasync", "fsync",
                    "syncfs")
MEMORY_FILE_SYSTEMS = {"tmpfs", "ramfs", "devtmpfs", "hugetlbfs"}
FEED = b"DATA\nTXT\n\n"
SPLIT = ["split", "-C", "24576", "-d", "-a", "4", "DATA.TXT", "part."]
INPUT_NAMES = {"one": "1 line", "text": "text lines", "empty": "empty lines", "-": "-"}


def generate(path, megabytes, seed=1):
    rng = random.Random(seed)
    target = megabytes * MB
    alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-"
    chunks, size = [], 0
    while size < target:
        n = rng.randint(0, 120)
        line = bytes(rng.choices(alphabet, k=n)) + b"\r\n"
        chunks.append(line)
        size += len(line)
    with open(path, "wb") as f:
        f.write(b"".join(chunks))


def generate_empty(path, megabytes):
    with open(path, "wb") as f:
        f.write(b"\r\n" * (megabytes * MB // 2))


def generate_one_line(path):
    with open(path, "wb") as f:
        f.write(b"one line\r\n")


def count_lines(path):
    with open(path, "rb") as f:
        return f.read().count(b"\r\n")


def pieces(folder):
    return sorted(name for name in os.listdir(folder)
                  if name.startswith("DATA.") and name != "DATA.TXT")


def piece_digests(folder):
    digests = {}
    for name in pieces(folder):
        with open(os.path.join(folder, name), "rb") as f:
            digests[name] = hashlib.sha256(f.read()).hexdigest()
    return digests


def clean(folder, keep="DATA.TXT"):
    for name in os.listdir(folder):
        if name != keep:
            os.remove(os.path.join(folder, name))


def folder_with(base, source):
    """A folder of its own under `base` holding a copy of `source` as DATA.TXT."""
    folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir=base)
    shutil.copy(source, os.path.join(folder, "DATA.TXT"))
    return folder


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def file_system(path):
    """The type, source and mount point of the file system that holds `path`."""
    path = os.path.realpath(path)
    best = ("unknown", "unknown", "")
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            mount_point = fields[4].replace("\\040", " ")
            after = fields[fields.index("-") + 1:]
            inside = path == mount_point or path.startswith(mount_point.rstrip("/") + "/")
            if inside and len(mount_point) >= len(best[2]):
                best = (after[0], after[1], mount_point)
    return best


class PeakMemory:
    """Polls a process's VmHWM, the high-water mark of its own address space. (ru_maxrss of a
    child also counts the parent's pages it had between fork and exec.)"""

    def __init__(self, pid):
        self.pid, self.peak_kb, self._stop = pid, 0, threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)
        self._thread.start()

    def _poll(self):
        while not self._stop.is_set():
            try:
                with open(f"/proc/{self.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            self.peak_kb = max(self.peak_kb, int(line.split()[1]))
            except OSError:
                return
            self._stop.wait(0.01)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak_kb


def kvelit_pipe(binary, folder, wrapper=()):
    """A whole split fed through a pipe; returns (cpu seconds, peak KB)."""
    process = subprocess.Popen([*wrapper, binary], cwd=folder, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    memory = PeakMemory(process.pid)
    process.stdin.write(FEED)
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    peak = memory.stop()
    if process.returncode != 0:
        sys.exit(f"kvelit ended with status {process.returncode}")
    return cpu_seconds(usage), peak


def strace_counts(command, folder, stdin_bytes=None):
    """System calls of every thread of a run by name, counted by strace -c -f (failed calls
    included), with their sum under "total"."""
    with tempfile.NamedTemporaryFile(suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name, *command], cwd=folder,
                       input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        counts = {}
        for line in open(out.name):
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(fields) >= 5 and fields[3].isdigit():
                counts[fields[-1]] = int(fields[3])
    if "total" not in counts:
        sys.exit("strace printed no total")
    return counts


def kvelit_calls(binary, folder):
    """The system calls of a whole run by name, and the pieces it made."""
    return strace_counts([binary], folder, FEED), len(pieces(folder))


def callgrind_instructions(binary, folder):
    """Instructions of a whole run fed through a pipe (every thread), counted by callgrind."""
    with tempfile.TemporaryDirectory() as out:
        report = os.path.join(out, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={report}", binary],
                       cwd=folder, input=FEED, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        total = 0
        for line in open(report):
            if line.startswith("summary:") or line.startswith("totals:"):
                total = max(total, int(line.split()[1]))
        return total


def timed(command, folder, what):
    process = subprocess.Popen(command, cwd=folder)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{what} failed")
    return cpu_seconds(usage)


def split_run(folder):
    return timed(SPLIT, folder, "split")


def sync_run(folder):
    """`sync -f` on the file system of `folder`: split's pieces put on the disk."""
    return timed(["sync", "-f", folder], folder, "sync -f")


def start_in_terminal(binary, folder):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "xterm-256color"
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_some(fd, timeout):
    """What the terminal shows next, or None once the program has closed it."""
    if not select.select([fd], [], [], timeout)[0]:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    return data if data else None


def kvelit_pty(binary, folder):
    """A whole split in a pseudo-terminal; returns (cpu seconds, bytes written to it)."""
    pid, fd = start_in_terminal(binary, folder)
    written, sent, recent = 0, 0, b""
    # Each answer once its prompt shows; the empty name as soon as the split shows progress
    # (typed ahead, it waits for the next name prompt).
    answers = [(b"(without extension)", b"DATA\r"), (b"extension", b"TXT\r"),
               (b"Bytes written", b"\r")]
    deadline = time.time() + 900
    while time.time() < deadline:
        data = read_some(fd, 0.2)
        if data is None:
            break
        written += len(data)
        recent = (recent + data)[-8192:]
        if sent < len(answers):
            wanted, answer = answers[sent]
            if wanted in recent:
                os.write(fd, answer)
                sent += 1
                recent = b""
    _, _, usage = os.wait4(pid, 0)
    os.close(fd)
    return cpu_seconds(usage), written


def process_clock(pid):
    """The clock of a process's processor time: every thread, those that ended included, as
    exact as the scheduler keeps it (clock_getcpuclockid's encoding of a process's clock)."""
    return ((~pid) << 3) | 2


def run_time(pid):
    """Processor seconds of all the threads of a process: from the process's processor clock,
    else from the scheduler's figures of the threads alive, else to the clock tick."""
    try:
        return time.clock_gettime(process_clock(pid))
    except OSError:
        pass
    total, found = 0.0, False
    for sched in glob.glob(f"/proc/{pid}/task/*/sched"):
        try:
            with open(sched) as f:
                for line in f:
                    if line.startswith("se.sum_exec_runtime"):
                        total += float(line.split(":")[1]) / 1000.0
                        found = True
        except OSError:
            pass
    if found:
        return total
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def wait_shares(binary, folder, seconds):
    """Share of a core used while kvelit waits at the name prompt, and during its closing pause
    (from the empty name to the end, which includes its two beeps)."""
    pid, fd = start_in_terminal(binary, folder)
    shown = b""
    while b"(without extension)" not in shown:
        data = read_some(fd, 1)
        if data is None:
            sys.exit("kvelit ended before its prompt")
        shown += data
    time.sleep(1.0)  # the start tone ends
    start, wall = run_time(pid), time.monotonic()
    while time.monotonic() - wall < seconds:
        read_some(fd, 0.1)
    prompt_share = (run_time(pid) - start) / (time.monotonic() - wall)

    os.write(fd, b"\r")
    start, wall, last = run_time(pid), time.monotonic(), None
    while alive(pid):
        try:
            last = run_time(pid), time.monotonic()
        except OSError:
            break
        if read_some(fd, 0.02) is None:
            break
    pause_share = (last[0] - start) / (last[1] - wall) if last else float("nan")
    os.waitpid(pid, 0)
    os.close(fd)
    return prompt_share, pause_share, last[1] - wall if last else 0.0


def asleep(pid):
    """Whether no thread of a process is running (or ready to run) now."""
    try:
        for stat in glob.glob(f"/proc/{pid}/task/*/stat"):
            with open(stat) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "R":
                    return False
    except OSError:
        pass
    return True


class Bursts:
    """What a program in a pseudo-terminal writes, read as it comes, with the moment of each
    burst read; and, every 2 ms while nothing comes, the processor time the program had used,
    taken only while none of its threads runs: the kernel brings a thread's run time up to date
    when it stops running (and at its clock tick), so a thread seen running would be counted
    short."""

    def __init__(self, pid, fd):
        self.pid, self.fd = pid, fd
        self.stream = b""
        self.ends, self.at = [], []  # per burst read
        self.quiet = []  # (moment, cpu) while nothing came and the program waited

    def pump(self):
        """Reads what comes within 2 ms; False once the program has closed the terminal."""
        data = read_some(self.fd, 0.002)
        if data is None:
            return False
        if data:
            self.at.append(time.monotonic())
            self.stream += data
            self.ends.append(len(self.stream))
        else:
            self.sample()
        return True

    def sample(self):
        try:
            if asleep(self.pid):
                moment, cpu = time.monotonic(), run_time(self.pid)
                if asleep(self.pid):
                    self.quiet.append((moment, cpu))
                    return True
        except OSError:
            pass
        return False

    def read_until(self, marker, start):
        """Reads until `marker` shows at `start` or after, and until the program waits after
        it; the burst in which it begins."""
        deadline = time.monotonic() + 120
        while self.stream.find(marker, start) < 0 or not self.quiet or \
                self.quiet[-1][0] < self.at[-1]:
            if time.monotonic() > deadline:
                sys.exit(f"kvelit did not show {marker!r}")
            if not self.pump():
                sys.exit(f"kvelit ended before it showed {marker!r}")
        return self.burst_at(self.stream.find(marker, start))

    def burst_at(self, offset):
        return next(i for i, end in enumerate(self.ends) if end > offset)

    def cpu_after(self, burst):
        """The program's processor time when it was first seen waiting after `burst`."""
        return next((cpu for at, cpu in self.quiet if at > self.at[burst]), None)

    def cpu_before(self, burst):
        """The program's processor time when it was last seen waiting before `burst`."""
        return next((cpu for at, cpu in reversed(self.quiet) if at < self.at[burst]), None)

    def send(self, keys):
        """Types `keys` (the program waits for them); its processor time then, the moment, and
        the count of bursts read before."""
        while not self.sample():
            time.sleep(0.001)
        before = self.quiet[-1][1], time.monotonic(), len(self.ends)
        os.write(self.fd, keys)
        return before


def wait_costs(binary, folder):
    """Processor seconds and lengths of the waits of a one-line run in a pseudo-terminal: the
    start tone, the tone after the split, the two beeps of the empty name and the closing pause,
    and for scale the showing of a prompt after a typed name, and the end after the pause (the
    method is in the module's description). None for a span that was not told apart."""
    pid, fd = start_in_terminal(binary, folder)
    bursts = Bursts(pid, fd)
    hint, name_prompt = b"If no file name is provided", b"(without extension)"
    spans = {}

    def span(name, start_burst, end_burst, shortest):
        if start_burst is None or start_burst < 0:
            spans[name] = None
            return
        length = bursts.at[end_burst] - bursts.at[start_burst]
        begin, end = bursts.cpu_after(start_burst), bursts.cpu_after(end_burst)
        ok = length >= shortest and begin is not None and end is not None
        spans[name] = (end - begin, length) if ok else None

    first_hint = bursts.read_until(hint, 0)
    span("start tone", first_hint - 1, first_hint, 0.1)
    bursts.read_until(name_prompt, bursts.stream.find(hint))
    typed_cpu, _, _ = bursts.send(b"DATA\r")
    prompt = bursts.read_until(b"extension:", len(bursts.stream))
    shown = (bursts.cpu_after(prompt) - typed_cpu, 0.0)
    _, _, sent_at = bursts.send(b"TXT\r")
    second_hint = bursts.read_until(hint, len(bursts.stream))
    # The burst before the hint must be the tone's, drawn after the extension was typed.
    span("tone after the split", second_hint - 1 if second_hint - 1 >= sent_at else None,
         second_hint, 0.1)
    bursts.read_until(name_prompt, bursts.stream.rfind(hint))
    typed_cpu, typed_at, _ = bursts.send(b"\r")
    message = bursts.read_until(b"No file name entered", len(bursts.stream))
    length = bursts.at[message] - typed_at
    spans["two beeps"] = ((bursts.cpu_after(message) - typed_cpu, length) if length >= 0.1
                          else None)
    while bursts.pump():
        pass
    _, _, usage = os.wait4(pid, 0)
    os.close(fd)
    # The pause begins with the last burst before a gap as long as a pause (the message drawn
    # by its first wait) and ends where the program was last seen waiting before the output
    # after that gap (the end, which gives the terminal back).
    end = next((i for i in range(message + 1, len(bursts.at))
                if bursts.at[i] - bursts.at[i - 1] >= 1.0), None)
    begin = bursts.cpu_after(end - 1) if end is not None else None
    waiting = bursts.cpu_before(end) if end is not None else None
    if begin is None or waiting is None:
        spans["closing pause"] = None
        spans["the end, exit included (for scale)"] = None
    else:
        spans["closing pause"] = (waiting - begin, bursts.at[end] - bursts.at[end - 1])
        spans["the end, exit included (for scale)"] = (cpu_seconds(usage) - waiting, 0.0)
    spans["a prompt after typing (for scale)"] = shown
    return spans


def micro_benchmarks(bench_binary):
    if not os.path.exists(bench_binary):
        return [("-", "-", "micro-benchmarks", "not built", "", "")]
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench_binary, "--benchmark_filter=HotPath", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json", "--benchmark_repetitions=3",
                        "--benchmark_report_aggregates_only=true"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        report = json.load(open(out.name))
    rows = []
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            name = entry["run_name"]
            rows.append(("pty" if "LinuxTerminal" in name else "sim", "-", f"{name} lines/s",
                         f"{entry['items_per_second']:,.0f}", "", ""))
    return rows


def pieces_of_split(folder):
    return [name for name in os.listdir(folder) if name.startswith("part.")]


def verdict(ok):
    return "ok" if ok else "MISSED"


def with_range(values, digits=2):
    """The median of `values`, with their range when there are several."""
    middle = f"{statistics.median(values):.{digits}f}"
    if len(values) < 2:
        return middle
    return f"{middle} ({min(values):.{digits}f}-{max(values):.{digits}f})"


class Bench:
    def __init__(self, binary, args, inputs, places):
        self.binary, self.args, self.inputs, self.places = binary, args, inputs, places
        self.reference = os.path.abspath(args.reference) if args.reference else None
        self.rows = []  # place, input, measure, value, target, verdict
        self.breakdowns = []
        self.peaks = {}
        self.reference_times = []  # input, place, this build's cpu, the reference's, ratios

    def row(self, place, what, measure, value, target="", ok=None):
        self.rows.append((place, INPUT_NAMES[what], measure, value, target,
                          "" if ok is None else verdict(ok)))

    # The counts: exact whatever runs beside them, so the runs go side by side.
    def counts(self):
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            folders = []

            def submit(key, base, what, function, *command):
                folder = folder_with(base, self.inputs[what])
                folders.append(folder)
                jobs[key] = pool.submit(function, *command, folder)

            try:
                if not self.args.no_callgrind and shutil.which("valgrind"):
                    for what in ("empty", "text", "one"):
                        submit(("callgrind", what), "/dev/shm", what, callgrind_instructions,
                               self.binary)
                if not self.args.no_strace and shutil.which("strace"):
                    builds = [("this", self.binary)]
                    if self.reference:
                        builds.append(("reference", self.reference))
                    for place, base in self.places:
                        for build, binary in builds:
                            for what in ("text", "one"):
                                submit(("strace", build, place, what), base, what, kvelit_calls,
                                       binary)
                        folder = folder_with(base, self.inputs["text"])
                        folders.append(folder)
                        jobs[("split strace", place)] = pool.submit(self.split_calls, folder)
                results = {key: job.result() for key, job in jobs.items()}
            finally:
                for folder in folders:
                    shutil.rmtree(folder, ignore_errors=True)
        if ("strace", "this", "tmpfs", "text") in results:
            self.system_calls(results)
        if ("callgrind", "one") in results:
            for what in ("text", "empty"):
                lines = count_lines(self.inputs[what]) - 1
                per_line = (results[("callgrind", what)] - results[("callgrind", "one")]) / lines
                limit = (INSTRUCTIONS_PER_LINE_LIMIT if what == "text" else
                         EMPTY_INSTRUCTIONS_PER_LINE_LIMIT)
                self.row("tmpfs", what, "instructions per input line (callgrind)",
                         f"{per_line:,.0f}", f"<= {limit:,}", per_line <= limit)

    @staticmethod
    def split_calls(folder):
        calls = strace_counts(SPLIT, folder)["total"]
        return calls / len(pieces_of_split(folder))

    def system_calls(self, results):
        per_piece = {}  # by build and place
        builds = ["this"] + (["reference"] if self.reference else [])
        for build in builds:
            for place, _ in self.places:
                (whole, made), (single, _) = (results[("strace", build, place, "text")],
                                              results[("strace", build, place, "one")])
                added = made - 1
                per_piece[(build, place)] = {name: (whole.get(name, 0) - single.get(name, 0))
                                             / added for name in set(whole) | set(single)}
        for place, _ in self.places:
            total = per_piece[("this", place)]["total"]
            self.row(place, "text", "system calls per piece: kvelit", f"{total:.1f}",
                     f"<= {SYSCALLS_PER_PIECE_LIMIT}", total <= SYSCALLS_PER_PIECE_LIMIT)
            if self.reference:
                self.row(place, "text", "system calls per piece: reference",
                         f"{per_piece[('reference', place)]['total']:.1f}")
            self.row(place, "text", "system calls per piece: split",
                     f"{results[('split strace', place)]:.1f}")
        figures = per_piece.values()
        names = sorted((name for name in set().union(*figures) if name != "total"
                        and (name in CRASH_SAFE_CALLS or
                             any(abs(p.get(name, 0)) >= 0.05 for p in figures))),
                       key=lambda name: (-max(p.get(name, 0) for p in figures), name))
        header = ["call"]
        for build in builds:
            header += [f"{place} /piece" + ("" if build == "this" else " (ref.)")
                       for place, _ in self.places]
        header += [f"{place} 1-line run" for place, _ in self.places]
        table = [header]
        for name in names + ["total"]:
            line = [name]
            for build in builds:
                line += [f"{per_piece[(build, place)].get(name, 0):.2f}"
                         for place, _ in self.places]
            line += [str(results[("strace", "this", place, "one")][0].get(name, 0))
                     for place, _ in self.places]
            table.append(line)
        self.breakdowns.append((
            "kvelit's system calls by call (strace -c -f, every thread, failed calls included): "
            f"per piece added (the {self.args.megabytes} MB text split less the one-line run, over "
            f"the {added:,} pieces added"
            + (", this build and the reference" if self.reference else "")
            + "), and this build's one-line run whole; calls under 0.05 a piece left out, but "
            "for those of crash-safe pieces", table))

    def fixed_cost(self):
        folder = folder_with("/dev/shm", self.inputs["one"])
        try:
            fixed = []
            for _ in range(self.args.runs):
                clean(folder)
                fixed.append(kvelit_pipe(self.binary, folder)[0])
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        cost = statistics.median(fixed)
        self.row("tmpfs", "one", "pipe: kvelit cpu s", f"{cost:.4f}", f"<= {FIXED_COST_LIMIT}",
                 cost <= FIXED_COST_LIMIT)

    def waits(self):
        folder = folder_with("/dev/shm", self.inputs["one"])
        runs = []
        try:
            for _ in range(self.args.runs):
                clean(folder)
                runs.append(wait_costs(self.binary, folder))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        names = [name for name in runs[0] if "for scale" not in name]
        table = [["span", "cpu ms", "lasted s", ""]]
        for name in runs[0]:
            found = [run[name] for run in runs if run[name] is not None]
            if not found:
                table.append([name, "not told apart", "", ""])
                continue
            length = statistics.median(s for _, s in found)
            table.append([name, with_range([c * 1e3 for c, _ in found], 3),
                          f"{length:.2f}" if length else "",
                          f"{len(found)} of {len(runs)} runs" if len(found) < len(runs) else ""])
        pauses = [run["closing pause"] for run in runs if run["closing pause"] is not None]
        if pauses:
            table.append(["closing pause per second of it",
                          with_range([c / s * 1e3 for c, s in pauses], 3), "", ""])
        totals = [sum(run[name][0] for name in names) * 1e3 for run in runs
                  if all(run[name] is not None for name in names)]
        table.append(["total of the waits", with_range(totals, 3) if totals else "-", "", ""])
        self.breakdowns.append((
            "processor time of the waits of a one-line run in a pseudo-terminal of 80x25 "
            f"(medians of {len(runs)} runs, with their range)", table))
        measure = "pty: cpu ms in the tones and the closing pause"
        if totals:
            total = statistics.median(totals)
            self.row("tmpfs", "one", measure, f"{total:.3f}", f"<= {WAITS_LIMIT_MS}",
                     total <= WAITS_LIMIT_MS)
        else:
            self.row("tmpfs", "one", measure, "not told apart", f"<= {WAITS_LIMIT_MS}", False)

    def whole_runs(self, place, base, what):
        """Alternating whole runs of one input in one place."""
        folder = folder_with(base, self.inputs[what])
        other = folder_with(base, self.inputs[what]) if self.reference else None
        durable = place == "disk"
        in_terminal = what == "text"
        k_cpu, s_cpu, y_cpu, t_cpu, t_bytes, r_cpu = [], [], [], [], [], []
        try:
            for run in range(self.args.runs):
                clean(folder)
                cpu, peak = kvelit_pipe(self.binary, folder)
                k_cpu.append(cpu)
                self.peaks[what] = max(self.peaks.get(what, 0), peak)
                if run == 0:
                    made = piece_digests(folder)
                    if place == "tmpfs":
                        self.row(place, what, "pieces made", f"{len(made):,}")
                if self.reference:
                    clean(other)
                    r_cpu.append(kvelit_pipe(self.reference, other)[0])
                    if run == 0:
                        same = piece_digests(other) == made
                        self.row(place, what, "pieces byte for byte those of the reference",
                                 "same" if same else "DIFFERENT", "same", same)
                clean(folder)
                s_cpu.append(split_run(folder))
                if durable:
                    y_cpu.append(s_cpu[-1] + sync_run(folder))
                if in_terminal:
                    clean(folder)
                    cpu, written = kvelit_pty(self.binary, folder)
                    t_cpu.append(cpu)
                    t_bytes.append(written)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            if other:
                shutil.rmtree(other, ignore_errors=True)

        def ratios(a, b):
            # Each ratio pairs a run with the one beside it.
            return [x / y for x, y in zip(a, b)]

        limit = RATIO_LIMIT if what == "text" else EMPTY_RATIO_LIMIT
        pipe = ratios(k_cpu, s_cpu)
        self.row(place, what, "pipe: kvelit cpu s", f"{statistics.median(k_cpu):.3f}")
        self.row(place, what, "split cpu s", f"{statistics.median(s_cpu):.3f}")
        self.row(place, what, "pipe: cpu ratio kvelit/split", with_range(pipe), f"<= {limit}",
                 statistics.median(pipe) <= limit)
        if durable:
            synced = ratios(k_cpu, y_cpu)
            self.row(place, what, "split + sync -f cpu s", f"{statistics.median(y_cpu):.3f}")
            self.row(place, what, "pipe: cpu ratio kvelit/(split + sync -f)", with_range(synced),
                     f"<= {DURABLE_RATIO_LIMIT}", statistics.median(synced) <= DURABLE_RATIO_LIMIT)
        if in_terminal:
            terminal = ratios(t_cpu, s_cpu)
            written = int(statistics.median(t_bytes))
            self.row(place, what, "pty: kvelit cpu s", f"{statistics.median(t_cpu):.3f}")
            self.row(place, what, "pty: cpu ratio kvelit/split", with_range(terminal),
                     f"<= {RATIO_LIMIT}", statistics.median(terminal) <= RATIO_LIMIT)
            self.row(place, what, "pty: bytes written to the terminal", f"{written:,}",
                     f"<= {TERMINAL_LIMIT:,}", written <= TERMINAL_LIMIT)
        if self.reference:
            self.reference_times.append((INPUT_NAMES[what], place, statistics.median(k_cpu),
                                         statistics.median(r_cpu), ratios(k_cpu, r_cpu)))

    def memory(self):
        folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
        try:
            generate(os.path.join(folder, "DATA.TXT"), 1)
            one = max(kvelit_pipe(self.binary, folder)[1] for _ in range(3))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        sizes = [(1, "text", one), (self.args.megabytes, "text", self.peaks["text"]),
                 (self.args.empty_megabytes, "empty", self.peaks["empty"])]
        for megabytes, what, peak in sizes:
            self.row("tmpfs", what, f"peak memory KB, {megabytes} MB input", f"{peak:,}",
                     f"<= {MEMORY_LIMIT_KB:,}", peak <= MEMORY_LIMIT_KB)
        growth = self.peaks["text"] - one
        self.row("tmpfs", "text", f"peak memory growth KB, 1 to {self.args.megabytes} MB",
                 f"{growth:,}", "flat (< 512)", growth < 512)

    def shares(self):
        folder = tempfile.mkdtemp(prefix="kvelit-bench-")
        try:
            shares = [wait_shares(self.binary, folder, 10) for _ in range(3)]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        prompt = statistics.median(s[0] for s in shares)
        pause = statistics.median(s[1] for s in shares)
        pause_seconds = statistics.median(s[2] for s in shares)
        self.row("-", "-", "cpu share of a core, 10 s at the name prompt", f"{prompt:.2%}",
                 "<= 1%", prompt <= WAIT_LIMIT)
        self.row("-", "-", f"cpu share of a core, closing pause ({pause_seconds:.1f} s)",
                 f"{pause:.2%}", "<= 1%", pause <= WAIT_LIMIT)

    def durability(self):
        table = [["input", "place", "this build cpu s", "reference cpu s", "this/reference"]]
        for what, place, this, other, ratios in self.reference_times:
            table.append([what, place, f"{this:.3f}", f"{other:.3f}", with_range(ratios)])
        self.breakdowns.append((
            f"durability cost: whole runs through a pipe, this build and the reference "
            f"{self.reference} side by side (medians of {self.args.runs} alternating runs; "
            "the ratio of runs side by side, with its range)", table))


def print_table(table, indent=""):
    widths = [max(len(str(line[i])) for line in table) for i in range(len(table[0]))]
    for line in table:
        print(indent + "  ".join(str(cell).ljust(width)
                                 for cell, width in zip(line, widths)).rstrip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build/bench/kvelit"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=20, help="size of the text input")
    parser.add_argument("--empty-megabytes", type=int, default=24,
                        help="size of the input of empty lines")
    parser.add_argument("--disk", default="/var/tmp", help="a directory on a disk")
    parser.add_argument("--no-micro", action="store_true")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--reference",
                        help="another build of kvelit: its pieces must be the same, and its "
                        "whole-run processor times are given beside this build's")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}: cmake --preset bench && cmake --build --preset bench")
    if args.reference and not os.access(args.reference, os.X_OK):
        sys.exit(f"no reference program at {args.reference}")
    started = time.monotonic()

    places = [("tmpfs", "/dev/shm")]
    kind, source, mount_point = file_system(args.disk) if os.path.isdir(args.disk) else (
        "missing", "", "")
    if kind == "missing":
        disk_note = f"disk: {args.disk} is not a directory; no disk measures"
    elif kind in MEMORY_FILE_SYSTEMS:
        disk_note = f"disk: {args.disk} is on {kind}, held in memory; no disk measures"
    else:
        disk_note = f"disk: {args.disk} is on {kind} ({source}, mounted at {mount_point})"
        places.append(("disk", args.disk))

    sources = tempfile.mkdtemp(prefix="kvelit-bench-inputs-", dir="/dev/shm")
    try:
        inputs = {what: os.path.join(sources, f"{what}.txt") for what in ("text", "empty", "one")}
        generate(inputs["text"], args.megabytes)
        generate_empty(inputs["empty"], args.empty_megabytes)
        generate_one_line(inputs["one"])
        bench = Bench(binary, args, inputs, places)
        bench.fixed_cost()
        bench.waits()
        for place, base in places:
            for what in ("text", "empty"):
                bench.whole_runs(place, base, what)
        bench.counts()
        bench.memory()
        bench.shares()
        if not args.no_micro:
            bench.rows += micro_benchmarks(os.path.join(os.path.dirname(binary), "bench",
                                                        "kvelit_bench"))
        if args.reference:
            bench.durability()
    finally:
        shutil.rmtree(sources, ignore_errors=True)

    print(f"kvelit {binary}; text input {args.megabytes} MB, empty lines {args.empty_megabytes} "
          f"MB, medians of {args.runs} runs; ratios with the range of the runs side by side")
    print(disk_note)
    # Grouped by place and input, in the order each group's rows were measured.
    places_order, inputs_order = ["tmpfs", "disk", "-", "sim", "pty"], list(INPUT_NAMES.values())
    rows = sorted(bench.rows, key=lambda row: (places_order.index(row[0]),
                                               inputs_order.index(row[1])))
    print_table([("place", "input", "measure", "value", "target", "")] + rows)
    for title, table in bench.breakdowns:
        print()
        print(title)
        print_table(table, "  ")
    print(f"\n({time.monotonic() - started:.0f} s)")


if __name__ == "__main__":
    main()

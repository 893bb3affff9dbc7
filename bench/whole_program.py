#!/usr/bin/env python3
"""Whole-program measurements of kvelit, side by side with GNU split, printed as one table.

Usage: bench/whole_program.py [path/to/kvelit] [--runs N] [--megabytes M] [--no-micro]
                              [--reference path/to/other/kvelit] [--no-callgrind] [--no-strace]

Build first:  cmake --preset bench && cmake --build --preset bench -j 3
A reference build to compare pieces against (an earlier commit, built the same way in a worktree
of its own):  git worktree add ../kvelit-ref COMMIT && (cd ../kvelit-ref && cmake --preset bench
&& cmake --build --preset bench -j 3), then --reference ../kvelit-ref/build/bench/kvelit

For each place (tmpfs, and a directory on disk) it generates about M MB of text lines (lengths
0 to 120, CR LF) and measures, as medians of N runs:
  - processor time (user + system) of a whole split driven through a pipe (the name, the
    extension, then the empty name), against `split -C 24576 -d -a 4` of the same input, as the
    ratio kvelit/split; the closing pause and the tones are waits, so processor time is fair;
  - the same split in a pseudo-terminal of 80x25, with the bytes written to the terminal;
the runs of kvelit and split taking turns, so that a drift of the machine's speed hits both;
and once:
  - the fixed cost: processor time of a whole run on an input of one line (medians of N);
  - system calls per piece (strace -c -f of the whole split, less those of the one-line run,
    over the pieces added), for kvelit and for split;
  - instructions per input line (callgrind, exact from run to run: the whole split less the
    one-line run, over the lines added);
  - with --reference, the pieces of the input made by that other build, compared byte for byte;
  - peak resident memory of kvelit (the high-water mark of its own address space) for inputs of
    1 MB and M MB;
  - processor time used while kvelit waits 10 s at the name prompt, and during its closing
    pause, as a share of one core (medians of three runs);
  - the micro-benchmarks of the hot path (bench/hot_path_bench.cpp), in lines per second.
"""

import argparse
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
TERMINAL_LIMIT = 256 * KB
MEMORY_LIMIT_KB = 8 * KB
WAIT_LIMIT = 0.01
RATIO_LIMIT = 3.0
FIXED_COST_LIMIT = 0.010
SYSCALLS_PER_PIECE_LIMIT = 8
INSTRUCTIONS_PER_LINE_LIMIT = 1000


def generate(path, megabytes, seed=1):
    rng = random.Random(seed)
    target = megabytes * 1024 * 1024
    alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-"
    chunks, size = [], 0
    while size < target:
        n = rng.randint(0, 120)
        line = bytes(rng.choices(alphabet, k=n)) + b"\r\n"
        chunks.append(line)
        size += len(line)
    with open(path, "wb") as f:
        f.write(b"".join(chunks))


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


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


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
    process.stdin.write(b"DATA\nTXT\n\n")
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    peak = memory.stop()
    if process.returncode != 0:
        sys.exit(f"kvelit ended with status {process.returncode}")
    return cpu_seconds(usage), peak


def strace_calls(command, folder, stdin_bytes=None):
    """System calls of every thread of a run, counted by strace -c -f."""
    with tempfile.NamedTemporaryFile(suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name, *command], cwd=folder,
                       input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        for line in open(out.name):
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    sys.exit("strace printed no total")


def callgrind_instructions(binary, folder):
    """Instructions of a whole run fed through a pipe (every thread), counted by callgrind."""
    with tempfile.TemporaryDirectory() as out:
        report = os.path.join(out, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={report}", binary],
                       cwd=folder, input=b"DATA\nTXT\n\n", stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        total = 0
        for line in open(report):
            if line.startswith("summary:") or line.startswith("totals:"):
                total = max(total, int(line.split()[1]))
        return total


def split_run(folder):
    process = subprocess.Popen(["split", "-C", "24576", "-d", "-a", "4", "DATA.TXT", "part."],
                               cwd=folder)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("split failed")
    return cpu_seconds(usage)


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


def run_time(pid):
    """Processor seconds of all the threads of a process, to the microsecond where the kernel
    keeps scheduler figures, else to its clock tick."""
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


def micro_benchmarks(bench_binary):
    if not os.path.exists(bench_binary):
        return [("-", "micro-benchmarks", "not built", "", "")]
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
            rows.append(("pty" if "LinuxTerminal" in name else "sim", f"{name} lines/s",
                         f"{entry['items_per_second']:,.0f}", "", ""))
    return rows


def per_line_and_piece(binary, args):
    """The fixed cost, the system calls per piece, the instructions per line and the pieces
    compared with the reference build, all on tmpfs."""
    rows = []
    whole = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
    single = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
    try:
        generate(os.path.join(whole, "DATA.TXT"), args.megabytes)
        generate_one_line(os.path.join(single, "DATA.TXT"))
        lines = count_lines(os.path.join(whole, "DATA.TXT")) - 1

        fixed = []
        for _ in range(args.runs):
            clean(single)
            fixed.append(kvelit_pipe(binary, single)[0])
        cost = statistics.median(fixed)
        rows.append(("tmpfs", "one-line input: kvelit cpu s", f"{cost:.4f}",
                     f"<= {FIXED_COST_LIMIT}", verdict(cost <= FIXED_COST_LIMIT)))

        clean(whole)
        kvelit_pipe(binary, whole)
        made = piece_digests(whole)
        added = len(made) - 1
        rows.append(("tmpfs", "pieces made", f"{len(made):,}", "", ""))
        if args.reference:
            reference = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
            try:
                shutil.copy(os.path.join(whole, "DATA.TXT"), reference)
                kvelit_pipe(os.path.abspath(args.reference), reference)
                same = piece_digests(reference) == made
            finally:
                shutil.rmtree(reference, ignore_errors=True)
            rows.append(("tmpfs", "pieces byte for byte those of the reference",
                         "same" if same else "DIFFERENT", "same", verdict(same)))

        if not args.no_strace and shutil.which("strace"):
            feed = b"DATA\nTXT\n\n"
            clean(whole)
            clean(single)
            calls = strace_calls([binary], whole, feed) - strace_calls([binary], single, feed)
            per_piece = calls / added
            rows.append(("tmpfs", "system calls per piece: kvelit", f"{per_piece:.1f}",
                         f"<= {SYSCALLS_PER_PIECE_LIMIT}",
                         verdict(per_piece <= SYSCALLS_PER_PIECE_LIMIT)))
            clean(whole)
            split_calls = strace_calls(["split", "-C", "24576", "-d", "-a", "4", "DATA.TXT",
                                        "part."], whole)
            rows.append(("tmpfs", "system calls per piece: split",
                         f"{split_calls / len(pieces_of_split(whole)):.1f}", "", ""))

        if not args.no_callgrind and shutil.which("valgrind"):
            clean(whole)
            clean(single)
            instructions = (callgrind_instructions(binary, whole) -
                            callgrind_instructions(binary, single))
            per_line = instructions / lines
            rows.append(("tmpfs", "instructions per input line (callgrind)", f"{per_line:,.0f}",
                         f"<= {INSTRUCTIONS_PER_LINE_LIMIT:,}",
                         verdict(per_line <= INSTRUCTIONS_PER_LINE_LIMIT)))
    finally:
        shutil.rmtree(whole, ignore_errors=True)
        shutil.rmtree(single, ignore_errors=True)
    return rows


def pieces_of_split(folder):
    return [name for name in os.listdir(folder) if name.startswith("part.")]


def verdict(ok):
    return "ok" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build/bench/kvelit"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=20)
    parser.add_argument("--disk", default="/var/tmp", help="a directory on a disk")
    parser.add_argument("--no-micro", action="store_true")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--reference", help="another build of kvelit whose pieces must be the same")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}: cmake --preset bench && cmake --build --preset bench")

    rows = []  # place, measure, value, target, verdict
    peaks = {}
    rows += per_line_and_piece(binary, args)
    for place, base in (("tmpfs", "/dev/shm"), ("disk", args.disk)):
        if not os.path.isdir(base):
            continue
        folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir=base)
        try:
            generate(os.path.join(folder, "DATA.TXT"), args.megabytes)
            k_cpu, s_cpu, t_cpu, t_bytes = [], [], [], []
            for _ in range(args.runs):
                clean(folder)
                cpu, peak = kvelit_pipe(binary, folder)
                k_cpu.append(cpu)
                peaks[args.megabytes] = max(peaks.get(args.megabytes, 0), peak)
                clean(folder)
                s_cpu.append(split_run(folder))
                clean(folder)
                cpu, written = kvelit_pty(binary, folder)
                t_cpu.append(cpu)
                t_bytes.append(written)
            k, s, t = (statistics.median(x) for x in (k_cpu, s_cpu, t_cpu))
            # Each ratio pairs a run with the split run beside it, then takes the median.
            pipe_ratio = statistics.median(a / b for a, b in zip(k_cpu, s_cpu))
            pty_ratio = statistics.median(a / b for a, b in zip(t_cpu, s_cpu))
            terminal = int(statistics.median(t_bytes))
            rows += [
                (place, "pipe: kvelit cpu s", f"{k:.3f}", "", ""),
                (place, "split cpu s", f"{s:.3f}", "", ""),
                (place, "pipe: cpu ratio kvelit/split", f"{pipe_ratio:.2f}", f"<= {RATIO_LIMIT}",
                 verdict(pipe_ratio <= RATIO_LIMIT)),
                (place, "pty: kvelit cpu s", f"{t:.3f}", "", ""),
                (place, "pty: cpu ratio kvelit/split", f"{pty_ratio:.2f}", f"<= {RATIO_LIMIT}",
                 verdict(pty_ratio <= RATIO_LIMIT)),
                (place, "pty: bytes written to the terminal", f"{terminal:,}",
                 f"<= {TERMINAL_LIMIT:,}", verdict(terminal <= TERMINAL_LIMIT)),
            ]
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
    try:
        generate(os.path.join(folder, "DATA.TXT"), 1)
        peaks[1] = max(kvelit_pipe(binary, folder)[1] for _ in range(3))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for megabytes in sorted(peaks):
        rows.append(("tmpfs", f"peak memory KB, {megabytes} MB input", f"{peaks[megabytes]:,}",
                     f"<= {MEMORY_LIMIT_KB:,}", verdict(peaks[megabytes] <= MEMORY_LIMIT_KB)))
    growth = peaks[max(peaks)] - peaks[1]
    rows.append(("tmpfs", f"peak memory growth KB, 1 to {max(peaks)} MB", f"{growth:,}",
                 "flat (< 512)", verdict(growth < 512)))

    folder = tempfile.mkdtemp(prefix="kvelit-bench-")
    try:
        shares = [wait_shares(binary, folder, 10) for _ in range(3)]
        prompt = statistics.median(s[0] for s in shares)
        pause = statistics.median(s[1] for s in shares)
        pause_seconds = statistics.median(s[2] for s in shares)
        rows.append(("-", "cpu share of a core, 10 s at the name prompt", f"{prompt:.2%}",
                     "<= 1%", verdict(prompt <= WAIT_LIMIT)))
        rows.append(("-", f"cpu share of a core, closing pause ({pause_seconds:.1f} s)",
                     f"{pause:.2%}", "<= 1%", verdict(pause <= WAIT_LIMIT)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    if not args.no_micro:
        rows += micro_benchmarks(os.path.join(os.path.dirname(binary), "bench", "kvelit_bench"))

    print(f"kvelit {binary}; {args.megabytes} MB input, medians of {args.runs} runs")
    headers = ("place", "measure", "value", "target", "")
    widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(5)]
    for row in [headers] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()

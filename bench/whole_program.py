#!/usr/bin/env python3
"""Whole-program measurements of kvelit, side by side with GNU split, printed as one table.

Usage: bench/whole_program.py [path/to/kvelit] [--runs N] [--megabytes M]

For each place (tmpfs and disk) it generates about M MB of text lines (lengths 0 to 120, CR LF)
and measures, as medians of N runs:
  - processor time (user + system) of a whole split driven through a pipe, against
    `split -C 24576 -d -a 4` of the same input, as the ratio kvelit/split;
  - the same split in a pseudo-terminal, with the bytes written to the terminal counted;
  - peak resident memory of kvelit for inputs of 1 MB and M MB;
  - processor time while kvelit waits 10 s at the name prompt, and during its closing pause,
    as a share of the wall time.
"""

import argparse
import os
import pty
import random
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def generate(path, megabytes, seed=1):
    rng = random.Random(seed)
    target = megabytes * 1024 * 1024
    alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-"
    chunks, size = [], 0
    while size < target:
        n = rng.randint(0, 120)
        line = bytes(rng.choice(alphabet) for _ in range(n)) + b"\r\n"
        chunks.append(line)
        size += len(line)
    with open(path, "wb") as f:
        f.write(b"".join(chunks))


def child_cpu(run):
    """Runs `run()` (which starts and waits for one child) and returns (cpu seconds, max rss KB)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, after.ru_maxrss


def clean(folder, keep):
    for name in os.listdir(folder):
        if name != keep:
            os.remove(os.path.join(folder, name))


def kvelit_pipe(binary, folder):
    subprocess.run([binary], input=b"DATA\nTXT\n\n", cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def split_run(folder):
    subprocess.run(["split", "-C", "24576", "-d", "-a", "4", "DATA.TXT", "part."], cwd=folder,
                   check=True)


def kvelit_pty(binary, folder):
    """Runs a whole split in a pseudo-terminal of 80x25; returns the bytes written to it."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "xterm-256color"
        os.execv(binary, [binary])
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    written, sent, buffer = 0, 0, b""
    answers = [b"DATA\r", b"TXT\r", b"\r"]
    deadline = time.time() + 600
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            written += len(data)
            buffer = (buffer + data)[-4096:]
        # Answer each prompt once it shows; the prompts end with the blank the editor echoes.
        if sent < len(answers) and (b"extension" in buffer or sent == 0 and b"(without" in buffer
                                    or sent == 2 and b"Bytes written" in buffer):
            os.write(fd, answers[sent])
            sent += 1
            buffer = b""
    os.waitpid(pid, 0)
    os.close(fd)
    return written


def cpu_share_of_wait(binary, folder, seconds):
    """Processor time of kvelit while it waits `seconds` at the name prompt, as a share."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(binary, [binary])
    time.sleep(1.5)  # past the start tone
    def cpu():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    drain = lambda: select.select([fd], [], [], 0) and None
    start = cpu()
    end_at = time.time() + seconds
    while time.time() < end_at:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                os.read(fd, 65536)
            except OSError:
                break
    share = (cpu() - start) / seconds
    os.write(fd, b"\r")  # the empty name: the closing pause follows
    time.sleep(0.3)
    start, wall = cpu(), time.time()
    try:
        while True:
            if select.select([fd], [], [], 0.1)[0]:
                if not os.read(fd, 65536):
                    break
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            pause_cpu = cpu()
    except OSError:
        pass
    pause_share = (pause_cpu - start) / max(time.time() - wall, 0.001)
    os.waitpid(pid, 0)
    os.close(fd)
    return share, pause_share


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build/bench/kvelit"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=20)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    places = [("tmpfs", "/dev/shm"), ("disk", "/var/tmp")]
    rows = []
    for place, base in places:
        if not os.path.isdir(base):
            continue
        folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir=base)
        try:
            generate(os.path.join(folder, "DATA.TXT"), args.megabytes)
            k_cpu, s_cpu, rss = [], [], []
            for _ in range(args.runs):
                clean(folder, "DATA.TXT")
                cpu, _ = child_cpu(lambda: kvelit_pipe(binary, folder))
                k_cpu.append(cpu)
                clean(folder, "DATA.TXT")
                cpu, _ = child_cpu(lambda: split_run(folder))
                s_cpu.append(cpu)
            k, s = statistics.median(k_cpu), statistics.median(s_cpu)
            rows.append((place, "pipe: kvelit cpu s", f"{k:.3f}"))
            rows.append((place, "pipe: split cpu s", f"{s:.3f}"))
            rows.append((place, "pipe: ratio kvelit/split (target <= 1.0)", f"{k / s:.2f}"))
            t_cpu, t_bytes = [], []
            for _ in range(args.runs):
                clean(folder, "DATA.TXT")
                holder = {}
                cpu, _ = child_cpu(lambda: holder.update(n=kvelit_pty(binary, folder)))
                t_cpu.append(cpu)
                t_bytes.append(holder["n"])
            t = statistics.median(t_cpu)
            rows.append((place, "pty: kvelit cpu s", f"{t:.3f}"))
            rows.append((place, "pty: ratio kvelit/split (target <= 1.0)", f"{t / s:.2f}"))
            rows.append((place, "pty: terminal bytes (target <= 262144)",
                         str(int(statistics.median(t_bytes)))))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    # Peak memory, each size in a fresh process tree so ru_maxrss is its own.
    for megabytes in (1, args.megabytes):
        folder = tempfile.mkdtemp(prefix="kvelit-bench-", dir="/dev/shm")
        try:
            generate(os.path.join(folder, "DATA.TXT"), megabytes)
            probe = subprocess.run(
                [sys.executable, "-c",
                 "import resource,subprocess,sys;"
                 "subprocess.run([sys.argv[1]],input=b'DATA\\nTXT\\n\\n',cwd=sys.argv[2],"
                 "stdout=subprocess.DEVNULL);"
                 "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
                 binary, folder], capture_output=True, check=True)
            rows.append(("tmpfs", f"peak RSS KB, {megabytes} MB input (target <= 8192)",
                         probe.stdout.decode().strip()))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    folder = tempfile.mkdtemp(prefix="kvelit-bench-")
    try:
        prompt, pause = cpu_share_of_wait(binary, folder, 10)
        rows.append(("-", "cpu share waiting 10 s at the prompt (target <= 1%)", f"{prompt:.2%}"))
        rows.append(("-", "cpu share during the closing pause (target <= 1%)", f"{pause:.2%}"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    width = max(len(r[1]) for r in rows)
    print(f"{'place':6}  {'measure':{width}}  value")
    for place, measure, value in rows:
        print(f"{place:6}  {measure:{width}}  {value}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Counts the system calls of a cleaning job per changed file, beside its floor and the sed pipeline.

syscalls.py [--build DIR] [--files N] [--base DIR] [--runs R] [--program VELMORA_CLEAN]

On the all-change tree of bench.py (every file changes), each of three commands runs once under
`strace -f -c` on a fresh copy: the job without a record (velmora-clean --no-backup), its floor (read_all: 16
workers that read every file, write a temporary file beside it and rename it over it) and `find | xargs sed -i`.
The counts are exact whatever else the machine does. Then, with --runs R (default 5), the three alternate R
times without strace and their medians of wall time give run / floor and sed / run.

Goals for each changed file: at most 3 opens and 4 stats, no sleep (clock_nanosleep, nanosleep) and no
polling; run / floor <= 1.1 and sed / run >= 2.2 in time. The walk's own calls for each folder (opening and
listing it in both passes, its identity) come on top: up to 4 of each per folder are allowed for them, 0.04 per
file on this tree of 100 files per folder.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import bench  # noqa: E402  (its trees, items and helpers)

OPENS = ("open", "openat", "openat2", "creat")
STATS = ("stat", "lstat", "fstat", "newfstatat", "fstatat64", "statx")
SLEEPS = ("clock_nanosleep", "nanosleep", "poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait")


def count_calls(argv, env):
    """Calls per system call name of one command and every thread and child it starts."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name] + argv, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        calls = {}
        for line in out.read().splitlines():
            # % time  seconds  usecs/call  calls  [errors]  syscall
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
        return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--base", default="/tmp/velmora-bench")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each (0: counts only)")
    parser.add_argument("--program", help="another build's velmora-clean to count and time (an older commit's)")
    args = parser.parse_args()

    clean = args.program or os.path.join(args.build, "cli", "velmora-clean")
    reader = os.path.join(args.build, "bench", "read_all")
    bench.PEAK_RSS = os.path.join(args.build, "bench", "peak_rss")
    bench.PEAK_FILE = os.path.join(args.base, "peak_rss.txt")
    if not all(os.path.exists(p) for p in (clean, reader, bench.PEAK_RSS)):
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "build.sh"), args.build, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True)
    os.makedirs(args.base, exist_ok=True)
    bench.STATE = os.path.join(args.base, "state")
    os.environ["XDG_STATE_HOME"] = bench.STATE
    tree = bench.ensure_tree(args.base, args.files, 1)
    work = os.path.join(args.base, "work")
    env_c = dict(os.environ, LC_ALL="C")
    sed_script = (r"/^[^ ]* " + bench.PRESENT + r"\( [^\r]*\)\?\r?$/d").encode("gbk")
    commands = {
        "run": ([clean, "--no-backup", work, bench.THREE], None),
        "floor": ([reader, "--replace-every", "1", "--jobs", str(bench.WORKERS), work], None),
        "sed": (["sh", "-c", 'find "$1" -name "*.txt" -print0 | xargs -0 sed -i -e "$2"', "sh", work, sed_script],
                env_c),
    }

    counted = {}
    for name, (argv, env) in commands.items():
        bench.fresh_copy(tree, work)
        counted[name] = count_calls(argv, env or os.environ)
    files = args.files
    print(f"\nsystem calls per file, all-change tree of {files} files (strace -f -c, exact)")
    print(f"{'':8} {'opens':>7} {'stats':>7} {'sleeps':>7} {'all':>8}")
    per_file = {}
    for name, calls in counted.items():
        pick = lambda names: sum(calls.get(n, 0) for n in names) / files
        per_file[name] = (pick(OPENS), pick(STATS), pick(SLEEPS), sum(calls.values()) / files)
        print(f"{name:8} {per_file[name][0]:7.2f} {per_file[name][1]:7.2f} {per_file[name][2]:7.3f}"
              f" {per_file[name][3]:8.2f}")
    run = counted["run"]
    busiest = sorted(run.items(), key=lambda item: -item[1])[:12]
    print("run, by call: " + ", ".join(f"{n} {c / files:.2f}" for n, c in busiest))
    opens, stats, _, total = per_file["run"]
    folders = sum(1 for _, dirs, _ in os.walk(tree) for _ in dirs) + 1
    walk_share = 4 * folders / files
    sleeps = sum(run.get(n, 0) for n in ("clock_nanosleep", "nanosleep"))
    print(f"run / floor (all calls) {total / per_file['floor'][3]:.2f}, sed / run {per_file['sed'][3] / total:.2f}")
    print(f"opens per file {opens:.2f} (goal <= 3 + {walk_share:.2f} for the folders)"
          f" {'met' if opens <= 3 + walk_share else 'NOT met'}")
    print(f"stats per file {stats:.2f} (goal <= 4 + {walk_share:.2f} for the folders)"
          f" {'met' if stats <= 4 + walk_share else 'NOT met'}")
    print(f"sleeps {sleeps} (goal 0) {'met' if sleeps == 0 else 'NOT met'}")

    if args.runs <= 0:
        return
    times = {name: [] for name in commands}
    for r in range(args.runs):
        for name, (argv, env) in commands.items():
            bench.fresh_copy(tree, work)
            times[name].append(bench.run_timed(argv, env=env)[0])
        print(f"run {r + 1}/{args.runs} done", flush=True)
    med = {name: statistics.median(t) for name, t in times.items()}
    print(f"\nmedians of {args.runs} timed runs (wall time; a shared machine's noise is in them):")
    for name in commands:
        print(f"{name:8} {med[name]:7.3f} s (min {min(times[name]):.3f}, max {max(times[name]):.3f})")
    run_floor = med["run"] / med["floor"]
    sed_run = med["sed"] / med["run"]
    print(f"run / floor({bench.WORKERS}) {run_floor:.2f} (goal <= 1.1) {'met' if run_floor <= 1.1 else 'NOT met'}")
    print(f"sed / run {sed_run:.2f} (goal >= 2.2) {'met' if sed_run >= 2.2 else 'NOT met'}")


if __name__ == "__main__":
    main()

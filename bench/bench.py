#!/usr/bin/env python3
"""Times a cleaning job against the floors it cannot beat and the pipeline people write instead.

bench.py [--build DIR] [--files N] [--runs R] [--skip-window]

Each run of each case starts from a fresh copy of a generated tree; the cases alternate, so that the
machine's noise falls on all of them alike. Figures are medians of wall time; the ratios are what counts.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
THIRD = "超级祝福油"  # in about a third of the files
ABSENT = "不存在的物品"  # in none


def run_timed(argv, env=None, stdout=subprocess.DEVNULL):
    """Wall seconds and peak resident memory (KiB) of one command and its children."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"{argv[0]} failed with {code}")
    return elapsed, usage.ru_maxrss


def fresh_copy(tree, work):
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cp", "-a", tree, work], check=True)
    subprocess.run(["sync"], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--base", default="/tmp/velmora-bench")
    parser.add_argument("--skip-window", action="store_true")
    args = parser.parse_args()

    clean = os.path.join(args.build, "cli", "velmora-clean")
    reader = os.path.join(args.build, "bench", "read_all")
    harness = os.path.join(args.build, "bench", "window_job")
    tree = os.path.join(args.base, f"tree-{args.files}")
    work = os.path.join(args.base, "work")
    copy = os.path.join(args.base, "copy")
    if not os.path.isdir(tree):
        print(f"generating {args.files} files in {tree} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--files", str(args.files),
                        "--folders", str(max(1, args.files // 100))], check=True)

    thousand = "|".join([f"无用物品{i:04d}" for i in range(999)] + [THIRD])
    sed_script = (r"/^[^ ]* " + THIRD + r"\( [^\r]*\)\?\r\?$/d").encode("gbk")
    env_c = dict(os.environ, LC_ALL="C")
    env_offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    cases = {
        "a  velmora-clean, 1/3 change": lambda: run_timed([clean, work, THIRD]),
        "b  velmora-clean, none change": lambda: run_timed([clean, work, ABSENT]),
        "c  cp -r (floor of a)": lambda: run_timed(["cp", "-r", work, copy]),
        "d  read every file (floor of b)": lambda: run_timed([reader, work]),
        "e  find | xargs sed -i": lambda: run_timed(
            ["sh", "-c", 'find "$1" -name "*.txt" -print0 | xargs -0 sed -i -e "$2"', "sh", work, sed_script],
            env=env_c),
        "a1000  velmora-clean, 1000 items": lambda: run_timed([clean, work, thousand]),
    }
    if not args.skip_window and os.path.exists(harness):
        cases["f  window, job a offscreen"] = lambda: run_timed([harness, work, THIRD], env=env_offscreen)

    times = {name: [] for name in cases}
    peaks = {name: 0 for name in cases}
    for r in range(args.runs):
        for name, case in cases.items():
            fresh_copy(tree, work)
            shutil.rmtree(copy, ignore_errors=True)
            seconds, peak = case()
            times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
        print(f"run {r + 1}/{args.runs} done", flush=True)
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(copy, ignore_errors=True)

    largest = max(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    med = {name: statistics.median(t) for name, t in times.items()}
    print(f"\n{args.files} files, {args.runs} runs each, largest file {largest} bytes")
    print(f"{'case':34} {'median s':>9} {'min':>7} {'max':>7} {'files/s':>9} {'peak RSS':>10}")
    for name, t in times.items():
        print(f"{name:34} {med[name]:9.3f} {min(t):7.3f} {max(t):7.3f} {args.files / med[name]:9.0f}"
              f" {peaks[name] / 1024:8.1f}MB")
    print()
    ratio = lambda x, y: f"{med[x] / med[y]:.2f}"
    names = list(cases)
    print(f"a/c = {ratio(names[0], names[2])}   (goal <= 1.3)")
    print(f"b/d = {ratio(names[1], names[3])}   (goal <= 1.3)")
    print(f"e/a = {ratio(names[4], names[0])}   (goal >= 3)")
    print(f"a1000/a = {ratio(names[5], names[0])}   (goal <= 1.1)")
    if len(names) > 6:
        print(f"f/a = {ratio(names[6], names[0])}   (goal <= 1.3)")
    print(f"time per file of a: {med[names[0]] / args.files * 1e6:.1f} us")
    print(f"peak RSS of a: {peaks[names[0]] / 1024:.1f} MB (goal <= {2 * largest / 2**20 + 16:.1f} MB)")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times a cleaning job against the floors it cannot beat and the pipeline people write instead.

bench.py [--build DIR] [--files N [M ...]] [--runs R] [--base DIR] [--skip-window] [--fsync-cost]

Builds DIR (build-bench, Release) when it lacks the programs. Trees are generated under --base (/tmp).

Each run of each case starts from a fresh copy of a generated tree; the cases alternate, so that the
machine's noise falls on all of them alike. Figures are medians of wall time; the ratios are what counts.
With a second tree size (--files 10000 100000) job (a) also runs on the bigger tree, alternating with the
first, and the time per file of the two is compared.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import make_tree  # noqa: E402  (the tree's own item names, for a realistic list of 1,000)

PRESENT = "超级祝福油"  # in about a third of the files
THREE = "|".join([PRESENT, "不存在的物品", "无用的物品"])
NONE_PRESENT = "|".join(["不存在的物品", "无用的物品", "没有的物品"])
PEAK_RSS = PEAK_FILE = ""  # the helper that measures peak memory, and where it writes it (set in main)


def thousand_items():
    """999 names shaped like the tree's own (same characters, same suffixes) but in none of its files."""
    pool = set(make_tree.item_pool(random.Random(make_tree.DEFAULT_SEED), 300))
    others = [name for name in make_tree.item_pool(random.Random(1), 1400) if name not in pool]
    return "|".join(random.Random(2).sample(others, 999) + [PRESENT])


def run_timed(argv, env=None):
    """Wall seconds, peak resident memory (KiB) and standard output of one command and its children."""
    start = time.perf_counter()
    proc = subprocess.run([PEAK_RSS, PEAK_FILE] + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed with {proc.returncode}")
    with open(PEAK_FILE) as peak:
        return elapsed, int(peak.read()), proc.stdout.decode("utf-8", "replace")


def fresh_copy(tree, work):
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cp", "-a", tree, work], check=True)
    subprocess.run(["sync"], check=True)


def ensure_tree(base, files):
    tree = os.path.join(base, f"tree-{files}")
    if not os.path.isdir(tree):
        print(f"generating {files} files in {tree} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--files", str(files),
                        "--folders", str(max(1, files // 100))], check=True)
    return tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--files", type=int, nargs="+", default=[10000])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--base", default="/tmp/velmora-bench")
    parser.add_argument("--skip-window", action="store_true")
    parser.add_argument("--fsync-cost", action="store_true",
                        help="also time the save floor with an fsync of every saved file")
    args = parser.parse_args()

    global PEAK_RSS, PEAK_FILE
    PEAK_RSS = os.path.join(args.build, "bench", "peak_rss")
    PEAK_FILE = os.path.join(args.base, "peak_rss.txt")
    clean = os.path.join(args.build, "cli", "velmora-clean")
    reader = os.path.join(args.build, "bench", "read_all")
    harness = os.path.join(args.build, "bench", "window_job")
    needed = (clean, reader, PEAK_RSS) + (() if args.skip_window else (harness,))
    if not all(os.path.exists(program) for program in needed):
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "build.sh"), args.build, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True)
    os.makedirs(args.base, exist_ok=True)
    files = args.files[0]
    tree = ensure_tree(args.base, files)
    work = os.path.join(args.base, "work")
    copy = os.path.join(args.base, "copy")

    sed_script = (r"/^[^ ]* " + PRESENT + r"\( [^\r]*\)\?\r\?$/d").encode("gbk")
    env_c = dict(os.environ, LC_ALL="C")
    env_offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    many = thousand_items()
    cases = {
        "a": ("velmora-clean, 1/3 change", lambda: run_timed([clean, work, THREE])),
        "b": ("velmora-clean, none change", lambda: run_timed([clean, work, NONE_PRESENT])),
        "c": ("cp -r (floor of a)", lambda: run_timed(["cp", "-r", work, copy])),
        "c2": ("read all, 1/3 saved by rename", lambda: run_timed([reader, "--replace-every", "3", work])),
        "d": ("read every file (floor of b)", lambda: run_timed([reader, work])),
        "e": ("find | xargs sed -i", lambda: run_timed(
            ["sh", "-c", 'find "$1" -name "*.txt" -print0 | xargs -0 sed -i -e "$2"', "sh", work, sed_script],
            env=env_c)),
        "a1000": ("velmora-clean, 1,000 items", lambda: run_timed([clean, work, many])),
    }
    if args.fsync_cost:
        cases["c3"] = ("c2 with an fsync per saved file",
                       lambda: run_timed([reader, "--replace-every", "3", "--fsync", work]))
    if not args.skip_window and os.path.exists(harness):
        cases["f"] = ("window, job a offscreen", lambda: run_timed([harness, work, THREE], env=env_offscreen))

    times = {key: [] for key in cases}
    peaks = {key: 0 for key in cases}
    window_said = ""
    for r in range(args.runs):
        for key, (_, case) in cases.items():
            fresh_copy(tree, work)
            shutil.rmtree(copy, ignore_errors=True)
            seconds, peak, out = case()
            times[key].append(seconds)
            peaks[key] = max(peaks[key], peak)
            if key == "f":
                window_said = out.strip().replace("\n", "; ")
        print(f"run {r + 1}/{args.runs} done", flush=True)

    growth = {}
    for bigger in args.files[1:]:
        big_tree = ensure_tree(args.base, bigger)
        per_file = {files: [], bigger: []}
        for r in range(args.runs):
            for size, source in ((files, tree), (bigger, big_tree)):
                fresh_copy(source, work)
                per_file[size].append(run_timed([clean, work, THREE])[0] / size)
            print(f"growth run {r + 1}/{args.runs} done", flush=True)
        growth[bigger] = {size: statistics.median(t) for size, t in per_file.items()}
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(copy, ignore_errors=True)

    largest = max(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    med = {key: statistics.median(t) for key, t in times.items()}
    print(f"\n{files} files, {args.runs} runs each, largest file {largest} bytes")
    print(f"{'case':40} {'median s':>9} {'min':>7} {'max':>7} {'files/s':>9} {'peak RSS':>10}")
    for key, (label, _) in cases.items():
        t = times[key]
        print(f"{key + '  ' + label:40} {med[key]:9.3f} {min(t):7.3f} {max(t):7.3f} {files / med[key]:9.0f}"
              f" {peaks[key] / 1024:8.1f}MB")
    print()

    def goal(name, value, ok, want, fastest=""):
        print(f"{name:28} {value:>8} {fastest:>8}   {want:14} {'met' if ok else 'NOT met'}")

    # Judged on medians; the ratio of the fastest runs beside it shows how much of a figure is the noise of a
    # shared machine rather than the program.
    ratio = lambda x, y: med[x] / med[y]
    fastest = lambda x, y: f"{min(times[x]) / min(times[y]):.2f}"
    print(f"{'ratio':28} {'medians':>8} {'fastest':>8}")

    def goal_ratio(name, x, y, ok, want):
        goal(name, f"{ratio(x, y):.2f}", ok(ratio(x, y)), want, fastest(x, y))

    goal_ratio("a/c", "a", "c", lambda r: r <= 1.3, "(goal <= 1.3)")
    print(f"{'a/c2 (own save floor)':28} {ratio('a', 'c2'):8.2f} {fastest('a', 'c2'):>8}")
    if "c3" in cases:
        print(f"{'c3/c2 (fsync per save)':28} {ratio('c3', 'c2'):8.2f} {fastest('c3', 'c2'):>8}")
    goal_ratio("b/d", "b", "d", lambda r: r <= 1.3, "(goal <= 1.3)")
    goal_ratio("e/a", "e", "a", lambda r: r >= 3, "(goal >= 3)")
    goal_ratio("a1000/a (1,000 vs 3 items)", "a1000", "a", lambda r: r <= 1.1, "(goal <= 1.1)")
    if "f" in cases:
        goal_ratio("f/a", "f", "a", lambda r: r <= 1.3, "(goal <= 1.3)")
    for bigger, per_file in growth.items():
        g = per_file[bigger] / per_file[files]
        goal(f"a per file {bigger}/{files}", f"{g:.2f}", g <= 1.2,
             f"({per_file[bigger] * 1e6:.0f} vs {per_file[files] * 1e6:.0f} us, goal <= 1.2)")
    limit = 2 * largest / 2**20 + 16
    goal("peak RSS of a", f"{peaks['a'] / 1024:.1f}MB", peaks["a"] / 1024 <= limit, f"(goal <= {limit:.1f}MB)")
    if "f" in cases:
        print(f"{'peak RSS of f':28} {peaks['f'] / 1024:6.1f}MB")
        print(f"window: {window_said}")


if __name__ == "__main__":
    main()

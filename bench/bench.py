#!/usr/bin/env python3
"""Times a cleaning job against the floors it cannot beat and the pipeline people write instead.

bench.py [--build DIR] [--files N [M ...]] [--runs R] [--base DIR] [--skip-window] [--fsync-cost]
         [--baseline BINARY] [--jobs-scan] [--syscalls]

Builds DIR (build-bench, Release) when it lacks the programs. Trees are generated under --base (/tmp): one in
which a third of the files change, and one in which every file changes (as on a first run over a real tree).

Each run of each case starts from a fresh copy of a generated tree; the cases alternate, so that the
machine's noise falls on all of them alike. Figures are medians of wall time; the ratios are what counts.
With a second tree size (--files 10000 100000) job (a) also runs on the bigger tree, alternating with the
first, and the time per file of the two is compared. --baseline times another build of velmora-clean (an
older commit's, or one whose save renames plainly) beside this one, on both trees. --jobs-scan times the all-change job with 2, 4 and 8 workers as well.
Run records go to a folder of the benchmark's own, emptied before every case.
--syscalls ends with the system calls per changed file of the all-change job beside its floor and sed's
(syscalls.py, under strace).
"""
import argparse
import os
import random
import re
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

WORKERS = 16  # the job's default, and the floor's with as many workers

PRESENT = "超级祝福油"  # in about a third of the files
THREE = "|".join([PRESENT, "不存在的物品", "无用的物品"])
NONE_PRESENT = "|".join(["不存在的物品", "无用的物品", "没有的物品"])
PEAK_RSS = PEAK_FILE = ""  # the helper that measures peak memory, and where it writes it (set in main)


def thousand_items():
    """999 names shaped like the tree's own (same characters, same suffixes) but in none of its files."""
    pool = set(make_tree.item_pool(random.Random(make_tree.DEFAULT_SEED), 300))
    others = [name for name in make_tree.item_pool(random.Random(1), 1400) if name not in pool]
    return "|".join(random.Random(2).sample(others, 999) + [PRESENT])


STATE = ""  # where run records go (set in main)


def run_timed(argv, env=None, ok=(0, 3)):
    """Wall seconds, peak resident memory (KiB) and standard output of one command and its children."""
    start = time.perf_counter()
    proc = subprocess.run([PEAK_RSS, PEAK_FILE] + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    # 3 is velmora-clean's word for a run in which no listed item matched a line: job (b)'s very point.
    if proc.returncode not in ok:
        sys.exit(f"{argv[0]} failed with {proc.returncode}")
    with open(PEAK_FILE) as peak:
        return elapsed, int(peak.read()), proc.stdout.decode("utf-8", "replace")


def fresh_copy(tree, work):
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(STATE, ignore_errors=True)
    subprocess.run(["cp", "-a", tree, work], check=True)
    subprocess.run(["sync"], check=True)


def ensure_tree(base, files, share=None):
    tree = os.path.join(base, f"tree-{files}" + ("-all" if share == 1 else ""))
    if not os.path.isdir(tree):
        print(f"generating {files} files in {tree} ...", flush=True)
        extra = ["--share", str(share)] if share is not None else []
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--files", str(files),
                        "--folders", str(max(1, files // 100))] + extra, check=True)
    return tree


def ensure_many_items(base, items):
    """A tree whose drop lines name `items` distinct items (a thousand per file), none of them in its items table."""
    tree = os.path.join(base, f"items-{items}")
    if not os.path.isdir(tree):
        os.makedirs(tree)
        for f in range(0, items, 1000):
            lines = "".join(f"1/100 物品{n:06d}\r\n" for n in range(f, min(f + 1000, items)))
            with open(os.path.join(tree, f"怪物{f // 1000:04d}.txt"), "wb") as out:
                out.write(lines.encode("gbk"))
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
    parser.add_argument("--baseline", help="another velmora-clean to time beside this one (no run records)")
    parser.add_argument("--jobs-scan", action="store_true", help="time the all-change job with 2, 4 and 8 workers too")
    parser.add_argument("--syscalls", action="store_true", help="count the all-change job's system calls per file too")
    args = parser.parse_args()

    global PEAK_RSS, PEAK_FILE, STATE
    PEAK_RSS = os.path.join(args.build, "bench", "peak_rss")
    PEAK_FILE = os.path.join(args.base, "peak_rss.txt")
    clean = os.path.join(args.build, "cli", "velmora-clean")
    reader = os.path.join(args.build, "bench", "read_all")
    harness = os.path.join(args.build, "bench", "window_job")
    gatherer = os.path.join(args.build, "bench", "tree_items")
    table_writer = os.path.join(args.build, "bench", "item_table")
    needed = (clean, reader, PEAK_RSS, gatherer, table_writer) + (() if args.skip_window else (harness,))
    if not all(os.path.exists(program) for program in needed):
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "build.sh"), args.build, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True)
    os.makedirs(args.base, exist_ok=True)
    STATE = os.path.join(args.base, "state")
    files = args.files[0]
    tree = ensure_tree(args.base, files)
    all_tree = ensure_tree(args.base, files, 1)
    work = os.path.join(args.base, "work")
    copy = os.path.join(args.base, "copy")
    # The check's text groups its findings by item: 100,000 distinct items missing from the table, and 10,000.
    items_table = os.path.join(args.base, "StdItems.DB")
    subprocess.run([table_writer, items_table, "金币".encode("gbk")], check=True)
    many_items = ensure_many_items(args.base, 100000)
    fewer_items = ensure_many_items(args.base, 10000)

    sed_script = (r"/^[^ ]* " + PRESENT + r"\( [^\r]*\)\?\r\?$/d").encode("gbk")
    perl_script = (r"$_ = '' if /^\S* " + PRESENT + r"( [^\r]*)?\r?$/").encode("gbk")
    os.environ["XDG_STATE_HOME"] = STATE
    env_c = dict(os.environ, LC_ALL="C")
    env_offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    many = thousand_items()
    plain = [clean, "--no-backup"]
    sed = lambda: run_timed(
        ["sh", "-c", 'find "$1" -name "*.txt" -print0 | xargs -0 sed -i -e "$2"', "sh", work, sed_script], env=env_c)
    perl = lambda: run_timed(
        ["sh", "-c", 'find "$1" -name "*.txt" -print0 | xargs -0 perl -i -ne "$2; print"', "sh", work, perl_script],
        env=env_c)
    # Each case: label, the tree it runs on, and how.
    cases = {
        "a": ("velmora-clean, 1/3 change", tree, lambda: run_timed(plain + [work, THREE])),
        "a1": ("a with one worker", tree, lambda: run_timed(plain + ["--jobs", "1", work, THREE])),
        "ak": ("a keeping the format", tree, lambda: run_timed(plain + ["--keep-format", work, THREE])),
        "ab": ("a keeping a run record", tree, lambda: run_timed([clean, work, THREE])),
        "b": ("velmora-clean, none change", tree, lambda: run_timed(plain + [work, NONE_PRESENT])),
        "c": ("cp -r (floor of a)", tree, lambda: run_timed(["cp", "-r", work, copy])),
        "c2": ("read all, 1/3 saved by rename", tree, lambda: run_timed([reader, "--replace-every", "3", work])),
        "d": ("read every file (floor of b)", tree, lambda: run_timed([reader, work])),
        "e": ("find | xargs sed -i", tree, sed),
        "a1000": ("velmora-clean, 1,000 items", tree, lambda: run_timed(plain + [work, many])),
        "n": ("the tree's items, for completion", tree, lambda: run_timed([gatherer, work])),
        "ad": ("a as a dry run (reads only)", tree, lambda: run_timed(plain + ["--dry-run", work, THREE])),
        "q": ("find the lines of a's items", tree, lambda: run_timed([clean, "find", work, THREE])),
        "r": ("rename a's item in its lines", tree,
              lambda: run_timed([clean, "rename", "--no-backup", work, PRESENT, PRESENT + "2"])),
        # 1 is the check's word for something found, which a generated tree may well hold.
        "k": ("check the tree", tree, lambda: run_timed([clean, "check", work], ok=(0, 1))),
        "K": ("check, 100,000 items not in the table", many_items,
              lambda: run_timed([clean, "check", "--items-db", items_table, work], ok=(1,))),
        "K10": ("check, 10,000 items not in the table", fewer_items,
                lambda: run_timed([clean, "check", "--items-db", items_table, work], ok=(1,))),
        "A": ("velmora-clean, all change", all_tree, lambda: run_timed(plain + [work, THREE])),
        "A1": ("A with one worker", all_tree, lambda: run_timed(plain + ["--jobs", "1", work, THREE])),
        "AB": ("A keeping a run record", all_tree, lambda: run_timed([clean, work, THREE])),
        "C2": ("read all, all saved, 1 worker", all_tree, lambda: run_timed([reader, "--replace-every", "1", work])),
        "C2N": (f"read all, all saved, {WORKERS} workers", all_tree,
                lambda: run_timed([reader, "--replace-every", "1", "--jobs", str(WORKERS), work])),
        "E": ("find | xargs sed -i, all change", all_tree, sed),
        "P": ("find | xargs perl -i, all change", all_tree, perl),
    }
    if args.fsync_cost:
        cases["c3"] = ("c2 with an fsync per saved file", tree,
                       lambda: run_timed([reader, "--replace-every", "3", "--fsync", work]))
    if args.baseline:
        cases["a0"] = ("a by the baseline build", tree, lambda: run_timed([args.baseline, work, THREE]))
        cases["b0"] = ("b by the baseline build", tree, lambda: run_timed([args.baseline, work, NONE_PRESENT]))
        # Every file saved: what a change to the save itself costs (a build whose save renames plainly, say).
        cases["A0"] = ("A by the baseline build", all_tree,
                       lambda: run_timed([args.baseline, "--no-backup", work, THREE]))
    if args.jobs_scan:
        for n in (2, 4, 8):
            cases[f"A{n}"] = (f"A with {n} workers", all_tree,
                              lambda n=n: run_timed(plain + ["--jobs", str(n), work, THREE]))
    if not args.skip_window and os.path.exists(harness):
        cases["f"] = ("window, job ab offscreen", tree, lambda: run_timed([harness, work, THREE], env=env_offscreen))
        cases["F"] = ("window, job AB offscreen", all_tree,
                      lambda: run_timed([harness, work, THREE], env=env_offscreen))

    times = {key: [] for key in cases}
    peaks = {key: 0 for key in cases}
    window_said = ""
    dialog_ms = []
    after_job_ms = []
    for r in range(args.runs):
        for key, (_, source, case) in cases.items():
            fresh_copy(source, work)
            shutil.rmtree(copy, ignore_errors=True)
            seconds, peak, out = case()
            times[key].append(seconds)
            peaks[key] = max(peaks[key], peak)
            if key == "f":
                window_said = out.strip().replace("\n", "; ")
            if key == "F":
                dialog_ms.extend(int(m) for m in re.findall(r"built and shown in (\d+) ms", out))
                after_job_ms.extend(int(m) for m in re.findall(r"shown (-?\d+) ms after", out))
        print(f"run {r + 1}/{args.runs} done", flush=True)

    growth = {}
    for bigger in args.files[1:]:
        big_tree = ensure_tree(args.base, bigger)
        per_file = {files: [], bigger: []}
        for r in range(args.runs):
            for size, source in ((files, tree), (bigger, big_tree)):
                fresh_copy(source, work)
                per_file[size].append(run_timed(plain + [work, THREE])[0] / size)
            print(f"growth run {r + 1}/{args.runs} done", flush=True)
        growth[bigger] = {size: statistics.median(t) for size, t in per_file.items()}
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(copy, ignore_errors=True)

    largest = max(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    med = {key: statistics.median(t) for key, t in times.items()}
    print(f"\n{files} files, {args.runs} runs each, largest file {largest} bytes")
    print(f"{'case':40} {'median s':>9} {'min':>7} {'max':>7} {'files/s':>9} {'peak RSS':>10}")
    for key, (label, _, _) in cases.items():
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

    def show(name, x, y):
        print(f"{name:28} {ratio(x, y):8.2f} {fastest(x, y):>8}")

    print("all-change tree")
    goal_ratio("E/A (sed -i vs job)", "E", "A", lambda r: r >= 3, "(goal >= 3)")
    show("P/A (perl -i vs job)", "P", "A")
    goal_ratio(f"A/C2N (own floor, {WORKERS} w.)", "A", "C2N", lambda r: r <= 1.3, "(goal <= 1.3)")
    show("A1/C2 (own floor, 1 worker)", "A1", "C2")
    show("A1/A (one worker vs pool)", "A1", "A")
    goal_ratio("AB/A (run record)", "AB", "A", lambda r: r <= 1.3, "(goal <= 1.3)")
    if "F" in cases:
        goal_ratio("F/AB (window vs command)", "F", "AB", lambda r: r <= 1.3, "(goal <= 1.3)")
    if "A0" in cases:
        goal_ratio("A/A0 (vs baseline)", "A", "A0", lambda r: r <= 1.1, "(goal <= 1.1)")
    for n in (2, 4, 8):
        if f"A{n}" in cases:
            show(f"A{n}/A ({n} vs {WORKERS} workers)", f"A{n}", "A")
    print("third-change tree")
    show("a/c (cp -r)", "a", "c")
    goal_ratio("a/c2 (own save floor)", "a", "c2", lambda r: r <= 1.2, "(goal <= 1.2)")
    if "c3" in cases:
        show("c3/c2 (fsync per save)", "c3", "c2")
    goal_ratio("b/d", "b", "d", lambda r: r <= 1.3, "(goal <= 1.3)")
    goal_ratio("e/a", "e", "a", lambda r: r >= 3, "(goal >= 3)")
    goal_ratio("a1000/a (1,000 vs 3 items)", "a1000", "a", lambda r: r <= 1.1, "(goal <= 1.1)")
    goal_ratio("ab/a (run record)", "ab", "a", lambda r: r <= 1.3, "(goal <= 1.3)")
    show("ak/a (keeping the format)", "ak", "a")
    goal_ratio("q/ad (find vs dry run)", "q", "ad", lambda r: r <= 1.3, "(goal <= 1.3)")
    goal_ratio("r/ak (rename vs removal keeping the format)", "r", "ak", lambda r: r <= 1.3, "(goal <= 1.3)")
    goal_ratio("k/ad (check vs dry run)", "k", "ad", lambda r: r <= 1.3, "(goal <= 1.3)")
    goal_ratio("K/K10 (100,000 vs 10,000 items)", "K", "K10", lambda r: r <= 15, "(goal <= 15: linear)")
    goal("n (completion ready)", f"{med['n']:.2f}s", med["n"] <= 1.0, "(goal <= 1.0 s)", f"{min(times['n']):.2f}s")
    if "f" in cases:
        goal_ratio("f/ab (window vs command)", "f", "ab", lambda r: r <= 1.3, "(goal <= 1.3)")
    if "a0" in cases:
        goal_ratio("a1/a0 (one worker vs base)", "a1", "a0", lambda r: r <= 1.1, "(goal <= 1.1)")
        goal_ratio("b/b0 (vs baseline)", "b", "b0", lambda r: r <= 1.1, "(goal <= 1.1)")
    for bigger, per_file in growth.items():
        g = per_file[bigger] / per_file[files]
        goal(f"a per file {bigger}/{files}", f"{g:.2f}", g <= 1.2,
             f"({per_file[bigger] * 1e6:.0f} vs {per_file[files] * 1e6:.0f} us, goal <= 1.2)")
    limit = 2 * largest / 2**20 + 16
    goal("peak RSS of a", f"{peaks['a'] / 1024:.1f}MB", peaks["a"] / 1024 <= limit, f"(goal <= {limit:.1f}MB)")
    if "f" in cases:
        print(f"{'peak RSS of f':28} {peaks['f'] / 1024:6.1f}MB")
        print(f"window: {window_said}")
    if dialog_ms:
        print(f"result dialog of F ({files} files) built and shown in: median {statistics.median(dialog_ms):.0f} ms, "
              f"slowest {max(dialog_ms)} ms (goal < 1000 ms); after the last progress paint: median "
              f"{statistics.median(after_job_ms):.0f} ms")


    if args.syscalls:
        subprocess.run([sys.executable, os.path.join(HERE, "syscalls.py"), "--build", args.build, "--files", str(files),
                        "--base", args.base, "--runs", "0"], check=True)


if __name__ == "__main__":
    main()

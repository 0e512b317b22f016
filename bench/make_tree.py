#!/usr/bin/env python3
"""Writes a reproducible tree of drop tables for the benchmark.

make_tree.py DIR [--files N] [--folders K] [--seed S] [--share F]

Every file is GBK with CR LF lines «chance item», already normalised (single spaces), 0.2 to 8 KB.
Items come from a pool of a few hundred names; a few items are in most files, and the item 超级祝福油
is in a share F of them (a third by default), so a job on it changes that share of the files; with
--share 1 every file changes, as on a first run over a real tree.
"""
import argparse
import os
import random

COMMON = "金木水火土风雷电光暗龙虎凤鹤天地玄黄宇宙洪荒日月星辰山河湖海剑刀枪戟斧钺钩叉盔甲靴带戒指项链手镯勋章药水卷轴宝石"
SUFFIX = ["之剑", "战甲", "头盔", "戒指", "项链", "手镯", "靴子", "腰带", "宝石", "卷轴", "药水", "秘籍"]
EVERYWHERE = ["金币", "金创药", "魔法药", "随机传送卷"]
THIRD = "超级祝福油"
DEFAULT_SEED = 20261211


def item_pool(rng, size):
    pool = set()
    while len(pool) < size:
        pool.add(rng.choice(COMMON) + rng.choice(COMMON) + rng.choice(SUFFIX))
    return sorted(pool)


def drop_file(rng, pool, share=1 / 3):
    target = rng.randint(200, 8192)
    lines = []
    for name in EVERYWHERE:
        if rng.random() < 0.9:
            lines.append(f"1/{rng.randint(1, 50)} {name}")
    if rng.random() < share:
        lines.insert(rng.randrange(len(lines) + 1), f"1/{rng.randint(50, 500)} {THIRD}")
    size = sum(len(line.encode("gbk")) + 2 for line in lines)
    while size < target:
        line = f"1/{rng.choice([10, 50, 100, 500, 1000, 5000, 10000])} {rng.choice(pool)}"
        if rng.random() < 0.05:
            line += f" {rng.randint(1, 9)}"
        lines.append(line)
        size += len(line.encode("gbk")) + 2
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--folders", type=int, default=100)
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--share", type=float, default=1 / 3)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    pool = item_pool(rng, 300)
    for f in range(args.files):
        folder = os.path.join(args.dir, f"怪物{f % args.folders:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"怪物{f:06d}.txt"), "wb") as out:
            out.write(drop_file(rng, pool, args.share))


if __name__ == "__main__":
    main()

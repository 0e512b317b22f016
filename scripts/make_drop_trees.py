#!/usr/bin/env python3
"""Writes reproducible drop-table trees for comparing two builds of velmora-clean.

make_drop_trees.py DIR [--trees N] [--seed S]

Each tree DIR/treeK mixes what the job meets: GBK, UTF-8 with and without a byte-order mark, UTF-16 in
both byte orders, runs of blanks and tabs, CR LF, LF and CR line ends, lines without an item, items
inside other items, Chinese file and folder names, upper-case extensions, nested folders and files the
job must leave alone (bad UTF-8, a 00 byte), comment and group lines that name listed items, and files of
free text that are no drop tables. Names stay within what both Linux and Windows can hold.
"""
import argparse
import os
import random

ITEMS = ["祝福油", "超级祝福油", "金创药", "魔法药", "随机传送卷", "屠龙", "裁决之杖", "苹果", "香蕉", "礼包"]
REMOVE = "祝福油|超级祝福油| 礼包 |屠龙"
NAMES = ["怪物", "鹿", "骷髅", "Boss", "a", "猪", "蜈蚣", "沃玛教主"]
BLANKS = [" ", "  ", "\t", " \t ", "\u3000"]
ENDS = ["\r\n", "\n", "\r"]


def line(rng):
    kind = rng.random()
    if kind < 0.05:
        return ""
    if kind < 0.10:
        return "#call [" + rng.choice(ITEMS) + ".txt] @x"
    if kind < 0.13:
        return ";1/100 " + rng.choice(ITEMS)
    if kind < 0.15:
        return rng.choice(["#CHILD " + rng.choice(ITEMS), "(", ")"])
    chance = f"1/{rng.choice([1, 10, 50, 100, 1000])}"
    text = chance + rng.choice(BLANKS) + rng.choice(ITEMS)
    if rng.random() < 0.2:
        text += rng.choice(BLANKS) + str(rng.randint(1, 9))
    if rng.random() < 0.1:
        text = rng.choice(BLANKS) + text
    return text


def content(rng):
    end = rng.choice(ENDS) if rng.random() < 0.3 else "\r\n"
    text = end.join(line(rng) for _ in range(rng.randint(0, 30)))
    if rng.random() < 0.7:
        text += end
    kind = rng.random()
    if kind < 0.45:
        return text.replace("\u3000", "  ").encode("gbk")
    if kind < 0.65:
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if kind < 0.75:
        return text.encode("utf-8")
    if kind < 0.82:
        return b"\xff\xfe" + text.encode("utf-16-le")
    if kind < 0.86:
        return text.encode("utf-16-le")
    if kind < 0.90:
        return b"\xfe\xff" + text.encode("utf-16-be")
    if kind < 0.94:
        return text.encode("gbk", "replace") + b"\x00tail\r\n"
    if kind < 0.97:
        return b"\xef\xbb\xbf1/1 " + "祝福油".encode("utf-8")[:-1] + b"\r\n"
    return b""


def write_tree(root, rng, files):
    for i in range(files):
        depth = rng.randint(0, 3)
        folder = os.path.join(root, *[rng.choice(NAMES) + str(rng.randint(0, 2)) for _ in range(depth)])
        os.makedirs(folder, exist_ok=True)
        ext = rng.choice([".txt"] * 8 + [".TXT", ".txt.bak", ".ini"])
        with open(os.path.join(folder, f"{rng.choice(NAMES)}{i}{ext}"), "wb") as f:
            f.write(content(rng))
    ro = os.path.join(root, "只读.txt")
    with open(ro, "wb") as f:
        f.write("1/1 祝福油\r\n".encode("gbk"))
    os.chmod(ro, 0o444)
    os.makedirs(os.path.join(root, "dir.txt"), exist_ok=True)
    # No drop line in either: no drop tables, never touched.
    with open(os.path.join(root, "说明.txt"), "wb") as f:
        f.write("本目录是怪物爆率。\t祝福油  不再掉落\r\n".encode("gbk"))
    with open(os.path.join(root, "npc.txt"), "wb") as f:
        f.write("[@main]\ncheckitem 祝福油 1\ntake 祝福油 1\n".encode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--trees", type=int, default=4)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    for k in range(args.trees):
        write_tree(os.path.join(args.dir, f"tree{k}"), rng, rng.randint(20, 120))
    print(REMOVE)


if __name__ == "__main__":
    main()

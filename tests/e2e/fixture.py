#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the drive c: of the end-to-end run and describes it.

    fixture.py DRIVE_ROOT

DRIVE_ROOT becomes c:\\. It gets the start directory "work" (files with
distinct sizes, upper-case and non-ASCII names, a hidden file, a hidden
directory that a search must not enter, a mask list file with mixed line
ends and a Windows-1252 umlaut), the large tree "big" for STOP, and "home"
for the desktop start. What a search must find is computed later from the
files on disk, never written down twice.
"""
import os
import sys

# Big enough that a full walk of "big" takes about a second or more, so that
# STOP reliably lands in the middle of it (50,000 directories, one file
# each: the walk's cost is per directory, and it reads ahead).
BIG_TOP = 500
BIG_SUB = 100

# The mask list file: LF, CR LF and a lone CR, a Windows-1252 "ö", and no
# line break after the last line.
MASK_LIST = b"*.txt\n*.doc\r\n*.m\xf6p\r*.log"


def write(path, size, fill=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write((fill * size)[:size])


def build(root):
    work = os.path.join(root, "work")
    # Sizes chosen so that every subset of the files has its own total.
    write(os.path.join(work, "alpha.txt"), 1_234)
    write(os.path.join(work, "Beta.TXT"), 20_480)
    write(os.path.join(work, "grüße.txt"), 3_333, "ä".encode())
    write(os.path.join(work, ".hidden.txt"), 77)
    write(os.path.join(work, "zeta.txt"), 456_789)
    write(os.path.join(work, "bericht.doc"), 900)
    write(os.path.join(work, "bild.bmp"), 600)
    write(os.path.join(work, "Briefe", "Brief1.txt"), 5_000)
    write(os.path.join(work, "Briefe", "anlage.doc"), 100)
    write(os.path.join(work, "sub", "c.txt"), 1_048_576)
    write(os.path.join(work, "sub", "deeper", "d.txt"), 250_001)
    write(os.path.join(work, ".versteckt", "geheim.txt"), 42)
    os.makedirs(os.path.join(work, "Leer"), exist_ok=True)
    with open(os.path.join(work, "Quendrix.txt"), "wb") as f:
        f.write(MASK_LIST)

    big = os.path.join(root, "big")
    for i in range(BIG_TOP):
        for j in range(BIG_SUB):
            d = os.path.join(big, f"t{i:03d}", f"s{j:03d}")
            os.makedirs(d)
            with open(os.path.join(d, "f.txt"), "wb") as f:
                f.write(b"y" * (1 + (i * BIG_SUB + j) % 97))

    home = os.path.join(root, "home")
    write(os.path.join(home, "notiz.txt"), 12)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: fixture.py DRIVE_ROOT")
    build(sys.argv[1])

#!/usr/bin/python3
"""Cuts small fonts out of the system's Noto fonts at build time.

Reads a JSON list on stdin, one row per output file:
  {"font": "/usr/share/fonts/...ttc", "index": 0, "codepoints": [12354, ...], "out": "/path/x.woff2"}
The output's name says its format: .woff2 for the page, .otf for the host's
own GTK text (HarfBuzz, which shapes that text, does not read woff2).
Every codepoint must be in the source font's cmap: a missing glyph is an
error here, not a box on screen later. Run with Debian's python3 (the
fonttools and brotli modules come from python3-fonttools and python3-brotli).
"""
import json
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def cut(row):
    font = TTFont(row["font"], fontNumber=row.get("index", -1), lazy=True)
    cmap = font.getBestCmap()
    missing = [cp for cp in row["codepoints"] if cp not in cmap]
    if missing:
        chars = " ".join(f"U+{cp:04X} {chr(cp)}" for cp in missing)
        raise SystemExit(f"subset-fonts: {row['font']} has no glyph for {chars}")
    options = subset.Options()
    options.flavor = "woff2" if row["out"].endswith(".woff2") else None
    options.hinting = False
    options.desubroutinize = True
    # Keep the names that carry the copyright and the licence (OFL).
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.layout_features = ["kern", "vert", "locl", "ccmp"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=row["codepoints"])
    subsetter.subset(font)
    subset.save_font(font, row["out"], options)


def main():
    for row in json.load(sys.stdin):
        cut(row)


if __name__ == "__main__":
    main()

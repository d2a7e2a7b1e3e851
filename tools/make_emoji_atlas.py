#!/usr/bin/env python3
"""Packs the emoji pictures into one atlas and writes the emoji table.

Reads assets/Sprites/emoji/pictures/<codepoints>.svg (each a 64 x 64 viewBox; the name is the
emoji's code points in lower-case hexadecimal joined by "-"), and writes:

  assets/Sprites/emoji/atlas.svg   the pictures in rows of 8 cells of 64 units (128 px each);
                                   the row count is a power of two
  assets/EmojiInfo/info.txt        one line per emoji: "codepoints x y width height", the cell in
                                   texture coordinates with the origin at the lower-left corner

ALIASES gives further keys that show an existing picture (the same emoji with its
emoji-presentation selector U+FE0F). Pictures are packed in name order.

Usage: tools/make_emoji_atlas.py [--check]   (--check: exit 1 when the committed files differ)
"""

import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PICTURES = ROOT / "assets/Sprites/emoji/pictures"
ATLAS = ROOT / "assets/Sprites/emoji/atlas.svg"
TABLE = ROOT / "assets/EmojiInfo/info.txt"

CELL = 64
COLUMNS = 8
SCALE = 2  # raster pixels per unit: 128 px per emoji

ALIASES = {
    "2764-fe0f": "2764",
    "2b50-fe0f": "2b50",
    "23f0-fe0f": "23f0",
}

NAME = re.compile(r"^[0-9a-f]{2,6}(-[0-9a-f]{2,6})*$")
SVG_BODY = re.compile(r"<svg\b[^>]*>(.*)</svg>", re.S)
VIEWBOX = re.compile(r'viewBox="0 0 64 64"')


def build():
    names = sorted(p.stem for p in PICTURES.glob("*.svg"))
    rows = 1
    while rows * COLUMNS < len(names):  # a power of two, so the table's fractions are exact
        rows *= 2
    if not names:
        sys.exit(f"no pictures in {PICTURES}")
    width, height = CELL * COLUMNS, CELL * rows
    du, dv = 1.0 / COLUMNS, 1.0 / rows
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width * SCALE}" height="{height * SCALE}" '
        f'viewBox="0 0 {width} {height}">'
    ]
    cells = {}
    for i, name in enumerate(names):
        if not NAME.match(name):
            sys.exit(f"{name}.svg: the name must be code points in lower-case hexadecimal joined by '-'")
        text = (PICTURES / f"{name}.svg").read_text(encoding="utf-8")
        if not VIEWBOX.search(text):
            sys.exit(f"{name}.svg: expected viewBox=\"0 0 64 64\"")
        body = SVG_BODY.search(text)
        if not body:
            sys.exit(f"{name}.svg: no <svg> element")
        col, row = i % COLUMNS, i // COLUMNS
        parts.append(f'<g transform="translate({col * CELL} {row * CELL})">{body.group(1).rstrip()}\n</g>')
        # Texture coordinates: rows counted from the top of the picture, y from its bottom.
        cells[name] = (col * du, 1.0 - (row + 1) * dv, du, dv)
    parts.append("</svg>\n")

    for alias, target in ALIASES.items():
        if target not in cells:
            sys.exit(f"alias {alias} names the missing picture {target}")
        cells[alias] = cells[target]

    def fmt(v):
        return f"{v:.6f}".rstrip("0").rstrip(".") if v else "0"

    table = "".join(f"{key} {' '.join(fmt(v) for v in rect)}\n" for key, rect in sorted(cells.items()))
    return "\n".join(parts), table


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    args = parser.parse_args()
    atlas, table = build()
    if args.check:
        stale = [p for p, text in ((ATLAS, atlas), (TABLE, table)) if not p.exists() or p.read_text(encoding="utf-8") != text]
        for p in stale:
            print(f"{p.relative_to(ROOT)} is out of date; run tools/make_emoji_atlas.py", file=sys.stderr)
        return 1 if stale else 0
    ATLAS.write_text(atlas, encoding="utf-8")
    TABLE.parent.mkdir(parents=True, exist_ok=True)
    TABLE.write_text(table, encoding="utf-8")
    print(f"{len(table.splitlines())} emoji keys in {TABLE.relative_to(ROOT)}; atlas {ATLAS.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

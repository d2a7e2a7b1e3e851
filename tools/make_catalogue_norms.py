#!/usr/bin/env python3
"""Writes server/catalogue/norms.json: the prior score distributions per game and age band.

The priors come from a small model of one exam, so that percentiles and the analysis mean
something before real users exist. For a typical player aged 30-44 each game has:
  judged    questions judged in one exam ("count" not -1),
  accuracy  share of them answered right at the first response (the catalogue's
            "first_response" rule; a question kept open until right counts only when its first
            try was right),
  level     the highest 0-based "level" reached (counted only for games with a level-up rule),
  ms        the mean time per response of right answers, which becomes "reference_ms".
With the server's rule (server/catalogue/FORMAT.md) the expected score is
  10 * judged * accuracy * accuracy * (1 + 0.2 * level), the speed factor being 1 at the
reference. Other age bands scale that mean by the age curve of the game's skill group (its
"group_index"); the spread grows with age. Every curve falls with age, so that an axis score
maps to one age.

Usage: make_catalogue_norms.py [CATALOGUE_DIR]   (default server/catalogue)
"""

import json
import os
import sys

AGE_BANDS = [  # key, min, max, the age that stands for the band
    ("0-29", 0, 29, 24), ("30-44", 30, 44, 37), ("45-54", 45, 54, 50),
    ("55-64", 55, 64, 60), ("65-74", 65, 74, 70), ("75+", 75, 200, 80),
]
REFERENCE_BAND = "30-44"
SPREAD = [0.28, 0.28, 0.30, 0.32, 0.34, 0.36]   # sd / mean per band
PRIOR_USERS = 20

# Mean score of a band relative to the reference band, per skill group.
AGE_CURVES = {
    0: [1.05, 1.00, 0.90, 0.80, 0.68, 0.56],   # reaction and inhibition
    1: [1.04, 1.00, 0.91, 0.82, 0.71, 0.60],   # working memory
    2: [1.04, 1.00, 0.92, 0.84, 0.74, 0.63],   # attention
    3: [1.03, 1.00, 0.93, 0.85, 0.75, 0.64],   # reasoning
    4: [1.01, 1.00, 0.99, 0.96, 0.92, 0.86],   # language: vocabulary holds up with age
    5: [1.02, 1.00, 0.95, 0.90, 0.83, 0.74],   # arithmetic
}

# index: (judged, accuracy, level, ms) for a typical player aged 30-44. "ms" is the mean time
# per response the app writes as "average_ms" (its "reaction_ms" divided by the taps or
# attempts the game counts), which is what the server's speed factor compares.
EXAM_MODEL = {
    0: (58, 0.92, 0, 800),     # swipe until right (the first swipe counts); 60 s
    1: (60, 0.93, 2, 1300),    # two to four cards; 90 s
    2: (40, 0.85, 1, 1800),    # tap until right (the first tap counts); second target after 10 rights
    3: (70, 0.88, 4, 1200),    # one object every 0.8-1.5 s; 90 s
    4: (16, 0.75, 3, 1000),    # 3-7 cards, per tap, presentation included
    5: (15, 0.70, 3, 1200),
    6: (14, 0.75, 3, 2000),    # per tap, memorising included
    7: (6, 0.60, 1, 4500),     # whole boards, per pair attempt
    8: (50, 0.93, 0, 900),
    9: (34, 0.93, 0, 2500),
    10: (33, 0.85, 3, 1600),   # tap until right (the first tap counts)
    11: (21, 0.80, 3, 3500),
    12: (14, 0.75, 2, 7000),   # memorising included
    13: (24, 0.88, 2, 2000),   # tap until right (the first pair counts)
    14: (16, 0.80, 2, 800),    # per candy, after the candies have moved
    15: (16, 0.80, 2, 1400),   # per piece
    16: (35, 0.88, 0, 2000),
    17: (25, 0.88, 1, 3000),
    18: (43, 0.97, 0, 600),
    19: (17, 0.75, 2, 1500),
    20: (30, 0.85, 0, 2300),   # tap until right (the first tap counts)
    21: (10, 0.70, 0, 9000),   # compose until right (the first idiom counts)
    22: (36, 0.94, 0, 550),
    23: (40, 0.92, 0, 900),
    24: (25, 0.80, 4, 3500),   # passes 3-6 cards, ends in the 7-card block
    25: (25, 0.72, 4, 4000),
}

# Game index 22 is also scored per block: (judged, accuracy) by block position.
BLOCK_MODEL = [(18, 0.95), (18, 0.93)]


def counts_levels(game):
    """Whether the server's score rewards the level: only games with a level-up count."""
    rule = str(game.get("level", "0")).split(",")[-1].strip()
    return rule.lstrip("-").isdigit() and int(rule) > 0


def expected_score(judged, accuracy, level):
    return 10.0 * judged * accuracy * accuracy * (1 + 0.2 * level)


def band_table(reference_mean, curve):
    table = {}
    for (key, _, _, _), factor, spread in zip(AGE_BANDS, curve, SPREAD):
        mean = reference_mean * factor
        table[key] = {"mean": round(mean, 1), "sd": round(max(mean * spread, 1.0), 1),
                      "n": PRIOR_USERS}
    return table


def block_names(game):
    """Block names of the game's plan, per language, in plan order."""
    level = game.get("extra", {}).get("level", {})
    if set(level) <= {"zh-TW", "en"}:
        return [list(v) for v in level.values()]
    return [list(level)]


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    directory = argv[1] if len(argv) > 1 else os.path.join(root, "server", "catalogue")
    with open(os.path.join(directory, "games.json"), encoding="utf-8") as f:
        games = {g["index"]: g for g in json.load(f)}
    entries = []
    for index in sorted(EXAM_MODEL):
        judged, accuracy, level, ms = EXAM_MODEL[index]
        if not counts_levels(games[index]):
            level = 0
        curve = AGE_CURVES[games[index]["group_index"]]
        entry = {"index": index, "reference_ms": ms,
                 "bands": band_table(expected_score(judged, accuracy, level), curve)}
        if index == 22:
            blocks = {}
            for names in block_names(games[index]):
                for name, (b_judged, b_accuracy) in zip(names, BLOCK_MODEL):
                    blocks[name] = band_table(expected_score(b_judged, b_accuracy, level), curve)
            entry["blocks"] = blocks
        entries.append(entry)
    norms = {
        "age_bands": [{"key": k, "min": lo, "max": hi, "age": age} for k, lo, hi, age in AGE_BANDS],
        "reference_band": REFERENCE_BAND,
        "games": entries,
    }
    lines = ["{"]
    lines.append('  "age_bands": [')
    lines.append(",\n".join("    " + json.dumps(b, ensure_ascii=False) for b in norms["age_bands"]))
    lines.append("  ],")
    lines.append('  "reference_band": %s,' % json.dumps(REFERENCE_BAND))
    lines.append('  "games": [')
    game_lines = []
    for entry in entries:
        parts = ['    {"index": %d, "reference_ms": %d, "bands": {' % (entry["index"], entry["reference_ms"])]
        parts.append(",\n".join('      %s: %s' % (json.dumps(k), json.dumps(v))
                                for k, v in entry["bands"].items()))
        if "blocks" in entry:
            parts.append('    }, "blocks": {')
            block_parts = []
            for name, table in entry["blocks"].items():
                block_parts.append('      %s: {\n%s\n      }' % (
                    json.dumps(name, ensure_ascii=False),
                    ",\n".join('        %s: %s' % (json.dumps(k), json.dumps(v)) for k, v in table.items())))
            parts.append(",\n".join(block_parts))
        parts.append("    }}")
        game_lines.append("\n".join(parts))
    lines.append(",\n".join(game_lines))
    lines.append("  ]")
    lines.append("}")
    text = "\n".join(lines) + "\n"
    json.loads(text)  # the hand-made layout must still be valid JSON
    path = os.path.join(directory, "norms.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    print(path)


if __name__ == "__main__":
    main(sys.argv)

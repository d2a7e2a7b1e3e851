#!/usr/bin/env python3
"""Lists every Chinese word the app shows in English.

Two passes:
  texts    the English string table (assets/lang.xml) and localization files
           (assets/Localization/English/*.json) must hold no Chinese, and must have every key
           the Chinese ones have. Chinese literals in the app's code are listed as notes (they
           do not fail the check: most are fallbacks of lookups or one language's column of a
           table, and the screens pass shows whether any is shown), except the fallback of a
           localization lookup whose key the English files lack, which fails.
  screens  every screen the app opens is run headless in English (train-app --language English
           --dump-shown): the home screen, the launch screen, the introduction of every game and
           the run of every built game, each at a few moments. A shown text with Chinese in it, or
           a shown picture that has an English version ("<name>_en") beside it, is listed.

Exits 1 when anything is listed, 0 otherwise.

Usage: tools/check_english.py [--app build/bin/train-app] [--texts-only]
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"
GAME_COUNT = 26
# CJK ideographs and the punctuation of Chinese text (full-width signs such as ＋ and － are
# symbols, not words, and may appear in any language).
CHINESE = re.compile(r"[\u2e80-\u303f\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\ufe30-\ufe4f"
                     r"\uff01\uff08\uff09\uff0c\uff0e\uff1a\uff1b\uff1f\uff5e]")
# Localization lookups with a literal fallback: (key, fallback).
LOOKUP = re.compile(r'(?:GetStringByKey|Localized|InfoText|GetFromFile)\(\s*"([^"]+)"\s*,\s*"((?:[^"\\]|\\.)*)"')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# Texts that stay Chinese in English: the language menu names each language in its own script.
OWN_SCRIPT_KEYS = {"lang_1"}
# The games with Chinese content only (GameTraits.h: left out of the English lists) show their
# content in Chinese in every language; of their runs only the screens' fixed words are checked.
CHINESE_CONTENT = {
    20: re.compile(r"Canvas/Game_21/(Text_[12]|Panel_\d+/Button/Text)$"),
    21: re.compile(r"Canvas/Game_22/(Text_Desc|Button_[1-4]/Text|Panel/Button_\d+/Text)$"),
}
# How long each screen runs before its content is read (frames of 1/60 s).
SCREEN_FRAMES = {"Main": [30, 240], "Launch": [30], "GameIntro": [60], "Game": [90, 600, 1500]}


def chinese(text):
    return CHINESE.search(text) is not None


# [SECTION] texts

def string_table(problems):
    root = ElementTree.parse(ASSETS / "lang.xml").getroot()
    tables = {lang: {e.get("name"): e.text or "" for e in root.find(lang)} for lang in ("Chinese", "English")}
    for key, text in tables["English"].items():
        if chinese(text) and key not in OWN_SCRIPT_KEYS:
            problems.append(f"lang.xml: English '{key}' is Chinese: {text.strip()[:60]}")
    for key in tables["Chinese"].keys() - tables["English"].keys():
        problems.append(f"lang.xml: '{key}' has no English text")


def localization_files(problems):
    english = {}
    for path in sorted((ASSETS / "Localization" / "English").glob("*.json")):
        texts = json.loads(path.read_text(encoding="utf-8"))
        english.update(texts)
        for key, text in texts.items():
            if isinstance(text, str) and chinese(text):
                problems.append(f"Localization/English/{path.name}: '{key}' is Chinese: {text[:60]}")
    for path in sorted((ASSETS / "Localization" / "Chinese").glob("*.json")):
        for key in json.loads(path.read_text(encoding="utf-8")):
            if key not in english:
                problems.append(f"Localization/{path.name}: '{key}' has no English text")
    return english


def strip_comments(code):
    code = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), code, flags=re.S)
    return re.sub(r"//[^\n]*", "", code)


def bilingual_table(code, at):
    """Whether the statement around `at` also holds English words: a table of texts per language
    (the screens pass shows which of them appear)."""
    start, end = code.rfind(";", 0, at) + 1, code.find(";", at)
    statement = code[start:end if end >= 0 else len(code)]
    return any(re.search(r"[A-Za-z]{2}", text) and not chinese(text) for text in LITERAL.findall(statement))


def code_literals(english, problems, notes):
    for path in sorted((ROOT / "app").rglob("*.cpp")) + sorted((ROOT / "app").rglob("*.h")):
        code = strip_comments(path.read_text(encoding="utf-8"))
        fallbacks = set()
        for match in LOOKUP.finditer(code):
            fallbacks.add(match.start(2))
            if chinese(match.group(2)) and match.group(1) not in english:
                line = code.count("\n", 0, match.start()) + 1
                problems.append(f"{path.relative_to(ROOT)}:{line}: '{match.group(1)}' has no English text")
        for match in LITERAL.finditer(code):
            if match.start(1) in fallbacks or not chinese(match.group(1)) or bilingual_table(code, match.start()):
                continue
            line = code.count("\n", 0, match.start()) + 1
            notes.append(f"{path.relative_to(ROOT)}:{line}: Chinese text in the code: {match.group(1)[:60]}")


# [SECTION] screens

def built(index):
    return (ASSETS / "Scenes" / f"Game_{index + 1}.json").exists()


def screen_runs():
    """(label, arguments, content) of every screen run; `content` matches the paths of texts
    that are Chinese by design, or is None."""
    runs = []
    for frames in SCREEN_FRAMES["Main"]:
        runs.append((f"Main after {frames} frames", ["--scene", "Main", "--frames", str(frames)], None))
    for frames in SCREEN_FRAMES["Launch"]:
        runs.append((f"Launch after {frames} frames", ["--scene", "Launch", "--frames", str(frames)], None))
    for index in range(GAME_COUNT):
        for frames in SCREEN_FRAMES["GameIntro"]:
            runs.append((f"GameIntro of game {index + 1}",
                         ["--game", str(index), "--scene", "GameIntro", "--frames", str(frames)], None))
        if built(index):
            for frames in SCREEN_FRAMES["Game"]:
                runs.append((f"Game {index + 1} after {frames} frames", ["--game", str(index), "--frames", str(frames)],
                             CHINESE_CONTENT.get(index)))
    return runs


def english_picture(name):
    """Whether the sprite `name` ("Sprites/help/help_4_1") has an English version beside it."""
    if name.endswith("_en"):
        return False
    return any((ASSETS / f"{name}_en{ext}").exists() for ext in (".svg", ".png"))


def own_script_texts():
    root = ElementTree.parse(ASSETS / "lang.xml").getroot()
    return {e.text or "" for e in root.find("English") if e.get("name") in OWN_SCRIPT_KEYS}


def run_screen(app, label, arguments, content, own_script):
    with tempfile.TemporaryDirectory(prefix="check-english-") as data:
        shown = Path(data) / "shown.txt"
        command = [app, "--headless", "--data-dir", data, "--assets", str(ASSETS), "--language", "English",
                   "--dump-shown", str(shown), *arguments]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        try:
            done = subprocess.run(command, capture_output=True, timeout=120, env=env)
        except subprocess.TimeoutExpired:
            return [f"{label}: train-app did not finish"]
        if done.returncode != 0 or not shown.exists():
            return [f"{label}: train-app failed ({done.returncode}): {done.stderr.decode(errors='replace')[-200:]}"]
        problems = []
        for line in shown.read_text(encoding="utf-8").splitlines():
            kind, path, value = (line.split("\t", 2) + ["", ""])[:3]
            if kind == "text" and chinese(value) and value not in own_script and not (content and content.search(path)):
                problems.append(f"{label}: {path} shows Chinese: {value[:60]}")
            elif kind == "picture" and english_picture(value):
                problems.append(f"{label}: {path} shows {value}, not its English version")
        return problems


def screens(app, problems):
    runs = screen_runs()
    workers = max(1, min(4, (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        own_script = own_script_texts()
        for found in pool.map(lambda run: run_screen(app, *run, own_script), runs):
            problems.extend(found)
    return len(runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", default=str(ROOT / "build" / "bin" / "train-app"), help="the train-app to run")
    parser.add_argument("--texts-only", action="store_true", help="skip running the screens")
    args = parser.parse_args()

    problems, notes = [], []
    string_table(problems)
    english = localization_files(problems)
    code_literals(english, problems, notes)
    runs = 0
    if not args.texts_only:
        if not Path(args.app).exists():
            print(f"check_english: no {args.app}; build it or pass --app", file=sys.stderr)
            return 2
        runs = screens(args.app, problems)
    for note in notes:
        print(f"note: {note}")
    for problem in problems:
        print(problem)
    print(f"check_english: {len(problems)} Chinese text(s) or picture(s) in English"
          + (f" over {runs} screen runs" if runs else ""), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

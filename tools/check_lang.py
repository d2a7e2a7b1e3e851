#!/usr/bin/env python3
"""Checks the string table assets/lang.xml.

Reports, per language: entries without a name, duplicate names (the app's loader stops at the
first one), empty texts; across languages: keys present in one language only and keys whose
{n} placeholders differ. Exits 1 when anything is wrong, 0 otherwise.

Usage: tools/check_lang.py [path/to/lang.xml]
"""

import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

LANGUAGES = ("Chinese", "English")
PLACEHOLDER = re.compile(r"\{\d+\}")
DEFAULT_PATH = Path(__file__).resolve().parent.parent / "assets" / "lang.xml"


def read_language(element, language, problems):
    """Returns {key: text} of one language element, noting structural problems."""
    texts = {}
    for entry in element:
        name = entry.get("name")
        if not name:
            problems.append(f"{language}: <{entry.tag}> without a name attribute")
            continue
        if name in texts:
            problems.append(f"{language}: duplicate key '{name}'")
            continue
        text = entry.text or ""
        if not text.strip():
            problems.append(f"{language}: empty text for '{name}'")
        texts[name] = text
    return texts


def check(path):
    """Returns (problems, {language: {key: text}}) for the string table at path."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        return [f"cannot read {path}: {error}"], {}

    problems = []
    tables = {}
    for language in LANGUAGES:
        element = root.find(language)
        if element is None:
            problems.append(f"language '{language}' is missing")
            continue
        tables[language] = read_language(element, language, problems)

    if len(tables) == len(LANGUAGES):
        first, second = (tables[language] for language in LANGUAGES)
        for key in sorted(first.keys() - second.keys()):
            problems.append(f"'{key}' only in {LANGUAGES[0]}")
        for key in sorted(second.keys() - first.keys()):
            problems.append(f"'{key}' only in {LANGUAGES[1]}")
        for key in sorted(first.keys() & second.keys()):
            if set(PLACEHOLDER.findall(first[key])) != set(PLACEHOLDER.findall(second[key])):
                problems.append(f"'{key}': placeholders differ between languages")
    return problems, tables


def main(argv):
    path = Path(argv[1]) if len(argv) > 1 else DEFAULT_PATH
    problems, tables = check(path)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{path}: {len(problems)} problem(s)")
        return 1
    print(f"{path}: ok, {len(tables[LANGUAGES[0]])} keys in each of {', '.join(LANGUAGES)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

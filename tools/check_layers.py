#!/usr/bin/env python3
"""Fails on an #include that crosses a layer the wrong way.

Rules:
  - engine code includes nothing of app/ or server/;
  - server code includes nothing of engine/ or app/;
  - a mini-game (app/Scripts/Game/Game_*) and a manager (app/Scripts/Utils/*) include no screen
    (app/Scripts/*Panel*);
  - an engine module includes only itself and the modules it depends on, as declared by the
    engine_module(NAME DEPENDS ...) calls of engine/CMakeLists.txt (dependencies of
    dependencies count too, as they do for the build).

Usage: tools/check_layers.py [REPO_ROOT]. Prints one line per crossing; exit status 1 if any.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
MODULE_CALL = re.compile(r"engine_module\(\s*(\w+)((?:\s+\w+)*)\s*\)")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

# Crossings that exist today and are accepted until the code moves: (including file, included
# file), both relative to the repository root.
KNOWN_EXCEPTIONS = {
    # The back key is ignored while the loading screen shows, and a download that times out closes
    # the loading screen and shows the message box: Utils asks those screens directly.
    ("app/Scripts/Utils/Utils.cpp", "app/Scripts/LoadingPanel.h"),
    ("app/Scripts/Utils/UtilsDownloads.cpp", "app/Scripts/LoadingPanel.h"),
    ("app/Scripts/Utils/UtilsDownloads.cpp", "app/Scripts/MessagePanel.h"),
}


def declared_modules(root):
    """{module: set of modules it may include}, closed over dependencies."""
    text = (root / "engine" / "CMakeLists.txt").read_text()
    direct = {}
    for name, rest in MODULE_CALL.findall(text):
        direct[name] = set(rest.split()) - {"STATIC", "DEPENDS"}
    closed = {}

    def close(name, seen=()):
        if name in closed:
            return closed[name]
        if name in seen:
            raise SystemExit(f"check_layers: engine modules depend on each other in a cycle: {' -> '.join(seen + (name,))}")
        out = set()
        for dep in direct.get(name, ()):
            if dep not in direct:
                raise SystemExit(f"check_layers: module {name} depends on undeclared module {dep}")
            out |= {dep} | close(dep, seen + (name,))
        closed[name] = out
        return out

    for name in direct:
        close(name)
    return closed


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def resolve(root, including, name, search):
    """The file an include names: next to the including file, else in the first search folder
    that has it; None for headers outside the repository."""
    for folder in [including.parent] + [root / s for s in search]:
        candidate = folder / name
        if candidate.is_file():
            return candidate.resolve().relative_to(root)
    return None


def is_screen(rel):
    parts = rel.parts
    return len(parts) == 3 and parts[:2] == ("app", "Scripts") and "Panel" in rel.stem


def check(root):
    modules = declared_modules(root)
    problems = []
    # Where each tree's includes may be found, own folders first; the other trees come after, so
    # an include that would reach into them is seen.
    trees = {
        "engine": ["engine", "app", "server/src"],
        "server/src": ["server/src", "engine", "app"],
        "app": ["app", "engine", "server/src"],
    }
    for tree, search in trees.items():
        for src in sources(root / tree):
            rel_src = src.relative_to(root)
            for name in INCLUDE.findall(src.read_text(errors="replace")):
                target = resolve(root, src, name, search)
                if target is None:
                    continue
                reason = crossing(rel_src, target, modules)
                if reason and (str(rel_src), str(target)) not in KNOWN_EXCEPTIONS:
                    problems.append(f'{rel_src}: #include "{name}" ({target}): {reason}')
    return problems


def crossing(src, target, modules):
    src_top, target_top = src.parts[0], target.parts[0]
    if src_top == "engine":
        if target_top != "engine":
            return "the engine includes nothing of the app or the server"
        mod, dep = src.parts[1], target.parts[1]
        if len(src.parts) > 2 and len(target.parts) > 2 and mod != dep:
            if mod not in modules:
                return f"engine/{mod} is not declared with engine_module() in engine/CMakeLists.txt"
            if dep not in modules[mod]:
                return f"engine module {mod} does not depend on {dep}"
        return None
    if src_top == "server":
        if target_top != "server":
            return "the server includes nothing of the engine or the app"
        return None
    if src_top == "app" and target_top == "server":
        return "the app includes nothing of the server"
    if src_top == "app" and is_screen(target):
        if src.parts[:3] == ("app", "Scripts", "Game") and src.name.startswith("Game_"):
            return "a mini-game includes no screen"
        if src.parts[:3] == ("app", "Scripts", "Utils"):
            return "a manager in Scripts/Utils includes no screen"
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) cross a layer the wrong way", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

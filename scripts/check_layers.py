#!/usr/bin/env python3
"""Checks that every #include of the project goes in an allowed direction between layers.

  engine/                 includes nothing of app/ or backend/
  app/<subsystem>/        includes only its own subsystem and the ones below it in LAYERS
  app/*.cpp, app/tests/   the composition root: may include every subsystem
  tests/support/          includes nothing of app/ or backend/
  backend/                includes nothing of app/ (its tests/ may, to drive the real game client)

Usage: check_layers.py [ROOT]   Prints each offending line as FILE:LINE: ... and exits 1 when any is found.
"""
import os
import re
import sys

# From the bottom up: a subsystem may include the ones before it.
LAYERS = ["core", "protocol", "storage", "server", "content", "players", "robot", "viewer", "slots", "account"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def layer_of(relative):
    """The rule that applies to a file: ('engine'|'support'|'backend'|'free'|'root'|subsystem)."""
    parts = relative.split("/")
    if parts[0] == "engine":
        return "engine"
    if parts[0] == "tests" and len(parts) > 1 and parts[1] == "support":
        return "support"
    if parts[0] == "backend":
        return "free" if "tests" in parts[1:-1] else "backend"
    if parts[0] == "app":
        if len(parts) == 2 or parts[1] == "tests":
            return "root"
        if parts[1] in LAYERS:
            return parts[1]
        return "unknown-subsystem"
    return "free"


def target_of(include):
    """What an include names: ('app-root'|'app-sub', name) or ('backend'|'engine'|'other', None)."""
    parts = include.split("/")
    if parts[0] == "app":
        if len(parts) == 2:
            return "app-root", None
        return "app-sub", parts[1]
    if parts[0] in ("backend", "engine"):
        return parts[0], None
    return "other", None


def check_line(layer, include):
    """Why this include is not allowed from this layer, or None."""
    kind, name = target_of(include)
    if layer == "free" or layer == "root":
        return None
    if layer == "unknown-subsystem":
        return "app/ folder not in the list of layers (add it to LAYERS in scripts/check_layers.py)"
    if layer in ("engine", "support"):
        if kind in ("app-root", "app-sub", "backend"):
            return f"{layer} may not include the game or the server"
        return None
    if layer == "backend":
        if kind in ("app-root", "app-sub"):
            return "the server may not include the game (only its tests may)"
        return None
    # A subsystem of the game.
    if kind == "backend":
        return f"app/{layer} may not include the server"
    if kind == "app-root":
        return f"app/{layer} may not include the composition root"
    if kind == "app-sub":
        if name not in LAYERS:
            return f"unknown layer app/{name}"
        if LAYERS.index(name) > LAYERS.index(layer):
            below = ", ".join(LAYERS[: LAYERS.index(layer)]) or "nothing"
            return f"app/{layer} may not include app/{name}, a layer above it (it may include: {below})"
    return None


def check(root):
    problems = []
    for top in ("engine", "app", "backend", "tests", "bench", "tools"):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            for file in sorted(files):
                if not file.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, file)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                layer = layer_of(relative)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for number, text in enumerate(handle, 1):
                        match = INCLUDE.match(text)
                        if not match:
                            continue
                        why = check_line(layer, match.group(1))
                        if why:
                            problems.append(f"{relative}:{number}: {text.strip()}: {why}")
    return problems


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)
    for line in problems:
        print(line)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the allowed direction", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

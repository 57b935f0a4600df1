#!/usr/bin/env python3
"""Checks that every #include of the project, and every link between the game's libraries, goes in an
allowed direction between layers.

  engine/<folder>/        includes nothing of app/ or backend/, and only its own folder and the folders
                          below it in ENGINE_LAYERS (less the exceptions of ENGINE_EXCEPTIONS)
  engine/**/tests/        the engine's tests: any folder of the engine
  app/<subsystem>/        includes only its own subsystem and the ones below it in LAYERS, and only those
                          its library links (tavol_add_subsystem's DEPENDS in app/CMakeLists.txt)
  app/*.cpp, app/tests/   the composition root: may include every subsystem
  tests/support/          includes nothing of app/ or backend/
  backend/                includes nothing of app/ (its tests/ may, to drive the real game client)

Every form of include is resolved to the file it names: quoted ones first beside the including file, then
(like angled ones) from the project root, the one include root of the build. An include whose name comes
from a macro cannot be followed and is refused. The CMake lists of app/ are checked too: each subsystem's
library links only libraries of the layers below it, and tavol_engine none of the game's.

Usage: check_layers.py [ROOT]   Prints each offending line as FILE:LINE: ... and exits 1 when any is found.
"""
import os
import re
import sys

# From the bottom up: a subsystem may include the ones before it.
LAYERS = ["core", "protocol", "storage", "server", "content", "players", "robot", "viewer", "slots", "account"]

# The engine's folders from the bottom up: a folder may include the ones before it.
ENGINE_LAYERS = ["core", "platform", "net", "audio", "tween", "render", "input", "widgets", "assets", "app"]

# The includes of the engine against that order that are known and accepted for now: (including file,
# included file or folder ending in "/") and why. An exception that no longer matches any include is
# reported, so the table only shrinks.
ENGINE_EXCEPTIONS = [
    ("engine/core/World.h", "engine/platform/",
     "the World owns the run's settings and device services by value"),
    ("engine/core/World.h", "engine/tween/TweenManager.h",
     "the World owns the tween manager, which its step advances"),
    ("engine/tween/TweenManager.cpp", "engine/widgets/",
     "the fade, colour and fill tweens of widgets are members of TweenManager"),
    ("engine/render/UiRenderer.cpp", "engine/widgets/",
     "the renderer draws the widget tree (images, texts, scroll views' clipping)"),
    ("engine/render/UiRenderer.cpp", "engine/input/Raycasting.h",
     "the renderer draws the roots in the draw order that hit-testing defines"),
    ("engine/input/Raycasting.cpp", "engine/widgets/",
     "hit-testing and text editing walk the widgets (graphics, groups, scroll views, text fields)"),
    ("engine/input/BackAction.cpp", "engine/widgets/Button.h",
     "the back key presses the screen's back button"),
]

# The folders below the root whose files name each other from the root.
PROJECT_TOPS = ("app", "engine", "backend", "tests", "bench", "tools")
SCANNED_TOPS = ("engine", "app", "backend", "tests", "bench", "tools")

INCLUDE = re.compile(r'^\s*#\s*include\b\s*(.*)$')
SPELLED = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)')
SOURCE_ENDINGS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".inc", ".c", ".cc", ".cpp", ".cxx")


def layer_of(relative):
    """The rule that applies to a file: ('engine:<folder>'|'engine'|'support'|'backend'|'free'|'root'|
    subsystem|'unknown-subsystem'|'unknown-engine')."""
    parts = relative.split("/")
    if parts[0] == "engine":
        if len(parts) == 2 or "tests" in parts[1:-1]:
            return "engine"
        if parts[1] in ENGINE_LAYERS:
            return "engine:" + parts[1]
        return "unknown-engine"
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
    """What a resolved include names: ('app-root'|'app-sub'|'engine', name) or ('backend'|'other', None)."""
    parts = include.split("/")
    if parts[0] == "app":
        if len(parts) == 2:
            return "app-root", None
        return "app-sub", parts[1]
    if parts[0] == "engine":
        return "engine", parts[1] if len(parts) > 2 else None
    if parts[0] == "backend":
        return "backend", None
    return "other", None


def resolve(root, relative, spelled, angled):
    """The project file (relative to the root) an include names, or None for a file outside the project.

    A quoted include is looked for beside the including file first, then from the root; an angled one from
    the root. A name that starts with ./ or ../ stays relative to the including file even when the file is
    missing, and a name that starts with a folder of the project is taken from the root, so an include of a
    file that does not exist (yet) is still checked."""
    def inside(path):
        return path != ".." and not path.startswith("../") and not os.path.isabs(path)

    if not angled:
        beside = os.path.normpath(os.path.join(os.path.dirname(relative), spelled)).replace(os.sep, "/")
        if inside(beside) and os.path.isfile(os.path.join(root, beside)):
            return beside
        if spelled.startswith(("./", "../")):
            return beside if inside(beside) else None
    from_root = os.path.normpath(spelled).replace(os.sep, "/")
    if not inside(from_root):
        return None
    if os.path.isfile(os.path.join(root, from_root)) or from_root.split("/")[0] in PROJECT_TOPS:
        return from_root
    return None


def engine_exception(relative, include):
    for index, (source, target, _why) in enumerate(ENGINE_EXCEPTIONS):
        if source == relative and (include == target or (target.endswith("/") and include.startswith(target))):
            return index
    return None


def check_line(layer, include, relative=None, used_exceptions=None):
    """Why this (resolved) include is not allowed from this layer, or None."""
    kind, name = target_of(include)
    if layer == "free" or layer == "root":
        return None
    if layer == "unknown-subsystem":
        return "app/ folder not in the list of layers (add it to LAYERS in scripts/check_layers.py)"
    if layer == "unknown-engine":
        return "engine/ folder not in the engine's order (add it to ENGINE_LAYERS in scripts/check_layers.py)"
    if layer.startswith("engine") or layer == "support":
        where = "engine" if layer.startswith("engine") else layer
        if kind in ("app-root", "app-sub", "backend"):
            return f"{where} may not include the game or the server"
        if layer.startswith("engine:") and kind == "engine" and name is not None:
            folder = layer.split(":", 1)[1]
            if name not in ENGINE_LAYERS:
                return f"unknown engine folder engine/{name}"
            if ENGINE_LAYERS.index(name) > ENGINE_LAYERS.index(folder):
                exception = engine_exception(relative, include) if relative else None
                if exception is not None:
                    if used_exceptions is not None:
                        used_exceptions.add(exception)
                    return None
                below = ", ".join(ENGINE_LAYERS[: ENGINE_LAYERS.index(folder)]) or "nothing"
                return (f"engine/{folder} may not include engine/{name}, a folder above it (it may include: "
                        f"{below}; known exceptions are in ENGINE_EXCEPTIONS)")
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


def strip_comments(text):
    """The text with its comments blanked (line breaks kept), so a commented-out include is not read."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == "/" and i + 1 < n and text[i + 1] == "/":
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            # A raw string literal R"delim(...)delim": copied whole, across lines.
            opening = text.find("(", i + 2)
            delimiter = text[i + 2:opening] if opening >= 0 else ""
            end = text.find(")" + delimiter + '"', opening) if opening >= 0 else -1
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(text[i:end])
            i = end
        elif c in "\"'":
            # A string or character literal: copied whole, so "//" or "/*" inside it is no comment.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def includes_of(path):
    """(line number, line as written, spelled name or None for a macro, angled) for each include."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        raw = handle.read()
    written = raw.split("\n")
    found = []
    for number, text in enumerate(strip_comments(raw).split("\n"), 1):
        match = INCLUDE.match(text)
        if not match:
            continue
        spelled = SPELLED.match(match.group(1).strip())
        line = written[number - 1].strip()
        if not spelled:
            found.append((number, line, None, False))
        elif spelled.group(1) is not None:
            found.append((number, line, spelled.group(1), False))
        else:
            found.append((number, line, spelled.group(2), True))
    return found


def source_files(root):
    for top in SCANNED_TOPS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            for file in sorted(files):
                if file.endswith(SOURCE_ENDINGS):
                    path = os.path.join(folder, file)
                    yield path, os.path.relpath(path, root).replace(os.sep, "/")


# --- The CMake lists of the game ---------------------------------------------------------------------

CMAKE_CALL = re.compile(r"\b(tavol_add_subsystem|target_link_libraries)\s*\(([^()]*)\)", re.S)


def cmake_calls(path):
    """(line, command, arguments) of each subsystem declaration and link list in a CMake file."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), handle.read())
    for match in CMAKE_CALL.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1), match.group(2).split()


def cmake_links(root):
    """The game's link graph as app/CMakeLists.txt declares it, and the problems of its lists.

    Returns (links, problems): links maps each declared subsystem to the subsystems its library links
    directly; None when there is no app/CMakeLists.txt to read."""
    problems = []
    app_cmake = os.path.join(root, "app", "CMakeLists.txt")
    if not os.path.isfile(app_cmake):
        return None, problems
    links = {}
    declared_at = {}
    for number, command, args in cmake_calls(app_cmake):
        where = f"app/CMakeLists.txt:{number}: {command}({' '.join(args)})"
        if command == "tavol_add_subsystem":
            if not args or args[0].startswith("$"):
                continue
            name = args[0]
            if name not in LAYERS:
                problems.append(f"{where}: subsystem {name} not in the list of layers (LAYERS in "
                                f"scripts/check_layers.py)")
                continue
            declared_at[name] = number
            depends, mode = [], None
            for arg in args[1:]:
                if arg in ("DEPENDS", "LIBS"):
                    mode = arg
                elif mode == "DEPENDS":
                    depends.append(arg)
            links[name] = set()
            for dep in depends:
                why = link_problem(name, dep)
                if why:
                    problems.append(f"{where}: {why}")
                elif dep in LAYERS:
                    links[name].add(dep)
        else:
            if not args or not args[0].startswith("tavol_"):
                continue
            name = args[0][len("tavol_"):]
            if name not in LAYERS:
                continue
            for arg in args[1:]:
                if arg.startswith("tavol_") and arg[len("tavol_"):] in LAYERS + ["app"]:
                    dep = arg[len("tavol_"):]
                    why = link_problem(name, dep)
                    if why:
                        problems.append(f"{where}: {why}")
                    else:
                        links.setdefault(name, set()).add(dep)
    for name in LAYERS:
        if name not in declared_at:
            problems.append(f"app/CMakeLists.txt: subsystem {name} of LAYERS has no tavol_add_subsystem({name} ...)")
    return links, problems


def link_problem(name, dep):
    if dep == "app":
        return f"tavol_{name} may not link tavol_app, the composition root"
    if dep not in LAYERS:
        return f"tavol_{name} links unknown subsystem {dep} (not in LAYERS of scripts/check_layers.py)"
    if LAYERS.index(dep) >= LAYERS.index(name):
        below = ", ".join(LAYERS[: LAYERS.index(name)]) or "nothing"
        return f"tavol_{name} may not link tavol_{dep}, a layer not below it (it may link: {below})"
    return None


def engine_link_problems(root):
    problems = []
    path = os.path.join(root, "engine", "CMakeLists.txt")
    if not os.path.isfile(path):
        return problems
    game = {"tavol_" + name for name in LAYERS + ["app"]}
    for number, command, args in cmake_calls(path):
        if command == "target_link_libraries" and args and args[0] == "tavol_engine":
            for arg in args[1:]:
                if arg in game:
                    problems.append(f"engine/CMakeLists.txt:{number}: target_link_libraries(tavol_engine ...): "
                                    f"the engine may not link {arg}, a library of the game")
    return problems


def reachable(links, name):
    seen, todo = {name}, [name]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


# --- The check ---------------------------------------------------------------------------------------

def check(root):
    problems = []
    links, cmake_problems = cmake_links(root)
    used_exceptions = set()
    for path, relative in source_files(root):
        layer = layer_of(relative)
        for number, line, spelled, angled in includes_of(path):
            where = f"{relative}:{number}: {line}"
            if spelled is None:
                problems.append(f"{where}: an include built from a macro cannot be checked; name the file")
                continue
            include = resolve(root, relative, spelled, angled)
            if include is None:
                continue
            why = check_line(layer, include, relative, used_exceptions)
            if not why and links is not None and layer in links:
                kind, name = target_of(include)
                if kind == "app-sub" and name in LAYERS and name not in reachable(links, layer):
                    why = (f"app/{layer} includes app/{name}, but tavol_{layer} does not link tavol_{name} "
                           f"(add it to DEPENDS of tavol_add_subsystem({layer} ...) in app/CMakeLists.txt)")
            if why:
                shown = "" if include == spelled else f" (that is {include})"
                problems.append(f"{where}{shown}: {why}")
    problems.extend(cmake_problems)
    problems.extend(engine_link_problems(root))
    if os.path.isdir(os.path.join(root, "engine")):
        for index, (source, target, _why) in enumerate(ENGINE_EXCEPTIONS):
            if index not in used_exceptions and os.path.isfile(os.path.join(root, source)):
                problems.append(f"scripts/check_layers.py: ENGINE_EXCEPTIONS: {source} no longer includes {target}"
                                f" against the order; remove the exception")
    return problems


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)
    for line in problems:
        print(line)
    if problems:
        print(f"check_layers: {len(problems)} include(s) or link(s) against the allowed direction", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

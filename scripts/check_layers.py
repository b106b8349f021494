#!/usr/bin/env python3
"""Checks that every source folder includes only the folders below it.

    app > gui > cloud > protocol > fpga, scaler, input > drivers > core > platform

app/ is the program's start-up and wiring: it builds every layer and sets the
hooks through which lower layers call up into higher ones.

The cloud and wireless links (cloud/) are links like the protocol's own and
use the protocol's frames and sockets; the protocol reaches them only through
hooks the start-up sets.

The simulated board (sim/) sits beside the platform's back ends: it includes
only platform/. Only the start-up's host-only code includes it, and the host's
touch driver (gui/host): files the host build alone compiles, and lines the
board build leaves out (inside "#ifndef K48_BOARD"). Tests include anything.

Both forms of include count: "core/global.h" and <core/global.h> (the project
root is on the include path). A declaration of a class of a higher folder
("class MainWindow;" in core/) is an upward arrow too, without an include:
the classes are those the folders' headers define.

Usage: check_layers.py [source root]   (default: the folder above scripts/)
Prints one line per upward include or declaration, naming the file, the line
and what it reaches, and exits 1 when it found one.
"""
import os
import re
import sys

# Folder -> the other folders its files may include.
ALLOWED = {
    "app":       {"gui", "protocol", "fpga", "scaler", "input", "cloud", "drivers", "core", "platform", "resources"},
    "gui":       {"protocol", "fpga", "scaler", "input", "cloud", "drivers", "core", "platform", "resources"},
    "cloud":     {"protocol", "fpga", "scaler", "input", "drivers", "core", "platform"},
    "protocol":  {"fpga", "scaler", "input", "drivers", "core", "platform"},
    "fpga":      {"drivers", "core", "platform"},
    "scaler":    {"drivers", "core", "platform"},
    "input":     {"drivers", "core", "platform"},
    "drivers":   {"core", "platform"},
    "core":      {"platform"},
    "platform":  set(),
    "sim":       {"platform"},
    "resources": set(),
}

# The platform's back ends: besides their own files, only these folders may
# include them (the engines reach the platform through its seams alone).
BACK_ENDS = {
    "platform/host": {"sim"},
    "platform/board": set(),
    "gui/host": set(),
}

# What only the host build has: the simulated board, the host's touch driver
# and the start-up's files that install them. Only host-only code includes
# them: the files below, and lines inside "#ifndef K48_BOARD" of app/.
HOST_ONLY_FOLDERS = ("sim/", "gui/host/")
HOST_ONLY_FILES = {"app/simulated_board.h", "app/simulated_board.cpp"}

# Upward includes that are known and on their way out, as "file: include".
# None today: keep it empty.
KNOWN = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# A class defined in a header (at the top of a namespace), and a declaration
# of a class without its definition.
DEFINITION = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::(?!:)|\{|$)")
DECLARATION = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;")
HEADERS = (".h", ".hpp")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def folder_of(path):
    return path.split("/", 1)[0]


def find_by_name(root, name, cache):
    """The top folder holding a plain `name` (an include without a folder)."""
    if name not in cache:
        found = None
        for top in sorted(ALLOWED):
            for dirpath, _, files in os.walk(os.path.join(root, top)):
                if os.path.basename(name) in files and os.path.isfile(os.path.join(dirpath, name)):
                    found = top
                    break
            if found:
                break
        cache[name] = found
    return cache[name]


def target_of(root, source, include, angled, cache):
    """The project path an include reaches ("" when it is not the project's).
    An include in <> is searched on the include path alone: the project root
    (a project folder's file) or the system's."""
    if angled:
        if folder_of(include) in ALLOWED and os.path.isfile(os.path.join(root, include)):
            return os.path.normpath(include)
        return ""
    local = os.path.normpath(os.path.join(os.path.dirname(source), include))
    if os.path.isfile(os.path.join(root, local)):
        return local
    if folder_of(include) in ALLOWED and os.path.isfile(os.path.join(root, include)):
        return include
    top = find_by_name(root, include, cache)
    return top + "/" + include if top else ""


def back_end_of(path):
    for back_end in BACK_ENDS:
        if path.startswith(back_end + "/"):
            return back_end
    return None


def host_unit(path):
    """The host-only part `path` belongs to (None when it is in both builds)."""
    for folder in HOST_ONLY_FOLDERS:
        if path.startswith(folder):
            return folder
    return "app/" if path in HOST_ONLY_FILES else None


# The conditionals that tell the builds apart: the branch the host build
# compiles and the board build leaves out is host-only.
CONDITION = re.compile(r"^\s*#\s*(ifndef|ifdef|if|elif|else|endif)\b\s*(\S*)")
HOST_BRANCH = {  # (directive, condition) -> (first branch host-only, #else branch host-only)
    ("ifndef", "K48_BOARD"): (True, False),
    ("ifdef", "K48_BOARD"): (False, True),
    ("ifdef", "K48_HOST"): (True, False),
    ("if", "!defined(K48_BOARD)"): (True, False),
    ("if", "defined(K48_BOARD)"): (False, True),
    ("if", "K48_BOARD"): (False, True),
}


class HostRegions:
    """Follows the conditionals of one file: host() is true inside a branch
    only the host build compiles."""

    def __init__(self):
        self.stack = []  # per open conditional: [in a host-only branch, #else host-only]

    def feed(self, line):
        m = CONDITION.match(line)
        if not m:
            return
        word, condition = m.group(1), m.group(2)
        if word in ("ifndef", "ifdef", "if"):
            self.stack.append(list(HOST_BRANCH.get((word, condition), (False, False))))
        elif word == "elif" and self.stack:
            self.stack[-1] = [False, False]
        elif word == "else" and self.stack:
            self.stack[-1][0] = self.stack[-1][1]
        elif word == "endif" and self.stack:
            self.stack.pop()

    def host(self):
        return any(branch[0] for branch in self.stack)


def why_not(source, folder, target, in_host_region):
    """Why `source` may not include `target` ("" when it may)."""
    unit = host_unit(target)
    if unit and unit != host_unit(source) and folder == "app":
        if host_unit(source) or in_host_region:
            return ""
        return ("%s is host-only: in app/ only the host-only files and lines inside #ifndef K48_BOARD include it"
                % target)
    to = folder_of(target)
    if to != folder and to not in ALLOWED[folder]:
        below = ", ".join(f + "/" for f in sorted(ALLOWED[folder])) or "nothing else"
        return "%s/ may include %s" % (folder, below)
    back_end = back_end_of(target)
    if back_end and back_end_of(source) != back_end and folder not in BACK_ENDS[back_end]:
        who = ", ".join(f + "/" for f in sorted(BACK_ENDS[back_end])) or "no other folder"
        return "%s/ is a back end: only %s reach it" % (back_end, who)
    return ""


def read_lines(root, source):
    with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def class_homes(root, sources):
    """Class name -> the headers that define it."""
    homes = {}
    for source in sources:
        if source.endswith(HEADERS):
            for line in read_lines(root, source):
                m = DEFINITION.match(line)
                if m:
                    homes.setdefault(m.group(1), []).append(source)
    return homes


def check_declaration(source, folder, name, homes, in_host_region):
    """Why `source` may not declare class `name` ("" when it may): every
    header defining a class of that name is out of its reach."""
    reasons = []
    for home in homes.get(name, []):
        why = why_not(source, folder, home, in_host_region)
        if not why:
            return ""
        reasons.append("%s; %s" % (home, why))
    return reasons[0] if reasons else ""


def check_file(root, source, homes, cache):
    problems = []
    folder = folder_of(source)
    regions = HostRegions()
    for number, line in enumerate(read_lines(root, source), 1):
        regions.feed(line)
        declared = DECLARATION.match(line)
        if declared:
            why = check_declaration(source, folder, declared.group(1), homes, regions.host())
            if why:
                problems.append("%s:%d: declares class %s (%s)" % (source, number, declared.group(1), why))
            continue
        m = INCLUDE.match(line)
        if not m:
            continue
        angled = m.group(1) is None
        include = m.group(2) if angled else m.group(1)
        shown = ("<%s>" if angled else '"%s"') % include
        target = target_of(root, source, include, angled, cache)
        if not target:
            continue
        if "%s: %s" % (source, include) in KNOWN:
            continue
        why = why_not(source, folder, target, regions.host())
        if why:
            problems.append("%s:%d: includes %s (%s)" % (source, number, shown, why))
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    cache = {}
    sources = []
    for top in sorted(ALLOWED):
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            sources += [os.path.relpath(os.path.join(dirpath, name), root)
                        for name in sorted(files) if name.endswith(SOURCES)]
    homes = class_homes(root, sources)
    problems = []
    for source in sources:
        problems += check_file(root, source, homes, cache)
    for p in problems:
        print("layer check: " + p)
    if problems:
        print("layer check: %d upward include(s) or declaration(s); the folders and their allowed arrows are in %s"
              % (len(problems), os.path.relpath(__file__, root)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that every source folder includes only the folders below it.

    gui > cloud > protocol > fpga, scaler, input > drivers > core > platform

The cloud and wireless links (cloud/) are links like the protocol's own and
use the protocol's frames and sockets; the protocol reaches them only through
hooks the start-up sets.

The simulated board (sim/) sits beside the platform's back ends: it includes
only platform/, and only the start-up includes it. Tests include anything.

Usage: check_layers.py [source root]   (default: the folder above scripts/)
Prints one line per upward include, naming the file, the line and the include,
and exits 1 when it found one.
"""
import os
import re
import sys

# Folder -> the other folders its files may include.
ALLOWED = {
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
}

# The start-up builds every layer and installs the simulated board: it may
# include any folder.
STARTUP = {"core/main.cpp"}

# Upward includes that are known and on their way out, as "file: include".
# None today: keep it empty.
KNOWN = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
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


def target_of(root, source, include, cache):
    """The project path an include reaches ("" when it is not the project's)."""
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


def check_file(root, source, cache):
    problems = []
    folder = folder_of(source)
    with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            include = m.group(1)
            target = target_of(root, source, include, cache)
            if not target:
                continue
            to = folder_of(target)
            if source in STARTUP:
                continue
            if "%s: %s" % (source, include) in KNOWN:
                continue
            back_end = back_end_of(target)
            if to != folder and to not in ALLOWED[folder]:
                below = ", ".join(f + "/" for f in sorted(ALLOWED[folder])) or "nothing else"
                why = "%s/ may include %s" % (folder, below)
            elif back_end and back_end_of(source) != back_end and folder not in BACK_ENDS[back_end]:
                who = ", ".join(f + "/" for f in sorted(BACK_ENDS[back_end])) or "nothing else"
                why = "%s/ is a back end: only %s reach it" % (back_end, who)
            else:
                continue
            problems.append("%s:%d: includes \"%s\" (%s)" % (source, number, include, why))
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    cache = {}
    problems = []
    for top in sorted(ALLOWED):
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCES):
                    source = os.path.relpath(os.path.join(dirpath, name), root)
                    problems += check_file(root, source, cache)
    for p in problems:
        print("layer check: " + p)
    if problems:
        print("layer check: %d upward include(s); the folders and their allowed arrows are in %s"
              % (len(problems), os.path.relpath(__file__, root)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

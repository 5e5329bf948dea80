#!/usr/bin/env python3
"""Fails when a library of src/ links one it takes no symbol from, or takes one it does not reach.

Reads the layer table of cmake/layers.cmake ("folder:link link ...") and the built archives
(liblumenar_<folder>.a). A library takes a symbol from another when one of its objects leaves the
symbol undefined and the other's archive defines it strongly. Each link of the table must give at
least one such symbol (a link nothing uses only widens what the library may include and reach), and
every symbol taken from the project's libraries must come from one the library reaches through its
links.

    check_links.py --layers <layers.cmake> [--nm <nm>] [--expect <file>] <liblumenar_x.a>...
A file named liblumenar_<x>.a.nm is read as nm's listing of that library (the planted fixture);
with --expect the failures must be the file's lines.
"""
import os
import re
import subprocess
import sys

from check_support import report


def read_layers(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"set\(LUMENAR_LAYERS(.*?)\)", text, re.S)
    links = {}
    for entry in re.findall(r'"([a-z0-9_]+):([a-z0-9_ ]*)"', block.group(1) if block else ""):
        links[entry[0]] = entry[1].split()
    return links


def reach(links, folder):
    seen, todo = [], list(links.get(folder, []))
    while todo:
        nxt = todo.pop(0)
        if nxt not in seen:
            seen.append(nxt)
            todo.extend(links.get(nxt, []))
    return seen


def demangle(symbols):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True)
        return out.stdout.split("\n")[:len(symbols)] if out.returncode == 0 else symbols
    except OSError:
        return symbols


def main(argv):
    args = argv[1:]
    layers, nm, expect = None, "nm", None
    archives = []
    while args:
        a = args.pop(0)
        if a == "--layers":
            layers = args.pop(0)
        elif a == "--nm":
            nm = args.pop(0)
        elif a == "--expect":
            expect = args.pop(0)
        else:
            archives.append(a)
    if not layers or not archives:
        print(__doc__)
        return 2
    links = read_layers(layers)
    defined, undefined = {}, {}
    for path in archives:
        m = re.match(r"liblumenar_([a-z0-9_]+)\.a(\.nm)?$", os.path.basename(path))
        if not m:
            print(f"{path} is not a library of src/")
            return 2
        folder = m.group(1)
        if m.group(2):
            with open(path, encoding="utf-8") as f:
                listing = f.read()
        else:
            out = subprocess.run([nm, "-g", path], capture_output=True, text=True)
            if out.returncode != 0:
                print(f"{nm} failed on {path}: {out.stderr}")
                return 2
            listing = out.stdout
        own_defined, wanted = set(), set()
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in "TDBRGS":
                own_defined.add(parts[2])
                defined.setdefault(parts[2], folder)
            elif len(parts) == 2 and parts[0] == "U":
                wanted.add(parts[1])
        undefined[folder] = wanted - own_defined

    failures = []
    for folder in sorted(undefined):
        if folder not in links:
            failures.append(f"src/{folder} has no place in the layer table")
            continue
        taken = {}
        for symbol in undefined[folder]:
            source = defined.get(symbol)
            if source is not None and source != folder:
                taken.setdefault(source, []).append(symbol)
        for link in links[folder]:
            if link in undefined and link not in taken:
                failures.append(f"src/{folder} links {link} but takes no symbol from it: take {link} out of its links")
        reached = reach(links, folder)
        for source, symbols in sorted(taken.items()):
            if source not in reached:
                shown = ", ".join(demangle(sorted(symbols)[:3])) + (", ..." if len(symbols) > 3 else "")
                failures.append(f"src/{folder} takes {shown} from {source}, which its links do not reach")
    if expect is not None or failures:
        return report(failures, expect, "Links not as used (cmake/layers.cmake):")
    print(f"each of the {len(undefined)} libraries links only libraries it takes symbols from, and takes none "
          f"it does not reach")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails when a library writes a global that another library's header declares.

A global is a variable a header of src/<lib>/ declares `extern` (not const, not a reference): it
belongs to <lib>, and only <lib>'s files write it, its headers' inline functions included. Everyone
else calls a function of <lib> that makes the whole change (a setter, or a push that answers what
the pop puts back). Counted as a write, on the global or on any field or cell of it (`g_X.a.b[i]`):
  - an assignment or compound assignment (`=`, `+=`, `|=`, `<<=`, ...),
  - `++` or `--` before or after it,
  - a non-const reference or pointer bound to it (`T& r = g_X.a;`, `T* p = &g_X;`),
  - its address handed to a call, unless every declaration of the callee takes that argument as a
    pointer to const.
Writing through a pointer global (`g_P->a = 1`, `*g_P = 1`, `g_P[i] = 1`) writes the object it points
to, not the global, and is not counted; neither are member calls (`g_X.clear()`) nor a reference
parameter bound to it, which the check cannot type.

Tables of function pointers (a header struct with function-pointer members, see
cmake/check_tables.sh) are filled by the library above that plugs into them: the filler, the one
library other than the declaring one that writes the table's slots, owns the table too and may write
it (cmake/check_tables.sh holds that the slots are written from one library only). Any third library
writing the table, even putting it back whole, fails.

    check_global_writes.py <src folder>
    check_global_writes.py --expect <file> <src folder>   (the failures must be the file's lines)
"""
import os
import re
import sys

from check_support import library, line_of, report, strip

# Writes still to be moved behind the owner's functions, as "<file> -> <global>". An entry that is
# no longer needed fails too, so the list only shrinks.
PENDING: set[str] = set()

ASSIGN = r"(?:<<=|>>=|[-+*/%&|^]=|=(?!=))"


def balanced(text, i, open_c, close_c):
    """Index just past the bracket group opening at text[i]."""
    depth = 0
    n = len(text)
    while i < n:
        if text[i] == open_c:
            depth += 1
        elif text[i] == close_c:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return n


def access_end(text, i):
    """Past the field and cell accesses that follow a name (`.a`, `[i]`, `->` stops)."""
    n = len(text)
    while True:
        j = i
        while j < n and text[j] in " \t\n":
            j += 1
        if j < n and text[j] == "." and not text.startswith("...", j):
            m = re.match(r"\.\s*(\w+)", text[j:])
            if not m:
                return i
            i = j + m.end()
        elif j < n and text[j] == "[":
            i = balanced(text, j, "[", "]")
        else:
            return i


def split_arguments(text):
    """A list's items, split at the commas outside brackets."""
    items, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            items.append(text[start:i].strip())
            start = i + 1
    items.append(text[start:].strip())
    return items


def read_only_argument(text, pos, params):
    """Whether the address at pos is an argument every declaration of the callee takes as const."""
    depth, i, commas = 0, pos - 1, 0
    while i >= 0:
        c = text[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            commas += 1
        elif c in ";{}":
            return False
        i -= 1
    if i < 0 or text[i] != "(":
        return False
    m = re.search(r"(\w+)\s*$", text[:i])
    if not m or m.group(1) not in params:
        return False
    for args in params[m.group(1)]:
        if commas >= len(args) or not re.search(r"\bconst\b[^*]*\*", args[commas]):
            return False
    return True


def main(argv):
    expect = None
    if len(argv) >= 3 and argv[1] == "--expect":
        expect, argv = argv[2], [argv[0]] + argv[3:]
    if len(argv) != 2:
        print(__doc__)
        return 2
    src = argv[1]
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    files[rel] = strip(f.read())

    # Table structs: a header struct with a function-pointer member.
    tables = set()
    struct = re.compile(r"^struct\s+(\w+)\s*(?::[^{]*)?\{(.*?)^\};", re.M | re.S)
    for rel, text in files.items():
        if rel.endswith(".h"):
            for m in struct.finditer(text):
                if re.search(r"\(\s*\*\s*\w+\s*\)\s*\(", m.group(2)):
                    tables.add(m.group(1))

    # The globals, by the library of the header that declares them.
    declared = re.compile(r"^[ \t]*extern\s+(?!\"C\")((?:[\w:<>,]+\s*?[\s*]+)+?)(\w+)\s*(?:\[[^\]]*\]\s*)*;", re.M)
    owner, type_of, pointers = {}, {}, set()
    for rel, text in files.items():
        if not rel.endswith(".h"):
            continue
        for m in declared.finditer(text):
            kind, name = m.group(1), m.group(2)
            if re.search(r"\bconst\b", kind) and "*" not in kind:
                continue
            if re.search(r"\bconst\s*$", kind.strip()) or re.search(r"\*\s*const\b", kind):
                continue
            if "&" in kind or "(" in kind:
                continue
            owner.setdefault(name, library(rel))
            type_of[name] = re.sub(r"[\s*]+", " ", kind).strip().split(" ")[-1]
            if "*" in kind:
                pointers.add(name)

    # Who fills each table: the library that writes its slots (`g_T.slot = fn`) other than its own.
    filler = {}
    for rel, text in files.items():
        for name, lib in owner.items():
            if type_of[name] not in tables or library(rel) == lib:
                continue
            if re.search(r"\b" + name + r"\s*\.\s*\w+\s*=(?!=)", text):
                filler.setdefault(name, set()).add(library(rel))

    # Parameter lists of the functions the headers declare, by name, to tell a const pointer argument.
    params = {}
    decl = re.compile(r"\b(\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?[;{]")
    for rel, text in files.items():
        if rel.endswith(".h"):
            for m in decl.finditer(text):
                params.setdefault(m.group(1), []).append(split_arguments(m.group(2)))

    failures = []
    pending = PENDING if expect is None else set()
    pending_used, seen = set(), set()
    if not owner:
        print("no globals declared under " + src)
        return 2
    use = re.compile(r"(?<![\w.>:])(" + "|".join(sorted(owner, key=len, reverse=True)) + r")\b")
    for rel, text in sorted(files.items()):
        lib = library(rel)
        for m in use.finditer(text):
            name = m.group(1)
            if owner[name] == lib or lib in filler.get(name, ()):
                continue
            before = text[max(0, m.start() - 80):m.start()]
            end = access_end(text, m.end())
            after = text[end:end + 4]
            how = None
            if re.search(r"(?<![\w)\]\s])\s*\*\s*$", before) or after.lstrip().startswith("->") or \
                    (name in pointers and text[m.end():m.end() + 80].lstrip().startswith("[")):
                continue  # through a pointer global: the object it points to
            if re.match(r"\s*" + ASSIGN, after) or re.match(r"\s*(\+\+|--)", after):
                how = "writes"
            elif re.search(r"(\+\+|--)\s*$", before):
                how = "writes"
            elif re.search(r"(?<![&\w)\]\s])\s*&\s*$", before):
                # The address of the global: a write unless it goes to a const pointer.
                ctx = text[max(0, m.start() - 200):m.start()]
                statement = re.split(r"[;{}]", ctx)[-1]
                if re.search(r"\bconst\s*(?:\w+\s*)?\*\s*\w*\s*=\s*&\s*$", statement):
                    pass
                elif re.search(r"static_cast\s*<\s*const\b|\(\s*const\b[^()]*\*\s*\)\s*&\s*$", statement):
                    pass
                elif re.search(r"(?:==|!=)\s*&\s*$", statement) or re.search(r"^\s*(?:==|!=)", text[end:end + 3]):
                    pass
                elif read_only_argument(text, m.start(), params):
                    pass
                else:
                    how = "takes the address of"
            elif re.search(r"(?<![\w])(?!const\b)(\w[\w:<>]*)\s*&\s*\w+\s*=\s*$", before) and \
                    not re.search(r"\bconst\b[^;{}(]*&\s*\w+\s*=\s*$", before):
                how = "binds a reference to"
            if how is None:
                continue
            line = line_of(text, m.start())
            if (rel, line, name) in seen:
                continue
            seen.add((rel, line, name))
            key = f"{rel} -> {name}"
            if key in pending:
                pending_used.add(key)
                continue
            failures.append(f"src/{rel}:{line}: {how} {name}, a global of src/{owner[name]} (call a function of "
                            f"src/{owner[name]} that makes the change)")

    for key in sorted(pending - pending_used):
        failures.append(f"PENDING names {key}, which is no longer needed: take it out of the list")

    return report(failures, expect, "Globals written by another library:")

if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails on a second way to call a builtin handler and on a handler declared for another library.

A handler is a function of the builtin signature
    void (RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
written as RZL_BUILTIN(name) or spelled out; its pointer types are BuiltinHandler, JSNativeBody and
any alias of that signature.

- One call routine: only runtime/builtin.cpp (and the inline part in its header) calls through a
  pointer of a handler type (a field,
  variable or parameter declared with one, or a pointer with the signature written out). Everyone
  else calls Builtin_Call, Builtin_CallBody or Code_CallBuiltin, which release what the argument
  readers made. A handler called by its own name is a plain call and is not counted.
- Handlers stay private to their library: no file of one src/ folder includes a header of another
  that declares a handler. A library hands its handlers out as rows (BuiltinRow arrays per group).

    check_builtin_calls.py <src folder>
    check_builtin_calls.py --expect <file> <src folder>   (the failures must be the file's lines)
"""
import os
import re
import sys

from check_support import library, line_of, report, strip

ROUTINE = "runtime/builtin.cpp"
ROUTINE_FILES = {ROUTINE, "runtime/builtin.h"}  # the routine's inline part lives in its header
# Includes still to be converted (the actions call the handlers of the libraries below; they are to
# call those libraries' own functions). An entry that is no longer needed fails too, so the list only
# shrinks.
PENDING: set[str] = set()
SIG = (r"RValue\s*&\s*\w*\s*,\s*CInstance\s*\*\s*\w*\s*,\s*CInstance\s*\*\s*\w*\s*,\s*"
       r"int32_t\s*\w*\s*,\s*RValue\s*\*\s*\w*")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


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
                    raw = f.read()
                files[rel] = (raw, strip(raw))

    # Pointer types of the handler signature.
    types = {"BuiltinHandler", "JSNativeBody"}
    alias = re.compile(r"using\s+(\w+)\s*=\s*void\s*\(\s*\*\s*\)\s*\(\s*" + SIG + r"\s*\)|"
                       r"typedef\s+void\s*\(\s*\*\s*(\w+)\s*\)\s*\(\s*" + SIG + r"\s*\)")
    for _, text in files.values():
        for m in alias.finditer(text):
            types.add(m.group(1) or m.group(2))
    type_alt = "|".join(sorted(types))
    # A name declared with a handler type; one followed by "(" is a function answering a pointer.
    declared = re.compile(r"\b(?:" + type_alt + r")\s+(?:const\s+)?(\w+)\b(?!\s*\()")
    written = re.compile(r"void\s*\(\s*\*\s*(?:const\s+)?(\w+)\s*\)\s*\(\s*" + SIG + r"\s*\)")

    # Fields and globals of headers are called from anywhere; parameters, locals and a source's own
    # fields only in their file.
    field = re.compile(r"\s*(?:=[^;,)]*)?;")
    members, locals_of = set(), {}
    for rel, (_, text) in files.items():
        names = set()
        for m in list(declared.finditer(text)) + list(written.finditer(text)):
            names.add(m.group(1))
            if rel.endswith(".h") and field.match(text, m.end()):
                members.add(m.group(1))
        names.discard("const")
        locals_of[rel] = names

    failures = []
    for rel, (_, text) in sorted(files.items()):
        if rel in ROUTINE_FILES:
            continue
        seen = set()
        patterns = []
        if members:
            patterns.append(re.compile(r"(?:\.|->)\s*(" + "|".join(sorted(members)) + r")\s*\("))
        if locals_of[rel]:
            own = "|".join(sorted(locals_of[rel]))
            patterns.append(re.compile(r"(?<![\w.>:~])(" + own + r")\s*\("))
            patterns.append(re.compile(r"\(\s*\*\s*(" + own + r")\s*\)\s*\("))
        for pattern in patterns:
            for m in pattern.finditer(text):
                line = line_of(text, m.start())
                # The declaration of a pointer with the signature written out is no call.
                if re.search(r"\bvoid\s*$", text[max(0, m.start() - 40):m.start()]):
                    continue
                if (line, m.group(1)) in seen:
                    continue
                seen.add((line, m.group(1)))
                failures.append(f"src/{rel}:{line}: a builtin handler called through '{m.group(1)}' beside the "
                                f"call routine ({ROUTINE}: Builtin_Call, Builtin_CallBody, Code_CallBuiltin)")

    # Handlers declared by headers, by header.
    handler_decl = re.compile(r"\bRZL_BUILTIN\s*\(\s*(\w+)\s*\)|\bvoid\s+(\w+)\s*\(\s*" + SIG + r"\s*\)")
    declares = {}
    for rel, (_, text) in files.items():
        if rel.endswith(".h"):
            names = [m.group(1) or m.group(2) for m in handler_decl.finditer(text)]
            if names:
                declares[rel] = names
    pending = PENDING if expect is None else set()
    pending_used = set()
    for rel, (raw, _) in sorted(files.items()):
        for m in INCLUDE.finditer(raw):
            header = m.group(1)
            if header in declares and library(header) != library(rel):
                key = f"{rel} -> {header}"
                if key in pending:
                    pending_used.add(key)
                    continue
                shown = ", ".join(declares[header][:3]) + (", ..." if len(declares[header]) > 3 else "")
                failures.append(f"src/{rel}:{line_of(raw, m.start())}: includes {header}, which declares handlers of "
                                f"src/{library(header)} ({shown}): handlers stay in their library, which hands out "
                                f"its rows")

    for key in sorted(pending - pending_used):
        failures.append(f"PENDING names {key}, which is no longer needed: take it out of the list")

    return report(failures, expect, "Builtin call breaches:")

if __name__ == "__main__":
    sys.exit(main(sys.argv))

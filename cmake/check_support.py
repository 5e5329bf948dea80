"""What the source checks share: C++ text with comments, literals and preprocessor lines taken out,
the library a path of src/ lies in, and the report, which a run over planted offenders compares with
the findings it expects."""
import re


def strip(text):
    """Comments, literals and preprocessor lines out; line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == '"' and re.search(r"\bR$", text[max(0, i - 1):i]):
            m = re.match(r'"([^(\s]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    lines = "".join(out).split("\n")
    kept, continued = [], False
    for line in lines:
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.rstrip().endswith("\\")
        kept.append("" if directive else line)
    return "\n".join(kept)


def library(rel):
    return rel.split("/", 1)[0]


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def report(failures, expect, title):
    """The exit code of a check: with `expect`, whether the findings are exactly the planted ones."""
    if expect is not None:
        with open(expect, encoding="utf-8") as f:
            wanted = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
        if failures == wanted:
            print(f"the check finds the {len(wanted)} planted offenders and nothing else")
            return 0
        print("expected:\n  " + "\n  ".join(wanted) + "\nfound:\n  " + "\n  ".join(failures))
        return 1
    if failures:
        print(title + "\n" + "\n".join(failures))
        return 1
    return 0

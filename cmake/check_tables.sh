#!/usr/bin/env bash
# Fails on a lone function-pointer global, on an interface table written from two libraries and on
# a slot called from a library that could call the function directly.
#   cmake/check_tables.sh <repo>/src [<layer table>]
#
# A subsystem reaches the code above it only through tables of function pointers (a struct with
# function-pointer members, declared `extern Struct g_Name;` in a header), each filled by one
# install: the slots of a table are assigned in one library (one src/ folder) only. Putting a table
# back to its defaults (`g_Name = ...;`) is not a slot write. A header may not declare a function
# pointer as a global of its own (`extern void (*g_X)();` or `extern SomeFn g_X;`): such a slot
# belongs in its owner's table.
# A table is for callers below the library that fills it: a slot called (`g_Name.slot(`) from the
# filling library itself, or from one that reaches it through its links (the layer table of
# cmake/layers.cmake lists what each library links), fails: call the function. More tables than
# kMaxTables fail too: a new one must merge into its filler's table or be a direct call; raise the
# figure only on purpose.
set -euo pipefail
kMaxTables=14
src=${1:?usage: check_tables.sh <src folder> [<layer table>]}
layers=$(realpath "${2:-$(dirname "$0")/layers.cmake}")
[[ -f "$layers" ]] || { echo "no layer table at $layers"; exit 2; }
cd "$src"
# "folder:link link ..." for each library, as the layer table writes it.
closure=$(grep -oE '"[a-z0-9_]+:[a-z0-9_ ]*"' "$layers" | tr -d '"' | tr '\n' ';')

mapfile -t headers < <(find . -name '*.h' | sort)
mapfile -t sources < <(find . -name '*.h' -o -name '*.cpp' | sort)

awk -v nheaders="${#headers[@]}" -v closure="$closure" -v maxTables="$kMaxTables" '
  function fail(text) { failures = failures text "\n" }
  BEGIN {
    n = split(closure, entries, ";")
    for (i = 1; i <= n; i++) {
      if (entries[i] == "") continue
      split(entries[i], parts, ":"); lib = parts[1]; links[lib, lib] = 1; known[lib] = 1
      m = split(parts[2], below, " ")
      for (k = 1; k <= m; k++) if (below[k] != "") links[lib, below[k]] = 1
    }
    # What a library reaches through the libraries it links.
    for (grown = 1; grown; ) {
      grown = 0
      for (a in known) for (b in known) if ((a, b) in links) for (c in known)
        if ((b, c) in links && !((a, c) in links)) { links[a, c] = 1; grown = 1 }
    }
  }
  FNR == 1 { file = substr(FILENAME, 3); fileIndex++ }
  # Headers: the function-pointer aliases, the table structs and their slots, the tables, and the
  # lone pointers.
  fileIndex <= nheaders {
    if (match($0, /^[ \t]*using [A-Za-z0-9_]+ = [^;]*\(\*\)/)) {
      name = $0; sub(/^[ \t]*using /, "", name); sub(/ .*/, "", name); alias[name] = 1
    }
    if (match($0, /^struct [A-Za-z0-9_]+ \{/)) { current = $2; next }
    if (current != "" && $0 ~ /^\};/) { current = ""; next }
    if (current != "" && match($0, /\(\*[A-Za-z0-9_]+(\[[^]]*\])?\)[ \t]*\(/)) {
      slot = substr($0, RSTART + 2, RLENGTH - 2); sub(/[^A-Za-z0-9_].*/, "", slot)
      slots[current, slot] = 1; isTable[current] = 1
    }
    if ($0 ~ /^extern [^;]*\(\*[ \t]*[A-Za-z0-9_]+(\[[^]]*\])?\)[ \t]*\(/) {
      fail(file ":" FNR ": a lone function-pointer global (give the slot to its owner\x27s table): " $0)
    }
    if (match($0, /^extern [A-Za-z0-9_]+ [A-Za-z0-9_]+(\[[^]]*\])?;/)) {
      type = $2; name = $3; sub(/[^A-Za-z0-9_].*/, "", name)
      if (type in alias) fail(file ":" FNR ": a lone function-pointer global (give the slot to its owner\x27s table): " $0)
      else tableType[name] = type
    }
    next
  }
  # Every source: who assigns a slot of a table, and who calls one.
  {
    library = file; sub(/\/.*/, "", library)
    line = $0
    while (match(line, /g_[A-Za-z0-9_]+\.[A-Za-z0-9_]+[ \t]*\(/)) {
      hit = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
      table = hit; sub(/\..*/, "", table)
      slot = hit; sub(/^[^.]*\./, "", slot); sub(/[^A-Za-z0-9_].*/, "", slot)
      if (!(table in tableType) || !((tableType[table], slot) in slots)) continue
      calls[table, library, slot] = calls[table, library, slot] == "" ? file ":" FNR : calls[table, library, slot]
    }
    line = $0
    while (match(line, /g_[A-Za-z0-9_]+\.[A-Za-z0-9_]+(\[[^]]*\])?[ \t]*=[^=]/)) {
      hit = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
      table = hit; sub(/\..*/, "", table)
      slot = hit; sub(/^[^.]*\./, "", slot); sub(/[^A-Za-z0-9_].*/, "", slot)
      if (!(table in tableType) || !((tableType[table], slot) in slots)) continue
      library = file; sub(/\/.*/, "", library)
      if (!((table, library) in writer)) {
        writer[table, library] = file ":" FNR
        writers[table] = writers[table] (writers[table] == "" ? "" : ", ") library " (" file ":" FNR ")"
        count[table]++
      }
    }
  }
  END {
    for (table in count) {
      if (count[table] > 1) fail(table " is written from " count[table] " libraries: " writers[table])
    }
    # The filler of each table written from one library; its callers must lie below it.
    for (key in writer) {
      split(key, kw, SUBSEP)
      if (count[kw[1]] == 1) filler[kw[1]] = kw[2]
    }
    for (key in calls) {
      split(key, kc, SUBSEP); table = kc[1]; caller = kc[2]; slot = kc[3]
      if (!(table in filler)) continue
      if (!(caller in known)) { fail("src/" caller " has no line in the layer table (" calls[key] ")"); continue }
      if ((caller, filler[table]) in links) {
        fail(calls[key] ": " caller " calls " table "." slot ", which " filler[table] " fills, and " \
             (caller == filler[table] ? "is that library" : "links it") ": call the function directly")
      }
    }
    n = 0; for (table in count) n++
    if (n > maxTables) fail(n " tables, more than " maxTables ": merge a new one into its filler\x27s table or call the function")
    if (failures != "") { printf "%s", failures; exit 1 }
    printf "%d tables, each written from one library and called only from below it; no lone function-pointer globals\n", n
  }
' "${headers[@]}" "${sources[@]}"

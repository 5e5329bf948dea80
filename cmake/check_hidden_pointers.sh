#!/usr/bin/env bash
# Fails on three shapes of hidden call paths in src/:
#  - a table of function pointers (a struct with function-pointer slots, `extern Struct g_Name;` in a
#    header) whose slots are called only inside the library that declares it: call the functions;
#  - two up-call tables between one pair of libraries (the caller's and the one that fills them):
#    give the slots to the pair's one table;
#  - a setter of a hidden function pointer: a function of a header, named *_Set*, *_Bind* or
#    *_Install*, that takes a function pointer or a struct with function-pointer slots. Tests
#    bring their doubles in at link time. The
#    registries a library's record feeds are setters too; archive/subsystem_loader.cpp alone calls
#    them.
# A callback registered with the system is no hidden pointer when the system alone keeps it: a
# setter of a platform/ header whose definition hands its function straight to the system (written
# only into a sigaction record's sa_sigaction or sa_handler) and keeps it nowhere of ours (no other
# use of the parameter, no variable of its type outside a function). Anything else it does with the
# pointer makes it a setter like the others.
# PENDING names what is still to be converted; a name that no longer needs its place there fails
# too, so the list only shrinks.
#   cmake/check_hidden_pointers.sh <repo>/src
set -euo pipefail
src=${1:?usage: check_hidden_pointers.sh <src folder>}
cd "$src"

REGISTRIES="Archive_SetChunkReader Archive_SetResetStep Archive_SetLoadSteps RZLFunctions_AddRegistrar RZLFunctions_AddLateRegistrar
Constant_SetAssetLookup Constant_SetAssetTableWalk RunnerGlobals_SetEntry BuiltinVariable_ProvideRows GC_AddRootMarker"
LOADER="archive/subsystem_loader.cpp"

PENDING="
"

mapfile -t headers < <(find . -name '*.h' | sort)
mapfile -t sources < <(find . -name '*.h' -o -name '*.cpp' | sort)

awk -v nheaders="${#headers[@]}" -v registries="$REGISTRIES" -v loader="$LOADER" -v pending="$PENDING" '
  function fail(key, text) {
    if (key in pend) { used[key] = 1; return }
    failures = failures text "\n"
  }
  function lib(path) { sub(/\/.*/, "", path); return path }
  # Once every header is read: the candidates whose parameters hold a function pointer (written out,
  # through an alias, or as a struct with function-pointer slots) are setters.
  function classify(   s, params, pointer, m, k, words) {
    for (s in candidate) {
      params = candidateParams[s]
      pointer = params ~ /\(\*/
      m = split(params, words, /[^A-Za-z0-9_]+/)
      for (k = 1; k <= m; k++) if (words[k] in alias || words[k] in fnStruct) pointer = 1
      if (pointer) setter[s] = candidate[s]
    }
    classified = 1
  }
  BEGIN {
    n = split(registries, r, /[ \n]+/); for (i = 1; i <= n; i++) if (r[i] != "") registry[r[i]] = 1
    n = split(pending, p, /[ \n]+/); for (i = 1; i <= n; i++) if (p[i] != "") pend[p[i]] = 1
  }
  FNR == 1 { file = substr(FILENAME, 3); fileIndex++ }
  fileIndex <= nheaders {
    if (match($0, /^[ \t]*using [A-Za-z0-9_]+ = [^;]*\(\*\)/)) {
      name = $0; sub(/^[ \t]*using /, "", name); sub(/ .*/, "", name); alias[name] = 1
    }
    if (match($0, /^struct [A-Za-z0-9_]+ \{/)) { current = $2; next }
    if (current != "" && $0 ~ /^\};/) { current = ""; next }
    if (current != "" && match($0, /\(\*[A-Za-z0-9_]+(\[[^]]*\])?\)[ \t]*\(/)) {
      slot = substr($0, RSTART + 2, RLENGTH - 2); sub(/[^A-Za-z0-9_].*/, "", slot)
      slots[current, slot] = 1; fnStruct[current] = 1
    }
    if (match($0, /^extern [A-Za-z0-9_]+ [A-Za-z0-9_]+;/)) {
      type = $2; name = $3; sub(/;.*/, "", name); tableType[name] = type; declaredIn[name] = lib(file)
    }
    # Setters: a declaration named *_Set*, *_Bind* or *_Install* whose parameters hold a function pointer.
    if (match($0, /^[A-Za-z][A-Za-z0-9_:<>*& ]* [*&]?[A-Z][A-Za-z0-9]*_[A-Za-z0-9]*(Set|Bind|Install)[A-Za-z0-9]*\(/)) {
      decl = $0; fname = decl; sub(/\(.*/, "", fname); sub(/.* [*&]?/, "", fname)
      params = decl; sub(/^[^(]*\(/, "", params)
      candidate[fname] = file ":" FNR; candidateParams[fname] = params
    }
    next
  }
  {
    if (!classified) classify()
    # The body of a setter defined in platform/: does it hand the pointer to the system and keep it
    # nowhere else?
    if (inDef != "" && $0 ~ /^}/) inDef = ""
    if (inDef != "") {
      code = $0; sub(/\/\/.*/, "", code); rest = code
      if (gsub(/\.sa_(sigaction|handler)[ \t]*=[^;]*;/, "", rest) > 0 && code ~ ("[^A-Za-z0-9_]" param "[^A-Za-z0-9_]")) handed[inDef] = 1
      if ((" " rest " ") ~ ("[^A-Za-z0-9_]" param "[^A-Za-z0-9_]")) kept[inDef] = kept[inDef] " " file ":" FNR
    } else if (file ~ /^platform\/.*\.cpp$/ && $0 ~ /^[A-Za-z]/) {
      for (s in setter) {
        if (index($0, " " s "(") == 0 || $0 !~ /\{[ \t]*$/) continue
        param = $0; sub(/\).*/, "", param); sub(/.*[^A-Za-z0-9_]/, "", param)
        inDef = s; definedIn[s] = file
        for (a in alias) if (index(candidateParams[s], a) > 0) handlerType[file] = handlerType[file] " " a
      }
    }
    # Lines outside functions that may declare a variable (checked against the handed types at the end).
    if (file ~ /^platform\/.*\.cpp$/ && $0 ~ /^[A-Za-z]/ && $0 !~ /\(/) outer[file] = outer[file] "\n" FNR ":" $0
    line = $0
    while (match(line, /g_[A-Za-z0-9_]+\.[A-Za-z0-9_]+(\[[^]]*\])?[ \t]*(=[^=]|\()/)) {
      hit = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
      table = hit; sub(/\..*/, "", table)
      slot = hit; sub(/^[^.]*\./, "", slot); sub(/[^A-Za-z0-9_].*/, "", slot)
      if (!(table in tableType) || !((tableType[table], slot) in slots)) continue
      if (hit ~ /\($/) { callers[table, lib(file)] = 1; callerList[table] = callerList[table] " " lib(file) }
      else { writerOf[table, lib(file)] = 1; writerList[table] = writerList[table] " " lib(file) }
    }
    for (s in setter) {
      if (index($0, s "(") == 0) continue
      if (file ~ /\.h$/ || $0 ~ /^[A-Za-z]/) continue  # declarations and the definition
      if (s in registry && file == loader) continue
      calledBy[s] = calledBy[s] (calledBy[s] == "" ? "" : ", ") file ":" FNR
    }
  }
  END {
    if (!classified) classify()
    for (t in tableType) {
      if (!(t in callerList)) continue
      outside = 0
      split(callerList[t], cl, " ")
      for (k in cl) if (cl[k] != "" && cl[k] != declaredIn[t]) outside = 1
      split(writerList[t], wl, " ")
      for (k in wl) if (wl[k] != "" && wl[k] != declaredIn[t]) outside = 1
      if (!outside) fail("table:" t, t " is declared and called inside " declaredIn[t] " only: call the functions")
    }
    # Up-call pairs: caller library > the library that fills the table.
    for (key in callers) {
      split(key, kk, SUBSEP); t = kk[1]; c = kk[2]
      for (wkey in writerOf) {
        split(wkey, ww, SUBSEP); if (ww[1] != t || ww[2] == c) continue
        pair = c ">" ww[2]
        if (!((pair, t) in seen)) { seen[pair, t] = 1; pairCount[pair]++; pairTables[pair] = pairTables[pair] " " t }
      }
    }
    for (pair in pairCount) {
      if (pairCount[pair] > 1) fail("pair:" pair, pair " calls up through " pairCount[pair] " tables:" pairTables[pair])
    }
    for (s in setter) {
      if (s in registry) {
        if (s in calledBy) failures = failures "registry " s " is called beside the loader: " calledBy[s] "\n"
        continue
      }
      if (setter[s] ~ /^platform\// && (s in handed)) {
        # A variable of a handed-over type outside a function keeps the pointer after all.
        n = split(outer[definedIn[s]], ol, "\n"); split(handlerType[definedIn[s]], ht, " ")
        for (i = 1; i <= n; i++) for (k in ht) if (ht[k] != "" && index(ol[i], ht[k]) > 0) {
          lineNo = ol[i]; sub(/:.*/, "", lineNo); heldIn[definedIn[s]] = heldIn[definedIn[s]] " " definedIn[s] ":" lineNo
        }
        if (!(s in kept) && !(definedIn[s] in heldIn)) { systemCallbacks++; continue }
        fail("setter:" s, setter[s] ": " s " hands its function to the system but also keeps it:" kept[s] heldIn[definedIn[s]])
        continue
      }
      fail("setter:" s, setter[s] ": " s " keeps a hidden function pointer (bring a test double in at link time)")
    }
    for (k in pend) if (!(k in used)) failures = failures "cmake/check_hidden_pointers.sh: " k " is converted: take it off PENDING\n"
    if (failures != "") { printf "%s", failures; exit 1 }
    printf "no new hidden call paths; %d callbacks kept by the system alone; %d still pending\n", systemCallbacks, length(pend)
  }
' "${headers[@]}" "${sources[@]}"

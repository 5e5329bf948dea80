#!/usr/bin/env bash
# Fails when DEVELOPERS.md runs past a page or two (250 lines), or when it or a folder's README.md
# names a path that does not exist.
#   cmake/check_map.sh <repo>
#
# A path is a backticked name with a "/" in it, or a bare source name (.h, .cpp, .cmake, .sh, .py).
# It may be written from the top of the tree, from src/ (`runtime/builtin.h`), or, in a folder's
# README, from that folder or a folder below it; a name without an extension may be a folder or a
# source's stem (`platform/audio_output`), and "*" matches as in the shell. Names of built files
# (`build/...`), absolute names and patterns (`*_builtins.cpp`, `<name>.kwdebug`, `xxx_install.h`)
# are not looked up.
set -euo pipefail
repo=$(realpath "${1:?usage: check_map.sh <repo>}")
cd "$repo"
limit=250
failures=0
lines=$(wc -l < DEVELOPERS.md)
if (( lines > limit )); then
  echo "DEVELOPERS.md: $lines lines, more than $limit: move the detail beside its code"
  failures=$((failures + 1))
fi

exists() {  # <name> <folder of the text>
  local name=${1%/} here=$2 base
  for base in . src "$here"; do
    [[ -n "$base" ]] || continue
    # shellcheck disable=SC2086  # the glob in a name is meant
    if compgen -G "$base/$name" > /dev/null || compgen -G "$base/$name.h" > /dev/null ||
       compgen -G "$base/$name.cpp" > /dev/null; then
      return 0
    fi
  done
  # A README may name what lies in the folders below it by the name alone.
  if [[ "$here" != . ]] && [[ -n "$(find "$here" -path "*/$name" -print -quit)" ]]; then return 0; fi
  return 1
}

mapfile -t texts < <({ echo DEVELOPERS.md; ls src/*/README.md {tests,game,tools,bench,cmake}/README.md 2>/dev/null; } | sort -u)
checked=0
for text in "${texts[@]}"; do
  here=$(dirname "$text")
  while IFS=: read -r line name; do
    [[ "$name" == build/* || "$name" == /* || "$name" == [*-]* || "$name" == *"<"* || "$name" == *"..."* ||
       "$name" == *[Xx]xx* ]] && continue
    if [[ "$name" != */* && ! "$name" =~ \.(h|cpp|cmake|sh|py)$ ]]; then continue; fi
    [[ "$name" =~ ^[A-Za-z0-9_./*-]+$ ]] || continue
    # A name written in a line of prose ends at its own punctuation.
    name=${name%[.,:;]}
    checked=$((checked + 1))
    if ! exists "$name" "$here"; then
      echo "$text:$line: \`$name\` names no file or folder"
      failures=$((failures + 1))
    fi
  done < <(grep -noE '`[^` ]+`' "$text" | sed -E 's/^([0-9]+):`(.*)`$/\1:\2/')
done
if (( failures > 0 )); then exit 1; fi
echo "DEVELOPERS.md: $lines lines (at most $limit); the $checked paths it and $(( ${#texts[@]} - 1 )) READMEs name exist"

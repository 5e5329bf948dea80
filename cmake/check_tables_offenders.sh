#!/usr/bin/env bash
# The table rule of check_tables.sh on a copy of src/ with calls written in: a library calling the
# table it fills, one above the filler and one linking it through others each fail; a call from
# below the filler passes. Fails unless the check names exactly the three.
#   cmake/check_tables_offenders.sh <repo>/src
set -euo pipefail
src=$(realpath "${1:?usage: check_tables_offenders.sh <src folder>}")
here=$(dirname "$(realpath "$0")")
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$src" "$copy/src"
write() { printf '#include "%s"\nvoid %s() { %s }\n' "$2" "$3" "$4" > "$copy/src/$1"; }
write room/table_rule_own.cpp world/world_interface.h TableRuleOwn "g_World.layerFind(0);"
write runner/table_rule_above.cpp runtime/draw_interface.h TableRuleAbove "g_Draw.roomApplyScreenSize();"
write actions/table_rule_through.cpp world/world_interface.h TableRuleThrough "g_World.activeCameraIs2D();"
write gfx/table_rule_below.cpp world/world_interface.h TableRuleBelow "g_World.activeCameraIs2D();"
if out=$(bash "$here/check_tables.sh" "$copy/src" "$here/layers.cmake" 2>&1); then
  echo "the check passed with offenders written in:"; echo "$out"; exit 1
fi
status=0
for expected in "room/table_rule_own.cpp:2: room calls g_World.layerFind, which room fills, and is that library" \
                "runner/table_rule_above.cpp:2: runner calls g_Draw.roomApplyScreenSize, which draw fills, and links it" \
                "actions/table_rule_through.cpp:2: actions calls g_World.activeCameraIs2D, which room fills, and links it"; do
  grep -qF "$expected" <<< "$out" || { echo "not reported: $expected"; status=1; }
done
if grep -q "table_rule_below" <<< "$out"; then echo "a call from below the filler was reported"; status=1; fi
[[ $(grep -c "call the function directly" <<< "$out") == 3 ]] || { echo "more than the three were reported:"; status=1; }
[[ $status == 0 ]] && echo "the check names the three offenders and passes the call from below" || echo "$out"
exit $status

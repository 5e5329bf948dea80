#!/usr/bin/env bash
# Runs the game author's command lines of README.md against a built tree, so that the README cannot
# drift from what the tools do. Every indented code line that starts with "build/play/" is run with
# that prefix replaced by the tree given, from a scratch folder that sees the sources' `tools` and
# `game` folders. A line that starts the program gets a deadline: a game that does not end by itself
# is sent SIGTERM, which ends a run in order with code 0. The lines write what they make into
# build/play/scratch, which the build makes; a line of lumarc build or vmasm must say that it wrote
# its -o file.
#   readme_lines.sh <README.md> <source folder> <built tree> <scratch folder>
set -uo pipefail
readme=$1 source=$2 tree=$3 scratch=$4
deadline=${README_LINE_DEADLINE:-12}

rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
ln -s "$source/tools" "$scratch/tools"
ln -s "$source/game" "$scratch/game"
cd "$scratch" || exit 1

mapfile -t lines < <(sed -n 's/^    \(build\/play\/.*\)$/\1/p' "$readme")
if [ ${#lines[@]} -eq 0 ]; then
  echo "README.md shows no build/play/ command lines" >&2
  exit 1
fi

# Each program and archive the lines name is one that `./build.sh samples` builds in the play tree.
samples=$(sed -n '/^  samples)/,/;;/p' "$source/build.sh" | tr -s ' \\\n' ' ')
failed=0
for path in $(grep -o 'build/play/[^ ]*' <<<"$(printf '%s\n' "${lines[@]}")" | grep -v '^build/play/scratch/' | sort -u); do
  stem=$(basename "$path" .win)
  if ! grep -qE "(^| )$stem[a-z_]*( |$)" <<<"$samples"; then
    echo "README.md names $path, which './build.sh samples' does not build" >&2
    failed=1
  fi
done

for line in "${lines[@]}"; do
  command=${line//build\/play\//$tree/}
  echo "== $line"
  if [[ $line == build/play/lumenar* ]]; then
    # --foreground: the program alone gets the one SIGTERM (timeout would also signal its whole
    # group, and a second stop signal ends a run at once).
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout --foreground --preserve-status -s TERM "$deadline" \
      bash -c "exec $command"
  else
    bash -c "$command" >"$scratch/.line_output"
  fi
  code=$?
  if [ -f "$scratch/.line_output" ]; then
    cat "$scratch/.line_output"
    if [[ $line =~ ^build/play/tools/(lumarc\ build|vmasm)\ .*-o\ ([^ ]+) ]]; then
      written=${BASH_REMATCH[2]//build\/play\//$tree/}
      if ! grep -qF "wrote $written " "$scratch/.line_output"; then
        echo "does not say that it wrote $written: $line" >&2
        failed=1
      fi
    fi
    rm -f "$scratch/.line_output"
  fi
  if [ $code -ne 0 ]; then
    echo "FAILED with code $code: $line" >&2
    failed=1
  fi
done
exit $failed

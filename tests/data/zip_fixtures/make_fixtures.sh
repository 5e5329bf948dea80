#!/bin/sh
# Remakes the damaged archives of the zip tests with Debian's zip and python3; run by hand, never by
# a test. Each archive holds first.txt, middle.txt and last.txt; only middle.txt is damaged.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'the first entry, whole\n' > first.txt
printf 'the last entry, whole\n' > last.txt
python3 -c 'import sys; sys.stdout.write("".join("middle line %03d of the entry\n" % i for i in range(40)))' > middle.txt
TZ=UTC touch -t 202601010000 first.txt middle.txt last.txt
zip -q -X -0 stored.zip first.txt middle.txt last.txt
zip -q -X -9 deflated.zip first.txt middle.txt last.txt
python3 "$here/damage.py" stored.zip "$here/crc_stored.zip" flip
python3 "$here/damage.py" deflated.zip "$here/crc_deflated.zip" flip
python3 "$here/damage.py" deflated.zip "$here/longer_than_declared.zip" shrink
cp deflated.zip "$here/whole.zip"

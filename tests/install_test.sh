#!/bin/sh
# Installs the build in $1 into a temporary prefix and checks what lands
# there: a working binary and a manual page that renders cleanly. A cross
# build's binary runs under the emulator command given as $2.
set -eu
build=$1
emulator=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/tuplegen" || { echo "no bin/tuplegen"; exit 1; }
page="$prefix/share/man/man1/tuplegen.1.gz"
test -f "$page" || { echo "no share/man/man1/tuplegen.1.gz"; exit 1; }
for doc in copyright changelog.gz; do
  test -f "$prefix/share/doc/tuplegen/$doc" || { echo "no share/doc/tuplegen/$doc"; exit 1; }
done

# shellcheck disable=SC2086 # the emulator and its options, a word each
$emulator "$prefix/bin/tuplegen" -version | grep -q '^tuplegen [0-9]' || { echo "installed binary does not answer -version"; exit 1; }

if command -v groff > /dev/null; then
  warnings=$(gzip -dc "$page" | groff -ww -man -Tutf8 -z 2>&1)
  [ -z "$warnings" ] || { echo "groff warns: $warnings"; exit 1; }
  gzip -dc "$page" | groff -man -Tutf8 -P-cbou 2> /dev/null | grep -q 'EXIT STATUS' || { echo "manual page lacks EXIT STATUS"; exit 1; }
else
  echo "groff is not installed (apt-get install -y groff-base): rendering not checked"
  exit 77
fi
echo "installed and rendered from $prefix"

#!/bin/sh
# Installs the build in $1 into a temporary prefix and checks what lands
# there: a working binary and a manual page that renders cleanly.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/tuplegen" || { echo "no bin/tuplegen"; exit 1; }
page="$prefix/share/man/man1/tuplegen.1"
test -f "$page" || { echo "no share/man/man1/tuplegen.1"; exit 1; }

"$prefix/bin/tuplegen" -version | grep -q '^tuplegen [0-9]' || { echo "installed binary does not answer -version"; exit 1; }

if command -v groff > /dev/null; then
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff warns: $warnings"; exit 1; }
  groff -man -Tutf8 -P-cbou "$page" 2> /dev/null | grep -q 'EXIT STATUS' || { echo "manual page lacks EXIT STATUS"; exit 1; }
else
  echo "groff is not installed (apt-get install -y groff-base): rendering not checked"
  exit 77
fi
echo "installed and rendered from $prefix"

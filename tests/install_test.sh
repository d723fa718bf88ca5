#!/bin/sh
# Installs the build in $1 into a temporary prefix and checks what lands
# there: for tuplegen and tuplefold, a working binary and a manual page that
# renders cleanly. A cross build's binaries run under the emulator command
# given as $2.
set -eu
build=$1
emulator=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
for doc in copyright changelog.gz; do
  test -f "$prefix/share/doc/tuplegen/$doc" || { echo "no share/doc/tuplegen/$doc"; exit 1; }
done

# Each program: its binary answers -version, its page renders cleanly.
for program in tuplegen tuplefold; do
  test -x "$prefix/bin/$program" || { echo "no bin/$program"; exit 1; }
  page="$prefix/share/man/man1/$program.1.gz"
  test -f "$page" || { echo "no share/man/man1/$program.1.gz"; exit 1; }
  # shellcheck disable=SC2086 # the emulator and its options, a word each
  $emulator "$prefix/bin/$program" -version | grep -q "^$program [0-9]" ||
    { echo "installed $program does not answer -version"; exit 1; }
  if command -v groff > /dev/null; then
    warnings=$(gzip -dc "$page" | groff -ww -man -Tutf8 -z 2>&1)
    [ -z "$warnings" ] || { echo "groff warns on $program.1: $warnings"; exit 1; }
    gzip -dc "$page" | groff -man -Tutf8 -P-cbou 2> /dev/null | grep -q 'EXIT STATUS' ||
      { echo "$program.1 lacks EXIT STATUS"; exit 1; }
  fi
done
if ! command -v groff > /dev/null; then
  echo "groff is not installed (apt-get install -y --no-install-recommends groff-base): rendering not checked"
  exit 77
fi
echo "installed and rendered from $prefix"

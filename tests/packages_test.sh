#!/bin/sh
# Checks the release packages of one architecture in the folder $1, as a user
# would meet them: lintian finds no error or warning in the Debian package,
# which names the architecture and what it depends on; each archive holds
# what it should; the tarball's binary is linked fully statically and runs
# from wherever it is unpacked. For the machine's own architecture (amd64)
# the Debian package also installs, runs, shows its manual and uninstalls,
# and the Windows zip's program runs under Wine; the source archive is
# checked with it.
#
#   packages_test.sh FOLDER VERSION ARCHITECTURE
#
# ARCHITECTURE is Debian's name: amd64, arm64, armhf, i386, s390x, ppc64el,
# riscv64 or armel. Another
# architecture's tarball binary runs under qemu-user.
# Needs root (dpkg -i), lintian, man-db, unzip, Wine and qemu-user; CI runs it.
set -eu
packages=$1
version=$2
architecture=$3
reference=$4
# The tarball's static binary runs under runner; the package's dynamic one
# under debrunner, with the target's C library.
case $architecture in
  amd64) processor=x86_64 runner="" debrunner="" ;;
  arm64) processor=aarch64 runner=qemu-aarch64 debrunner="qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
  armhf) processor=armv7 runner=qemu-arm debrunner="qemu-arm -L /usr/arm-linux-gnueabihf" ;;
  i386) processor=i686 runner="" debrunner="/usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib" ;;
  s390x) processor=s390x runner=qemu-s390x debrunner="qemu-s390x -L /usr/s390x-linux-gnu" ;;
  ppc64el) processor=ppc64le runner=qemu-ppc64le debrunner="qemu-ppc64le -L /usr/powerpc64le-linux-gnu" ;;
  riscv64) processor=riscv64 runner=qemu-riscv64 debrunner="qemu-riscv64 -L /usr/riscv64-linux-gnu" ;;
  armel) processor=armv5te runner=qemu-arm debrunner="qemu-arm -L /usr/arm-linux-gnueabi" ;;
  *) echo "packages: unknown architecture $architecture"; exit 1 ;;
esac
deb="$packages/tuplegen_${version}_${architecture}.deb"
tarball="$packages/tuplegen-${version}-Linux-${processor}.tar.gz"
zip="$packages/tuplegen-${version}-win64.zip"
source="$packages/tuplegen-${version}.tar.gz"
scratch=$(mktemp -d)
# The package comes off again even when a step after dpkg -i fails.
installed=""
trap 'rm -rf "$scratch"; if [ -n "$installed" ]; then dpkg -r tuplegen > /dev/null 2>&1; fi' EXIT

fail() {
  echo "packages ($architecture): $*"
  exit 1
}

native=""
[ "$architecture" = amd64 ] && native=yes
checked="$deb $tarball"
[ -n "$native" ] && checked="$checked $zip $source"
for file in $checked; do
  test -f "$file" || fail "no $file"
done

# Every error or warning fails; information-level tags are listed.
lintian --pedantic --display-info "$deb" > "$scratch/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$scratch/lintian"; then
  fail "lintian reports errors or warnings"
fi
grep -E '^(I|P|X): ' "$scratch/lintian" || echo "lintian: no tags"

# The package's architecture, and the C library it needs: the binary holds
# the C++ runtime, so libc6 is all.
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "the package is not for $architecture"
dpkg-deb -f "$deb" Depends | grep -Eqx 'libc6 \(>= 2\.[0-9]+\)' ||
  fail "the package depends on '$(dpkg-deb -f "$deb" Depends)', not on libc6 alone"

# The package's binary, as Debian hardens its own: position independent,
# stack protected, fortified, with read-only relocations bound at start
# (control-flow protection is not among Debian 12's flags).
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
debbinary="$scratch/deb/usr/bin/tuplegen"
hardening-check --nocfprotection "$debbinary" || fail "the package's binary lacks Debian's hardening"

# It writes what the native build writes, messages and status included.
for shape in "2 1" "-tupletype RGB 3 15" "-quiet 5 7" "-quiet 1 65535" "0 1"; do
  status=0
  # shellcheck disable=SC2086 # the shape is several words; no runner is no word
  $debrunner "$debbinary" $shape > "$scratch/deb.out" 2> "$scratch/deb.err" || status=$?
  expected=0
  # shellcheck disable=SC2086 # the shape is several words
  "$reference" $shape > "$scratch/ref.out" 2> "$scratch/ref.err" || expected=$?
  [ "$status" = "$expected" ] || fail "the package's tuplegen $shape ends with $status, the native one with $expected"
  cmp "$scratch/deb.out" "$scratch/ref.out" || fail "the package's tuplegen $shape writes another image"
  cmp "$scratch/deb.err" "$scratch/ref.err" || fail "the package's tuplegen $shape gives other messages"
done

# The files each archive must hold, in its own layout.
holds() {
  listing=$1
  shift
  for path in "$@"; do
    grep -qx "$path" "$listing" || fail "$(basename "$listing") lacks $path"
  done
}
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' > "$scratch/deb.list"
holds "$scratch/deb.list" usr/bin/tuplegen usr/share/man/man1/tuplegen.1.gz usr/share/doc/tuplegen/copyright \
  usr/share/doc/tuplegen/changelog.gz
top="tuplegen-${version}-Linux-${processor}"
tar -tzf "$tarball" > "$scratch/tarball.list"
holds "$scratch/tarball.list" "$top/bin/tuplegen" "$top/share/man/man1/tuplegen.1.gz" \
  "$top/share/doc/tuplegen/copyright" "$top/share/doc/tuplegen/changelog.gz"
if [ -n "$native" ]; then
  winroot="tuplegen-${version}-win64"
  unzip -Z1 "$zip" > "$scratch/zip.list"
  holds "$scratch/zip.list" "$winroot/tuplegen.exe" "$winroot/LICENSE.txt" "$winroot/README.md" \
    "$winroot/tuplegen.txt" "$winroot/CHANGELOG.md"
  tar -tzf "$source" > "$scratch/source.list"
  holds "$scratch/source.list" "tuplegen-${version}/CMakeLists.txt" "tuplegen-${version}/LICENSE" \
    "tuplegen-${version}/generator/driver.cpp" "tuplegen-${version}/imagelib/platform_posix.cpp"
  if grep -E '(^|/)(build|\.git)(/|$)' "$scratch/source.list"; then
    fail "the source archive holds build output or git's files"
  fi
fi

# The image of 2 1, stated byte for byte.
printf 'P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n\000\000\000\001\001\000\001\001' > "$scratch/expected.pam"

if [ -n "$native" ]; then
  # Installed for real, then removed.
  installed=yes
  dpkg -i "$deb"
  [ "$(tuplegen -version)" = "tuplegen $version" ] || fail "the installed tuplegen does not answer -version"
  [ "$(man -w tuplegen)" = /usr/share/man/man1/tuplegen.1.gz ] || fail "man -w tuplegen finds no page"
  tuplegen -quiet 2 1 | cmp - "$scratch/expected.pam" || fail "the installed tuplegen writes a wrong image"
  dpkg -r tuplegen
  installed=""
  ! test -e /usr/bin/tuplegen || fail "dpkg -r left /usr/bin/tuplegen"
fi

# The tarball's binary needs no loader and no library, and runs from
# wherever it is unpacked (under qemu-user, without the target's libraries,
# for another architecture).
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
binary="$scratch/unpacked/$top/bin/tuplegen"
if readelf -l "$binary" | grep -q INTERP || readelf -d "$binary" | grep -q NEEDED; then
  fail "the tarball's binary is not linked statically"
fi
# shellcheck disable=SC2086 # no runner is no word
$runner "$binary" -quiet 2 1 | cmp - "$scratch/expected.pam" || fail "the unpacked tuplegen writes a wrong image"

if [ -n "$native" ]; then
  # The Windows program runs from its unpacked archive, alone, under Wine.
  unzip -q "$zip" -d "$scratch/windows"
  WINEDEBUG=-all wine "$scratch/windows/$winroot/tuplegen.exe" -quiet 2 1 > "$scratch/windows.pam"
  cmp "$scratch/windows.pam" "$scratch/expected.pam" || fail "the unpacked tuplegen.exe writes a wrong image"
fi

for file in $checked; do
  echo "$(basename "$file"): $(wc -c < "$file") bytes"
done
echo "packages checked for $architecture"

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
#   packages_test.sh FOLDER VERSION BUILD REFERENCE
#
# BUILD is the Debian package's build folder (build/package, or
# build/package-<arch> for another architecture); what the check needs of
# the architecture comes from its CMake cache and CPack configuration: the
# architecture's Debian name, the tarball's name, what runs its binaries
# here. REFERENCE is the native tuplegen that the package's binary must
# agree with. Another architecture's tarball binary runs under qemu-user,
# its package's binary with the target's C library.
# Needs root (dpkg -i), lintian, man-db, unzip, Wine and qemu-user; CI runs it.
set -eu
packages=$1
version=$2
build=$3
reference=$4

# cached NAME: the value of NAME in the build's CMake cache, a list's items
# separated by spaces.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | tr ';' ' '
}
architecture=$(cached TUPLEGEN_DEB_ARCH)
native=""
if [ -z "$architecture" ]; then
  native=yes
  architecture=$(dpkg --print-architecture)
fi
# The package's dynamic binary runs under debrunner (the build's emulator,
# with the target's C library: qemu-user, or for i386 its own loader); the
# tarball's static one under runner (qemu-user alone, or nothing where the
# kernel runs it).
debrunner=$(cached CMAKE_CROSSCOMPILING_EMULATOR)
runner=$(cached TUPLEGEN_QEMU)
objdump=objdump
triple=$(cached TUPLEGEN_TRIPLE)
[ -z "$triple" ] || objdump=$triple-objdump
top=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$top" ] || { echo "packages: $build/CPackConfig.cmake names no package file"; exit 1; }
deb="$packages/tuplegen_${version}_${architecture}.deb"
tarball="$packages/$top.tar.gz"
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
# stack protected, fortified, with read-only relocations bound at start, and
# where the architecture has it (amd64, arm64: Debian 13's flags), with
# control-flow protection. That protection is in the code: the program's
# functions (main, in the unstripped build) begin with a landing pad
# (endbr64; on arm64 paciasp, which is one too). The linker marks the
# binary as protected only if every object linked is, the C library's start
# files included; Debian 12's are not, so there hardening-check's own test
# of the mark is left out, and kept wherever the binary is marked.
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
debbinary="$scratch/deb/usr/bin/tuplegen"
case $architecture in
  amd64 | arm64)
    entry=$("$objdump" -d --no-show-raw-insn --disassemble=main "$build/tuplegen" |
      awk '/<main>:$/ { getline; print $2; exit }')
    case $entry in
      endbr64 | paciasp | bti) ;;
      *) fail "main begins with '$entry', not a control-flow landing pad" ;;
    esac
    if readelf -n "$debbinary" | grep -Eq 'feature: (IBT, SHSTK|BTI, PAC)'; then
      hardening-check "$debbinary" || fail "the package's binary lacks Debian's hardening"
    else
      echo "control-flow protection: in the code (main begins with $entry); not marked, as the C library's start files are not"
      hardening-check --nocfprotection "$debbinary" || fail "the package's binary lacks Debian's hardening"
    fi
    ;;
  *) hardening-check --nocfprotection "$debbinary" || fail "the package's binary lacks Debian's hardening" ;;
esac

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

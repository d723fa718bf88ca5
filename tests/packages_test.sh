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
# here. REFERENCE is the native tuplegen that the package's binaries must
# agree with; the native tuplefold is the one beside it. Each archive holds
# both programs, tuplegen and tuplefold, and each is checked alike. Another
# architecture's tarball binaries run under qemu-user, its package's
# binaries with the target's C library.
# Needs root (dpkg -i), lintian, man-db, unzip, Wine and qemu-user; CI runs it.
set -eu
packages=$1
version=$2
build=$3
reference=$4
foldreference=$(dirname "$reference")/tuplefold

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
programs="tuplegen tuplefold"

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

# The package's binaries, as Debian hardens its own: position independent,
# stack protected, fortified, with read-only relocations bound at start, and
# where the architecture has it (amd64, arm64: Debian 13's flags), with
# control-flow protection. That protection is in the code: each program's
# functions (main, in the unstripped build) begin with a landing pad
# (endbr64; on arm64 paciasp, which is one too). The linker marks a
# binary as protected only if every object linked is, the C library's start
# files included; Debian 12's are not, so there hardening-check's own test
# of the mark is left out, and kept wherever the binary is marked.
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
for program in $programs; do
  debbinary="$scratch/deb/usr/bin/$program"
  test -f "$debbinary" || fail "the package holds no usr/bin/$program"
  case $architecture in
    amd64 | arm64)
      entry=$("$objdump" -d --no-show-raw-insn --disassemble=main "$build/$program" |
        awk '/<main>:$/ { getline; print $2; exit }')
      case $entry in
        endbr64 | paciasp | bti) ;;
        *) fail "$program's main begins with '$entry', not a control-flow landing pad" ;;
      esac
      if readelf -n "$debbinary" | grep -Eq 'feature: (IBT, SHSTK|BTI, PAC)'; then
        hardening-check "$debbinary" || fail "the package's $program lacks Debian's hardening"
      else
        echo "control-flow protection of $program: in the code (main begins with $entry); not marked, as the C library's start files are not"
        hardening-check --nocfprotection "$debbinary" || fail "the package's $program lacks Debian's hardening"
      fi
      ;;
    *) hardening-check --nocfprotection "$debbinary" || fail "the package's $program lacks Debian's hardening" ;;
  esac
done
debbinary="$scratch/deb/usr/bin/tuplegen"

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

# fold_agrees RUNNER BINARY WHAT: the tuplefold BINARY (started by RUNNER,
# which may be no word) writes what the native one writes from the same
# rows of the native tuplegen, messages and status included: the folded
# picture, the Hald CLUT, the .cube, and refusals of each kind.
fold_agrees() {
  for case in "3 15:" "3 15:-hald" "3 3:-cube" "-tupletype GRAYSCALE 1 65535:-width 512" \
    "2 1:-width 3" "2 1:-hald" "1 300:-cube"; do
    row=${case%%:*}
    options=${case#*:}
    # shellcheck disable=SC2086 # the row's arguments are several words
    "$reference" -quiet $row > "$scratch/row.pam"
    status=0
    # shellcheck disable=SC2086 # the options are several words; no runner is no word
    $1 "$2" $options < "$scratch/row.pam" > "$scratch/fold.out" 2> "$scratch/fold.err" || status=$?
    expected=0
    # shellcheck disable=SC2086 # the options are several words
    "$foldreference" $options < "$scratch/row.pam" > "$scratch/foldref.out" 2> "$scratch/foldref.err" || expected=$?
    [ "$status" = "$expected" ] || fail "$3 tuplefold $options on $row ends with $status, the native one with $expected"
    cmp "$scratch/fold.out" "$scratch/foldref.out" || fail "$3 tuplefold $options on $row writes other bytes"
    cmp "$scratch/fold.err" "$scratch/foldref.err" || fail "$3 tuplefold $options on $row gives other messages"
  done
}
fold_agrees "$debrunner" "$scratch/deb/usr/bin/tuplefold" "the package's"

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
  usr/share/doc/tuplegen/changelog.gz usr/bin/tuplefold usr/share/man/man1/tuplefold.1.gz
tar -tzf "$tarball" > "$scratch/tarball.list"
holds "$scratch/tarball.list" "$top/bin/tuplegen" "$top/share/man/man1/tuplegen.1.gz" \
  "$top/share/doc/tuplegen/copyright" "$top/share/doc/tuplegen/changelog.gz" "$top/bin/tuplefold" \
  "$top/share/man/man1/tuplefold.1.gz"
if [ -n "$native" ]; then
  winroot="tuplegen-${version}-win64"
  unzip -Z1 "$zip" > "$scratch/zip.list"
  holds "$scratch/zip.list" "$winroot/tuplegen.exe" "$winroot/LICENSE.txt" "$winroot/README.md" \
    "$winroot/tuplegen.txt" "$winroot/CHANGELOG.md" "$winroot/tuplefold.exe" "$winroot/tuplefold.txt"
  tar -tzf "$source" > "$scratch/source.list"
  holds "$scratch/source.list" "tuplegen-${version}/CMakeLists.txt" "tuplegen-${version}/LICENSE" \
    "tuplegen-${version}/generator/driver.cpp" "tuplegen-${version}/imagelib/platform_posix.cpp" \
    "tuplegen-${version}/fold/driver.cpp" "tuplegen-${version}/docs/tuplefold.1.in"
  if grep -E '(^|/)(build|\.git)(/|$)' "$scratch/source.list"; then
    fail "the source archive holds build output or git's files"
  fi
fi

# The image of 2 1, stated byte for byte.
printf 'P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n\000\000\000\001\001\000\001\001' > "$scratch/expected.pam"
# And folded into a square, its bytes as they were.
printf 'P7\nWIDTH 2\nHEIGHT 2\nDEPTH 2\nMAXVAL 1\nENDHDR\n\000\000\000\001\001\000\001\001' > "$scratch/folded.pam"

if [ -n "$native" ]; then
  # Installed for real, then removed.
  installed=yes
  dpkg -i "$deb"
  [ "$(tuplegen -version)" = "tuplegen $version" ] || fail "the installed tuplegen does not answer -version"
  [ "$(man -w tuplegen)" = /usr/share/man/man1/tuplegen.1.gz ] || fail "man -w tuplegen finds no page"
  tuplegen -quiet 2 1 | cmp - "$scratch/expected.pam" || fail "the installed tuplegen writes a wrong image"
  [ "$(tuplefold -version)" = "tuplefold $version" ] || fail "the installed tuplefold does not answer -version"
  [ "$(man -w tuplefold)" = /usr/share/man/man1/tuplefold.1.gz ] || fail "man -w tuplefold finds no page"
  tuplegen -quiet 2 1 | tuplefold | cmp - "$scratch/folded.pam" || fail "the installed tuplefold writes a wrong image"
  dpkg -r tuplegen
  installed=""
  for program in $programs; do
    ! test -e "/usr/bin/$program" || fail "dpkg -r left /usr/bin/$program"
  done
fi

# The tarball's binaries need no loader and no library, and run from
# wherever they are unpacked (under qemu-user, without the target's
# libraries, for another architecture).
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
for program in $programs; do
  binary="$scratch/unpacked/$top/bin/$program"
  if readelf -l "$binary" | grep -q INTERP || readelf -d "$binary" | grep -q NEEDED; then
    fail "the tarball's $program is not linked statically"
  fi
done
# shellcheck disable=SC2086 # no runner is no word
$runner "$scratch/unpacked/$top/bin/tuplegen" -quiet 2 1 | cmp - "$scratch/expected.pam" ||
  fail "the unpacked tuplegen writes a wrong image"
fold_agrees "$runner" "$scratch/unpacked/$top/bin/tuplefold" "the tarball's"

if [ -n "$native" ]; then
  # The Windows programs run from their unpacked archive, alone, under Wine.
  unzip -q "$zip" -d "$scratch/windows"
  WINEDEBUG=-all wine "$scratch/windows/$winroot/tuplegen.exe" -quiet 2 1 > "$scratch/windows.pam"
  cmp "$scratch/windows.pam" "$scratch/expected.pam" || fail "the unpacked tuplegen.exe writes a wrong image"
  WINEDEBUG=-all wine "$scratch/windows/$winroot/tuplefold.exe" < "$scratch/expected.pam" > "$scratch/windows.pam"
  cmp "$scratch/windows.pam" "$scratch/folded.pam" || fail "the unpacked tuplefold.exe writes a wrong image"
fi

for file in $checked; do
  echo "$(basename "$file"): $(wc -c < "$file") bytes"
done
echo "packages checked for $architecture"

#!/bin/sh
# Checks the release packages in the folder $1, as a user would meet them:
# lintian finds no error or warning in the Debian package; each archive
# holds what it should; the Debian package installs, runs, shows its manual
# and uninstalls; the tarball's binary runs from wherever it is unpacked, and
# the zip's under Wine.
# Needs root (dpkg -i), lintian, man-db, unzip and Wine; CI runs it.
set -eu
packages=$1
version=$2
deb="$packages/tuplegen_${version}_amd64.deb"
tarball="$packages/tuplegen-${version}-Linux-x86_64.tar.gz"
zip="$packages/tuplegen-${version}-win64.zip"
source="$packages/tuplegen-${version}.tar.gz"
scratch=$(mktemp -d)
# The package comes off again even when a step after dpkg -i fails.
installed=""
trap 'rm -rf "$scratch"; if [ -n "$installed" ]; then dpkg -r tuplegen > /dev/null 2>&1; fi' EXIT

fail() {
  echo "packages: $*"
  exit 1
}

for file in "$deb" "$tarball" "$zip" "$source"; do
  test -f "$file" || fail "no $file"
done

# Every error or warning fails; information-level tags are listed.
lintian --pedantic --display-info "$deb" > "$scratch/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$scratch/lintian"; then
  fail "lintian reports errors or warnings"
fi
grep -E '^(I|P|X): ' "$scratch/lintian" || echo "lintian: no tags"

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
top="tuplegen-${version}-Linux-x86_64"
tar -tzf "$tarball" > "$scratch/tarball.list"
holds "$scratch/tarball.list" "$top/bin/tuplegen" "$top/share/man/man1/tuplegen.1.gz" \
  "$top/share/doc/tuplegen/copyright" "$top/share/doc/tuplegen/changelog.gz"
top="tuplegen-${version}-win64"
unzip -Z1 "$zip" > "$scratch/zip.list"
holds "$scratch/zip.list" "$top/tuplegen.exe" "$top/LICENSE.txt" "$top/README.md" "$top/tuplegen.txt" \
  "$top/CHANGELOG.md"
tar -tzf "$source" > "$scratch/source.list"
holds "$scratch/source.list" "tuplegen-${version}/CMakeLists.txt" "tuplegen-${version}/LICENSE" \
  "tuplegen-${version}/generator/driver.cpp" "tuplegen-${version}/imagelib/platform_posix.cpp"
if grep -E '(^|/)(build|\.git)(/|$)' "$scratch/source.list"; then
  fail "the source archive holds build output or git's files"
fi

# The image of 2 1, stated byte for byte.
printf 'P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n\000\000\000\001\001\000\001\001' > "$scratch/expected.pam"

# Installed for real, then removed.
installed=yes
dpkg -i "$deb"
[ "$(tuplegen -version)" = "tuplegen $version" ] || fail "the installed tuplegen does not answer -version"
[ "$(man -w tuplegen)" = /usr/share/man/man1/tuplegen.1.gz ] || fail "man -w tuplegen finds no page"
tuplegen -quiet 2 1 | cmp - "$scratch/expected.pam" || fail "the installed tuplegen writes a wrong image"
dpkg -r tuplegen
installed=""
! test -e /usr/bin/tuplegen || fail "dpkg -r left /usr/bin/tuplegen"

# The tarball runs from wherever it is unpacked.
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
"$scratch/unpacked/tuplegen-${version}-Linux-x86_64/bin/tuplegen" -quiet 2 1 | cmp - "$scratch/expected.pam" ||
  fail "the unpacked tuplegen writes a wrong image"

# The Windows program runs from its unpacked archive, alone, under Wine.
unzip -q "$zip" -d "$scratch/windows"
WINEDEBUG=-all wine "$scratch/windows/tuplegen-${version}-win64/tuplegen.exe" -quiet 2 1 > "$scratch/windows.pam"
cmp "$scratch/windows.pam" "$scratch/expected.pam" || fail "the unpacked tuplegen.exe writes a wrong image"

for file in "$deb" "$tarball" "$zip" "$source"; do
  echo "$(basename "$file"): $(wc -c < "$file") bytes"
done
echo "packages checked"

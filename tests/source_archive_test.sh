#!/bin/sh
# The source archive holds every file that git tracks, and nothing else,
# even when the checkout lies below a folder named build and holds files
# that git doesn't track: it packs a fresh clone of the tree at $1 made in
# SCRATCH/build/tuplegen, after putting in such files where a user's steps
# leave them (page/node_modules from the browser test's npm ci, a stray
# file at the top, one beside tracked ones).
#
#   source_archive_test.sh SOURCE_TREE
#
# Needs git; exits 77 (skipped) where the tree is not a git checkout.
set -eu
tree=$1
if ! command -v git > /dev/null || ! git -C "$tree" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  echo "source archive: $tree is not a git checkout"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone="$scratch/build/tuplegen"
git clone -q "$tree" "$clone"
mkdir -p "$clone/page/node_modules/puppeteer-core"
echo '{}' > "$clone/page/node_modules/puppeteer-core/package.json"
echo notes > "$clone/notes.txt"
echo draft > "$clone/wasm/draft [copy].mjs"
cmake -S "$clone" -B "$clone/build/source" > "$scratch/configure.log" || { cat "$scratch/configure.log"; exit 1; }
(cd "$clone/build/source" && cpack --config CPackSourceConfig.cmake > "$scratch/cpack.log") ||
  { cat "$scratch/cpack.log"; exit 1; }
archive=$(find "$clone/build/source" -maxdepth 1 -name 'tuplegen-*.tar.gz')
[ -n "$archive" ] || { echo "source archive: cpack wrote no archive"; exit 1; }
# Files only, without the archive's top folder.
tar -tzf "$archive" | grep -v '/$' | sed 's|^[^/]*/||' | sort > "$scratch/packed"
git -C "$clone" ls-files | sort > "$scratch/tracked"
if ! diff "$scratch/tracked" "$scratch/packed"; then
  echo "source archive: the archive's files (>) differ from git's (<)"
  exit 1
fi
echo "source archive: $(wc -l < "$scratch/packed") files, as git tracks them"

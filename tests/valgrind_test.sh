#!/bin/sh
# Runs a few whole programs under valgrind's memcheck: no errors and nothing
# definitely lost, on success, on a rejection and on a failed write. Memory
# kept until exit by design (the option table) stays reachable.
set -u
binary=$1
if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed (apt-get install -y --no-install-recommends valgrind): memcheck runs skipped"
  exit 77
fi
failures=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
check() {
  expected=$1 target=$2
  shift 2
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    "$binary" "$@" > "$target" 2> "$log"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "tuplegen $* > $target: status $status, expected $expected"
    cat "$log"
    failures=$((failures + 1))
  fi
}
check 0 /dev/null 2 1
check 0 /dev/null -tupletype RGB 3 2
check 0 /dev/null -quiet 1 65535
check 0 /dev/null -help
check 1 /dev/null 0 1
check 1 /dev/null -unknown 1 1
check 1 /dev/full 3 15
[ "$failures" -eq 0 ] && echo "memcheck clean"
exit "$failures"

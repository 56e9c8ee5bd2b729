#!/usr/bin/env bash
# Builds and runs every benchmark; extra arguments go to each benchmark binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
build="${ORVANTA_BUILD_DIR:-$root/build}"
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done

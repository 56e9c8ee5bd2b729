#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the committed .clang-format;
# `bash scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
if clang-format --dry-run -Werror --style=file "${files[@]}"; then
  echo "check-format: ok (${#files[@]} files)"
else
  echo "check-format: the files above differ from .clang-format; run bash scripts/check-format.sh --fix" >&2
  exit 1
fi

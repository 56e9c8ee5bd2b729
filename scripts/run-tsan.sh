#!/usr/bin/env bash
# Builds the project with ThreadSanitizer into build-tsan/ and runs the suite
# label by label with the suppressions of tests/tsan.supp (uninstrumented
# third parties only). Each test process writes its reports to
# build-tsan/tsan-logs/<label>/r.<pid>; the script ends with the number of
# report files per label and a non-zero status when any test failed.
# Not part of CI. Usage: scripts/run-tsan.sh [label...] (default: every label).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANTA_BUILD_DIR:-$root/build-tsan}"
jobs="${ORVANTA_JOBS:-4}"
ORVANTA_BUILD_DIR="$build" ORVANTA_BUILD_TYPE="${ORVANTA_BUILD_TYPE:-RelWithDebInfo}" \
  ORVANTA_CMAKE_ARGS="-DORVANTA_TSAN=ON" ORVANTA_JOBS="$jobs" bash "$root/scripts/build.sh" || exit 1
cd "$build" || exit 1
labels=("$@")
if [ ${#labels[@]} -eq 0 ]; then
  mapfile -t labels < <(ctest --print-labels | sed -n 's/^  //p')
fi
status=0
for label in "${labels[@]}"; do
  logs="$build/tsan-logs/$label"
  rm -rf "$logs" && mkdir -p "$logs"
  TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=0 second_deadlock_stack=1 log_path=$logs/r" \
    ctest -L "^$label\$" -j "$jobs" --output-on-failure >"$logs/ctest.txt" 2>&1 || status=1
  reports=$(find "$logs" -name 'r.*' | wc -l)
  echo "$label: $(grep -c 'WARNING: ThreadSanitizer' "$logs"/r.* 2>/dev/null | awk -F: '{s+=$2} END {print s+0}') reports in $reports files, $(tail -n 20 "$logs/ctest.txt" | grep 'tests passed' || echo 'no summary')"
done
exit $status

#!/usr/bin/env bash
# Keeps the library order: a file under src/cpp/ may include headers of its own
# library and of the libraries before it in LAYERS, never of a later one. A
# library is the deepest folder of LAYERS that holds the file. Headers in an
# impl/ folder are their library's own: no other library includes them. Prints
# every offending include as "file:line: <library> includes <header> ..." and
# exits 1 when there is one. Headers that are not under src/cpp/ (system, Qt,
# generated into the build tree) are not checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/src/cpp}"

# Bottom first. The control adapters and the application come last: only the
# application uses the adapters, and nothing uses the application.
LAYERS=(
  base
  camera
  bench
  mount
  profile_result
  beam_data
  beam_image_profiler
  control
  viewers
  events
  stream
  remote
  control/adapters
  app
)

cd "$src"
layer_list="$(printf '%s\n' "${LAYERS[@]}")"
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||' | sort >"${TMPDIR:-/tmp}/layers.$$"
trap 'rm -f "${TMPDIR:-/tmp}/layers.$$"' EXIT

# One awk pass: learn where every header lives, then resolve each quoted
# include the way the compiler does (the including file's folder first, then
# the one header of that name anywhere in the tree).
awk -v layer_list="$layer_list" -v files="${TMPDIR:-/tmp}/layers.$$" '
function library_of(path,    best, i, l) {
  best = ""
  for (i = 1; i <= n_layers; i++) {
    l = layers[i]
    if (index(path, l "/") == 1 && length(l) > length(best)) best = l
  }
  return best
}
function rank_of(lib,    i) {
  for (i = 1; i <= n_layers; i++) if (layers[i] == lib) return i
  return 0
}
function dir_of(path) { return (path ~ /\//) ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
function base_of(path) { sub(/.*\//, "", path); return path }
BEGIN {
  n_layers = split(layer_list, layers, "\n")
  while ((getline f < files) > 0) {
    all[f] = 1
    b = base_of(f)
    if (b in where) where[b] = where[b] " " f; else where[b] = f
  }
  close(files)
  bad = 0
  for (f in all) {
    lib = library_of(f)
    if (lib == "") { printf "%s: not inside any library of the order\n", f; bad = 1; continue }
    line_no = 0
    while ((getline line < f) > 0) {
      line_no++
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      inc = line; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      target = ""
      local = dir_of(f) "/" inc
      sub(/^\.\//, "", local)
      if (local in all) target = local
      else {
        n = split(where[base_of(inc)], cands, " ")
        hits = 0
        for (k = 1; k <= n; k++) {
          c = cands[k]
          if (c == inc || substr(c, length(c) - length(inc)) == "/" inc) { target = c; hits++ }
        }
        if (hits > 1) { printf "%s:%d: \"%s\" names more than one header (%s)\n", f, line_no, inc, where[base_of(inc)]; bad = 1; continue }
      }
      if (target == "") continue
      tlib = library_of(target)
      if (tlib == lib) continue
      if (target ~ /(^|\/)impl\//) {
        printf "%s:%d: %s includes %s, which is private to %s\n", f, line_no, lib, target, tlib
        bad = 1
        continue
      }
      if (rank_of(tlib) > rank_of(lib)) {
        printf "%s:%d: %s includes %s of %s, which comes later in the library order\n", f, line_no, lib, target, tlib
        bad = 1
      }
    }
    close(f)
  }
  exit bad
}' </dev/null && { echo "check-layers: ok"; exit 0; }
echo "check-layers: includes against the library order (scripts/check-layers.sh lists it)" >&2
exit 1

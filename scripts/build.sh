#!/usr/bin/env bash
# Configures and builds the project into build/ (incremental; ccache when present).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANTA_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ORVANTA_BUILD_TYPE:-RelWithDebInfo}" ${ORVANTA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${ORVANTA_JOBS:-$(nproc)}"

#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks the library order and the
# formatting, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/build.sh"
cd "${ORVANTA_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "$(nproc)" "$@"

#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts the application on the
# simulated optical bench (two simulated cameras and the mount emulator).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build="${ORVANTA_BUILD_DIR:-$root/build}"
export ORVANTA_CAMERA_BACKEND="${ORVANTA_CAMERA_BACKEND:-bench}"
app="$build/src/cpp/app/orvanta-system"
# Without a display (a bare server or a CI shell) run under a virtual one.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"

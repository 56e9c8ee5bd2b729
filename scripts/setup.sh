#!/usr/bin/env bash
# Installs everything the project needs from Debian 12 packages, then proves
# the list on this machine. Idempotent: skips apt when all packages are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git clang-format
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-templates2
  qml-module-qtquick-dialogs qml-module-qtquick-privatewidgets qml-module-qt-labs-platform
  qml-module-qt-labs-settings qml-module-qt-labs-folderlistmodel qml-module-qtgraphicaleffects
  qml-module-qttest qml-module-qtqml-models2 qmlscene libqt5sql5-sqlite
  libopencv-dev libfftw3-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler python3-grpcio python3-protobuf
  libasio-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  gstreamer1.0-libav ffmpeg libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libaravis-dev libusb-1.0-0-dev aravis-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb imagemagick fonts-symbola fonts-dejavu-core iproute2 util-linux
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# Prove the list on this machine (a CI machine may hold packages installed by hand).
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/check-setup.sh"

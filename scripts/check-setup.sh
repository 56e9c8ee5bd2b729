#!/usr/bin/env bash
# Proves that the packages the project needs work on this machine.
set -euo pipefail
fail=0

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/imports.qml" <<'QML'
import QtQuick 2.14
import QtQuick.Window 2.14
import QtQuick.Layouts 1.14
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Controls.Material 2.12
import QtQuick.Templates 2.15 as T
import QtQuick.Dialogs 1.3
import QtQuick.PrivateWidgets 1.1
import Qt.labs.platform 1.1
import Qt.labs.settings 1.0
import Qt.labs.folderlistmodel 2.1
import QtGraphicalEffects 1.15
import QtQml.Models 2.1
import QtTest 1.15
Item { Timer { interval: 0; running: true; onTriggered: { console.log("imports-ok"); Qt.quit() } } }
QML
# Qt.quit() before the event loop runs is lost: quit from a timer, once it runs.
out=$(XDG_RUNTIME_DIR="$tmp" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software timeout 60 /usr/lib/qt5/bin/qmlscene "$tmp/imports.qml" 2>&1 || true)
if grep -q imports-ok <<<"$out"; then
  echo "check: QML modules ok"
else
  echo "check: QML modules FAILED:"; echo "$out"; fail=1
fi

gst_ok=1
for e in appsrc videoconvert videoscale openh264enc h264parse rtph264pay udpsink; do
  if ! gst-inspect-1.0 "$e" >/dev/null 2>&1; then echo "check: GStreamer element $e MISSING"; gst_ok=0; fail=1; fi
done
[ $gst_ok -eq 1 ] && echo "check: GStreamer elements ok"

# The stream tests' two independent receivers: GStreamer's decoders and ffmpeg.
rx_ok=1
for e in udpsrc rtph264depay openh264dec avdec_h264 appsink; do
  if ! gst-inspect-1.0 "$e" >/dev/null 2>&1; then echo "check: GStreamer receiver element $e MISSING"; rx_ok=0; fail=1; fi
done
if ! command -v ffmpeg >/dev/null; then echo "check: ffmpeg MISSING"; rx_ok=0; fail=1; fi
[ $rx_ok -eq 1 ] && echo "check: stream receivers ok"

if command -v arv-fake-gv-camera-0.8 >/dev/null; then echo "check: arv-fake-gv-camera-0.8 ok"; else echo "check: arv-fake-gv-camera-0.8 MISSING"; fail=1; fi
exit $fail

import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

Item {
    id: root
    width: 400
    height: 300

    CameraControllerWindow { id: window }

TestCase {
    name: "CameraControllerWindow"
    when: windowShown

    function item(name) {
        const found = findChild(window.contentItem, name);
        verify(found !== null, name);
        return found;
    }
    function setCameras(nearConnected, farConnected, streaming) {
        for (const [cam, connected] of [[cam1, nearConnected], [cam2, farConnected]]) {
            cam.connected = connected;
            cam.isStreaming = connected && streaming;
            cam.exposureMax = connected ? 10000 : 0;
            cam.gainMax = connected ? 48 : 0;
        }
    }
    function init() {
        backend.calls = [];
        backend.userTrigger = false;
        backend.isAutoAligning = false;
        backend.isOptimizingCameraBrightness = false;
        setCameras(false, false, false);
        window.show();
        waitForRendering(window.contentItem);
    }
    function cleanup() { window.close(); }

    function test_enablement_data() {
        return [
            { tag: "no camera", near: false, far: false, streaming: false,
              trigger: false, fps: false, nearRow: false, farRow: false, stream: false, note: false },
            { tag: "near only", near: true, far: false, streaming: false,
              trigger: true, fps: true, nearRow: true, farRow: false, stream: false, note: false },
            { tag: "both", near: true, far: true, streaming: false,
              trigger: true, fps: true, nearRow: true, farRow: true, stream: true, note: false },
            { tag: "streaming", near: true, far: true, streaming: true,
              trigger: false, fps: true, nearRow: true, farRow: true, stream: true, note: true },
        ];
    }
    function test_enablement(data) {
        setCameras(data.near, data.far, data.streaming);
        compare(item("autoTriggerBox").enabled, data.trigger);
        compare(item("externalTriggerBox").enabled, data.trigger);
        compare(item("streamingTriggerNote").visible, data.note);
        compare(item("fpsSlider").enabled, data.fps);
        compare(item("fpsBox").enabled, data.fps);
        compare(findChild(item("nearRow"), "exposureBox").enabled, data.nearRow);
        compare(findChild(item("nearRow"), "gainSlider").enabled, data.nearRow);
        compare(findChild(item("farRow"), "exposureSlider").enabled, data.farRow);
        compare(findChild(item("farRow"), "gainBox").enabled, data.farRow);
        compare(item("cameraStreamButton").enabled, data.stream);
        compare(item("cameraStreamButton").text, data.streaming ? "Stop Stream" : "Start Stream");
    }

    function test_externalTrigger() {
        setCameras(true, true, false);
        mouseClick(item("externalTriggerBox"));
        compare(backend.userTrigger, true);
        verify(!item("fpsPane").visible);
        verify(item("activationPane").visible);
        compare(item("activationBox").count, 3);
        compare(item("activationBox").textAt(2), "Any Edge");
        backend.triggerActivation = 1;
        compare(item("activationBox").currentText, "Falling Edge");
        // The keyboard, as a second click this soon would make a double click.
        item("autoTriggerBox").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(backend.userTrigger, false);
        verify(item("fpsPane").visible);
    }

    // Showing the window and following a property write nothing back: an
    // exposure with two decimals and a gain of 0.55 stay as they are.
    function test_followingWritesNothing() {
        setCameras(true, true, false);
        cam1.exposure = 1000.25; cam1.gain = 0.55;
        window.close(); window.show(); waitForRendering(window.contentItem);
        cam1.exposureMax = 20000;
        compare(cam1.exposure, 1000.25);
        compare(cam1.gain, 0.55);
        compare(backend.cameraHz, 30);
    }

    // A slider's move does not write; a spin box writes on the operator's edit.
    function test_sliderWritesOnRelease() {
        setCameras(true, true, false);
        cam1.exposure = 1000;
        const slider = findChild(item("nearRow"), "exposureSlider");
        slider.value = 2000.5;  // a move without release
        compare(cam1.exposure, 1000);
        const box = findChild(item("nearRow"), "gainBox");
        cam1.gain = 1.0;
        box.increase(); box.valueModified();
        compare(cam1.gain, 1.5);
    }

    function test_brightnessButtons() {
        setCameras(true, true, false);
        const exposureButton = findChild(item("nearRow"), "autoExposureButton");
        verify(!exposureButton.enabled);  // the near camera does not stream
        verify(!findChild(item("farRow"), "autoGainButton").visible);
        setCameras(true, true, true);
        verify(exposureButton.enabled);
        compare(exposureButton.text, "Auto Exposure Once");
        mouseClick(exposureButton);
        compare(backend.calls[backend.calls.length - 1][0], "StartExposureOptimized");
        backend.isOptimizingCameraBrightness = true;
        compare(exposureButton.text, "Stop Auto Brightness");
        compare(findChild(item("nearRow"), "autoGainButton").text, "Stop Auto Brightness");
        verify(exposureButton.enabled);
        verify(!item("reconnectButton").enabled);
        verify(!item("cameraStreamButton").enabled);
        mouseClick(exposureButton);
        compare(backend.calls[backend.calls.length - 1][0], "StopBrightnessOptimized");
    }

    function test_savedText_data() {
        return [{ tag: "0.4 s", ms: 400, text: "Saved: now" }, { tag: "3.4 s", ms: 3400, text: "Saved: 3 secs ago" }];
    }
    function test_savedText(data) {
        const now = new Date();
        compare(window.savedText(new Date(now.getTime() - data.ms), now), data.text);
    }

    // The confirmation's texts follow the mode; Cancel keeps it, Yes toggles it.
    function test_ptpDialog() {
        setCameras(true, true, false);
        const dialog = findChild(window, "ptpDialog");
        backend.cameraPtpEnabled = false;
        compare(item("ptpButton").text, "Enable PTP");
        mouseClick(item("ptpButton"));
        tryCompare(dialog, "opened", true);
        compare(findChild(dialog, "ptpText").text, "Are you sure you want to enable the PTP mode?\n");
        dialog.reject();
        tryCompare(dialog, "visible", false);
        compare(backend.cameraPtpEnabled, false);
        backend.cameraPtpEnabled = true;
        compare(item("ptpButton").text, "Disable PTP");
        mouseClick(item("ptpButton"));
        tryCompare(dialog, "opened", true);
        compare(findChild(dialog, "ptpText").text, "Are you sure you want to disable the PTP mode?\n");
        dialog.accept();
        tryCompare(dialog, "visible", false);
        compare(backend.cameraPtpEnabled, false);
        // Locked while streaming or aligning.
        setCameras(true, true, true);
        verify(!item("ptpButton").enabled);
        setCameras(true, true, false);
        backend.isAutoAligning = true;
        verify(!item("ptpButton").enabled);
    }

    // In history view no camera is connected, reconnected or streamed.
    function test_historyViewLocksTheConnections() {
        setCameras(true, true, false);
        backend.isHistoryViewMode = true;
        verify(!item("reconnectButton").enabled);
        verify(!item("cameraStreamButton").enabled);
        verify(!findChild(item("nearStatus"), "connectionButton").enabled);
        verify(!findChild(item("farStatus"), "connectionButton").enabled);
        backend.isHistoryViewMode = false;
        verify(item("reconnectButton").enabled);
        verify(findChild(item("nearStatus"), "connectionButton").enabled);
    }
}

TestCase {
    name: "CameraSelectionDialog"
    when: windowShown

    CameraSelectionDialog { id: dialog; cameraIndex: 1; label: "Select Near Field Camera" }
    SignalSpy { id: readySpy; target: backend; signalName: "availableCameraSerialNumberReady" }
    SignalSpy { id: tickSpy; signalName: "triggered" }

    // The keys asked for on opening arrive at once, but the list stays empty
    // until the first tick of the one-second timer; then every tick asks
    // again and each answer is shown as it comes.
    function test_listFillsOnTimerAndConnects() {
        backend.calls = [];
        readySpy.clear();
        tickSpy.target = findChild(dialog, "refreshTimer");
        tickSpy.clear();
        compare(tickSpy.target.interval, 1000);
        verify(!tickSpy.target.running);
        dialog.open();
        tryCompare(dialog, "opened", true);
        verify(tickSpy.target.running);
        tryCompare(readySpy, "count", 1);
        compare(tickSpy.count, 0);
        compare(dialog.keys.length, 0);
        tickSpy.wait(3000);
        compare(dialog.keys, ["NEAR-1", "NEAR-2"]);
        compare(backend.calls[0], ["RequestAvailableCameraSerialNumber", 0]);
        compare(backend.calls.filter(function (c) { return c[0] === "GetAvailableCameraSerialNumber"; }).length, 0);
        // A newer answer replaces the list, and the current key stays current.
        const button = findChild(dialog.contentItem, "cameraKey_NEAR-2");
        mouseClick(button);
        compare(dialog.currentIndex, 1);
        backend.availableCameras = ["NEAR-2", "FAR-1", "NEAR-3"];
        tickSpy.wait(3000);
        tryCompare(readySpy, "count", 3);
        compare(dialog.keys, ["NEAR-2", "NEAR-3"]);
        compare(dialog.currentIndex, 0);
        mouseClick(findChild(dialog.contentItem, "connectButton"));
        const last = backend.calls[backend.calls.length - 1];
        compare(last, ["ConnectCameraAsync", "NEAR-2", 1, true]);
        compare(dialog.currentIndex, -1);
        tryCompare(dialog, "visible", false);
        verify(!tickSpy.target.running);
        compare(dialog.keys.length, 0);
        backend.availableCameras = ["NEAR-1", "NEAR-2", "FAR-1"];
    }

    // An answer for the other field, or one that comes after closing, is not shown.
    function test_answersOfOtherFieldsIgnored() {
        dialog.open();
        tryCompare(dialog, "opened", true);
        tickSpy.target = findChild(dialog, "refreshTimer");
        tickSpy.clear();
        tickSpy.wait(3000);
        backend.availableCameraSerialNumberReady(1, ["FAR-9"]);
        compare(dialog.keys.indexOf("FAR-9"), -1);
        dialog.close();
        tryCompare(dialog, "visible", false);
        backend.availableCameraSerialNumberReady(0, ["NEAR-9"]);
        compare(dialog.keys.length, 0);
    }
}
}

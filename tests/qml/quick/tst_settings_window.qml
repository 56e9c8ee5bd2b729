import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

Item {
    id: root
    width: 200
    height: 100

    SystemSettingsWindow { id: window }

TestCase {
    name: "SystemSettingsWindow"
    when: windowShown

    function item(name) {
        const found = findChild(window.contentItem, name);
        verify(found !== null, name);
        return found;
    }
    function callCount(name) {
        return backend.calls.filter(function (c) { return c[0] === name; }).length;
    }
    function init() {
        backend.calls = [];
        backend.isAutoAligning = false;
        backend.isHistoryViewMode = false;
        backend.experimentalMode = false;
        backend.deviceType = 0;
        window.open(window.applicationOptionsIndex);
        waitForRendering(window.contentItem);
    }
    function cleanup() { if (window.visible) window.close(); }

    function test_pagesAndEnablement() {
        compare(window.width, 860);
        compare(window.height, 720);
        compare(window.minimumWidth, 860);
        compare(window.maximumHeight, 900);
        compare(window.maximizeButtonVisible, false);
        compare(item("pages").currentIndex, 0);
        const names = ["Application", "Remote Access", "Profiles Log"];
        for (let i = 0; i < 3; ++i) {
            compare(item("pageButton" + i).text, names[i]);
            compare(item("pageButton" + i).backgroundColor, i === 0 ? Style.primary : Style.background);
            compare(item("pageButton" + i).foregroundColor, i === 0 ? Style.forePrimary : Style.foreBackground);
        }
        mouseClick(item("pageButton1"));
        compare(window.getIndex(), window.programmaticAccessIndex);
        compare(item("pages").currentIndex, 1);
        compare(item("pageButton1").backgroundColor, Style.primary);
        compare(item("pageButton0").backgroundColor, Style.background);
        window.open(window.databaseOptionsIndex);
        compare(item("pages").currentIndex, 2);
        verify(item("applicationOptions").enabled);
        backend.isHistoryViewMode = true;
        verify(!item("applicationOptions").enabled);
        verify(item("programmaticAccessOptions").enabled);
        verify(item("databaseOptions").enabled);
        backend.isHistoryViewMode = false;
        verify(!item("busyIndicator").visible);
        window.enabled = false;
        verify(item("busyIndicator").running);
        verify(item("busyIndicator").visible);
        compare(item("busyIndicator").width, Math.min(window.width, window.height) / 10);
        verify(!item("applicationOptions").enabled);
        verify(!item("programmaticAccessOptions").enabled);
        verify(!item("databaseOptions").enabled);
        window.enabled = true;
        verify(!item("busyIndicator").visible);
    }

    // The storage page's button reaches the window's own signal.
    SignalSpy { id: profilesLogSpy; target: window; signalName: "openProfilesLogButtonClicked" }
    function test_profilesLogButtonPassedOn() {
        window.open(window.databaseOptionsIndex);
        profilesLogSpy.clear();
        mouseClick(item("openProfilesLogButton"));
        compare(profilesLogSpy.count, 1);
    }

    // The save timer runs only while shown; closing saves once.
    function test_saving() {
        const timer = findChild(window, "saveTimer");
        verify(timer.running);
        compare(timer.interval, 5000);
        compare(callCount("SaveSystemSettings"), 0);
        window.close();
        verify(!timer.running);
        compare(callCount("SaveSystemSettings"), 1);
    }

    function test_deviceTypes() {
        const labels = ["OVT-F-", "OVT-C-", "OVT-F-", "OVT-C-"];
        const pictures = ["device-flat", "device-cube", "device-flat", "device-cube"];
        const tips = ["Product with a serial number date before 2025.01\ne.g. OVT-F-202302-XXX",
                      "Product with a serial number date before 2025.01\ne.g. OVT-C-202405-XXX",
                      "Product with a serial number date of 2025.01 or later\ne.g. OVT-F-202501-XXX",
                      "Product with a serial number date of 2025.01 or later\ne.g. OVT-C-202502-XXX"];
        for (let i = 0; i < 4; ++i) {
            const button = item("deviceTypeButton" + i);
            compare(button.width, 160);
            compare(button.height, 180);
            const label = findChild(button, "deviceTypeLabel").text;
            verify(label.indexOf(labels[i]) === 0, label);
            verify(label.indexOf(i < 2 ? "202501&lt;" : "202501≥") > 0, label);
            // The bold part is red unless the button is the selected one (type 0 here).
            compare(label.indexOf(String(Style.red)) > 0, i !== 0, label);
            verify(String(findChild(button, "deviceTypePicture").source).indexOf(pictures[i]) > 0);
            compare(button.toolTipText, tips[i]);
            compare(button.highlighted, i === 0);
        }
        verify(!item("deviceTypeButton3").toolTipShown);
        mouseMove(item("deviceTypeButton3"), 20, 20);
        tryVerify(function () { return item("deviceTypeButton3").toolTipShown; });
        mouseMove(item("pageButton0"), 5, 5);
        tryVerify(function () { return !item("deviceTypeButton3").toolTipShown; });
        mouseClick(item("deviceTypeButton2"));
        compare(backend.deviceType, 2);
        verify(item("deviceTypeButton2").highlighted);
        verify(!item("deviceTypeButton0").highlighted);
        backend.isAutoAligning = true;
        for (let i = 0; i < 4; ++i)
            compare(item("deviceTypeButton" + i).enabled, i === 2);
        item("applicationOptions").selectDeviceType(1);
        compare(backend.deviceType, 2);
        // The selected one stays enabled, and a click on it changes nothing.
        backend.calls = [];
        mouseClick(item("deviceTypeButton2"));
        compare(backend.deviceType, 2);
    }

    // Opening the page with values that a box would round (mount mapping,
    // matrix entries off the 0.0001 grid) writes none of them back.
    function test_showingWritesNothing() {
        window.close();
        backend.k12 = 0.12345678;
        backend.k41 = -0.00005;
        mount.fxChannel = 3;
        mount.fySign = true;
        backend.experimentalMode = true;
        window.open(window.applicationOptionsIndex);
        waitForRendering(window.contentItem);
        verify(item("experimentalPane").visible);
        compare(item("k12").value, 1235);
        compare(item("fxChannel").value, 3);
        compare(item("fySign").value, 1);
        compare(backend.k12, 0.12345678);
        compare(backend.k41, -0.00005);
        compare(mount.fxChannel, 3);
        compare(mount.fySign, true);
        // A change made elsewhere is shown at once and not written back either.
        backend.k12 = 0.98765432;
        compare(item("k12").value, 9877);
        compare(backend.k12, 0.98765432);
        backend.isAutoAligning = true;
        verify(!item("k12").enabled);
        verify(!item("nxChannel").enabled);
        backend.k12 = 0; backend.k41 = 0; mount.fxChannel = 3; mount.fySign = false;
    }

    function test_switchesWriteOnToggleOnly() {
        backend.startupBackground = true;
        compare(item("startupBackgroundSwitch").checked, true);
        compare(item("autoSavePresetSwitch").checked, false);
        mouseClick(item("autoSavePresetSwitch"));
        compare(backend.autoSavePreset, true);
        mouseClick(item("startupBackgroundSwitch"));
        compare(backend.startupBackground, false);
        backend.autoSavePreset = false;
        compare(item("autoSavePresetSwitch").checked, false);
    }

    function test_experimentalStripAndMatrix() {
        verify(!item("experimentalPane").visible);
        verify(!item("experimentalModeGroup").visible);
        const strip = item("unlockStrip");
        mouseDoubleClickSequence(strip, 10, 10, Qt.RightButton);
        compare(backend.experimentalMode, true);
        verify(item("experimentalModeGroup").visible);
        verify(item("experimentalPane").visible);
        // An edit of k23 to 0.1234, typed in the locale's format, writes it.
        const k23 = item("k23");
        k23.contentItem.forceActiveFocus();
        k23.contentItem.selectAll();
        for (const ch of "0" + Qt.locale().decimalPoint + "1234")
            keyClick(ch);
        keyClick(Qt.Key_Return);
        compare(backend.k23, 0.1234);
        // The mount boxes write on the operator's step: sign 1 writes true,
        // a channel step writes the channel.
        const sign = item("fySign");
        sign.contentItem.forceActiveFocus();
        keyClick(Qt.Key_Up);
        compare(mount.fySign, true);
        const channel = item("nyChannel");
        channel.contentItem.forceActiveFocus();
        keyClick(Qt.Key_Up);
        compare(mount.nyChannel, 3);
        keyClick(Qt.Key_Up);
        keyClick(Qt.Key_Up);
        compare(mount.nyChannel, 4);
        mount.nyChannel = 2;
        mount.fySign = false;
        backend.k23 = 0;
        // Switching the mode off hides the pane and the switch's group (from
        // the keyboard: the switch lies below the window's lower edge).
        item("experimentalModeSwitch").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(backend.experimentalMode, false);
        verify(!item("experimentalModeGroup").visible);
        verify(!item("experimentalPane").visible);
    }

    function test_darkModeCopied() {
        backend.darkMode = true;
        compare(Style.darkMode, true);
        backend.darkMode = false;
        compare(Style.darkMode, false);
    }
}
}

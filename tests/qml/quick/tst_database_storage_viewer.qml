import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/"

// The storage page over a stand-in Backend that keeps a limit as SQLite
// does (never below the file's size, whole pages): the slider writes only
// when the user moves it, a limit above the slider's end is kept, a move
// below the file's size settles on the size accepted, and backup and
// restore are offered only while neither camera streams.
Item {
    id: root
    width: 700
    height: 720

    // A plain object: its member names are the Backend's own.
    property var fakeBackend: ({
        currentBytes: 409600,
        limitBytes: 1073741824,
        databaseAutoRemoveEnabled: false,
        writes: [],
        GetDatabaseCurrentBytes: function () { return this.currentBytes; },
        GetDatabaseMaximumSizeBytes: function () { return this.limitBytes; },
        SetDatabaseMaximumSizeBytes: function (bytes) {
            this.writes.push(bytes);
            this.limitBytes = Math.max(this.currentBytes, Math.floor(bytes / 4096) * 4096);
            return true;
        },
        CopyDatabaseFileAs: function (url) {},
        LoadDatabaseFile: function (url) {}
    })
    QtObject { id: firstCamera; property bool isStreaming: false }
    QtObject { id: secondCamera; property bool isStreaming: false }

    Component {
        id: viewerComponent
        DatabaseStorageViewer {
            anchors.fill: parent
            backendObject: root.fakeBackend
            camera1: firstCamera
            camera2: secondCamera
        }
    }

    TestCase {
        id: testCase
        name: "DatabaseStorageViewer"
        when: windowShown

        function open(limit) {
            root.fakeBackend.limitBytes = limit;
            root.fakeBackend.writes = [];
            const viewer = createTemporaryObject(viewerComponent, root);
            waitForRendering(viewer);
            return viewer;
        }

        function test_noWriteWithoutAMove_data() {
            return [
                { tag: "inside the scale", limit: 1073741824, position: 1073741824 },
                { tag: "above the end", limit: 32212254720, position: 21474836480 },
            ];
        }
        function test_noWriteWithoutAMove(data) {
            const viewer = open(data.limit);
            const slider = findChild(viewer, "capacitySlider");
            compare(slider.value, data.position);
            viewer.refresh();
            viewer.visible = false;
            viewer.visible = true;
            wait(0);
            compare(root.fakeBackend.writes.length, 0);
            compare(root.fakeBackend.limitBytes, data.limit);
            compare(viewer.maximumBytes, data.limit);
        }

        function test_aMoveBelowTheFileSettlesOnItsSize() {
            const viewer = open(1073741824);
            const slider = findChild(viewer, "capacitySlider");
            // A press at the slider's far left: the smallest limit.
            mousePress(slider, slider.leftPadding + 1, slider.height / 2);
            mouseRelease(slider, slider.leftPadding + 1, slider.height / 2);
            verify(root.fakeBackend.writes.length >= 1);
            tryCompare(viewer, "maximumBytes", 409600);
            tryCompare(slider, "value", 409600);
            compare(findChild(viewer, "capacityText").text, "0 GB(0.41 MB)");
            compare(findChild(viewer, "storageGaugeText").text, "100%\n(0.41 MB)");
        }

        function test_backupAndRestoreOnlyWhileNoCameraStreams_data() {
            return [
                { tag: "none", a: false, b: false, enabled: true },
                { tag: "first", a: true, b: false, enabled: false },
                { tag: "second", a: false, b: true, enabled: false },
            ];
        }
        function test_backupAndRestoreOnlyWhileNoCameraStreams(data) {
            firstCamera.isStreaming = data.a;
            secondCamera.isStreaming = data.b;
            const viewer = open(1073741824);
            compare(findChild(viewer, "backupButton").enabled, data.enabled);
            compare(findChild(viewer, "restoreButton").enabled, data.enabled);
            firstCamera.isStreaming = false;
            secondCamera.isStreaming = false;
        }

        // The gauge takes 40% of the width, the capacity pane the rest,
        // both inside the page.
        function test_twoColumns() {
            const viewer = open(1073741824);
            const gauge = findChild(viewer, "storageGauge");
            const slider = findChild(viewer, "capacitySlider");
            const g = gauge.mapToItem(viewer, 0, 0);
            const s = slider.mapToItem(viewer, 0, 0);
            verify(g.x + gauge.width < viewer.width * 0.4, "gauge " + g.x + " " + gauge.width);
            verify(s.x > viewer.width * 0.4, "slider at " + s.x);
            verify(s.x + slider.width <= viewer.width, "slider ends at " + (s.x + slider.width));
            verify(slider.width > viewer.width * 0.4, "slider width " + slider.width);
        }

        function test_openProfilesLog() {
            const viewer = open(1073741824);
            let clicked = 0;
            viewer.openProfilesLogButtonClicked.connect(function () { ++clicked; });
            mouseClick(findChild(viewer, "openProfilesLogButton"));
            compare(clicked, 1);
        }
    }
}

import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

Item {
    id: root
    width: 400
    height: 400

    Component { id: playerComponent; ImageFileListViewer { width: 300; height: 300; padding: 0 } }
    Component { id: panelComponent; EventListViewer { width: 160; height: 400 } }

    SignalSpy { id: hoverSpy; signalName: "hoveredTimeChanged" }

    TestCase {
        id: testCase
        name: "ImageFileListViewer"
        when: windowShown

        readonly property string folder: nearRoot + "1767139200000"

        function fileName(i) { return (i < 10 ? "0" : "") + i + ".png"; }

        function createPlayer() {
            var player = createTemporaryObject(playerComponent, root);
            verify(player);
            return player;
        }

        function test_playsInOrderAndWraps() {
            var player = createPlayer();
            player.loadImages(folder);
            tryCompare(player, "count", 11);
            compare(player.currentIndex, 0);
            tryVerify(function () { return String(player.imageItem.source).endsWith("/00.png"); });
            compare(player.frameTimer.interval, 500);
            verify(player.frameTimer.repeat);
            for (var i = 1; i <= 11; ++i) {
                player.frameTimer.triggered();  // one tick of the 500 ms timer
                compare(player.currentIndex, i % 11);
                verify(String(player.imageItem.source).endsWith("/" + fileName(i % 11)));
            }
            compare(player.slider.value, 0);
            compare(player.slider.to, 10);
        }

        // The shown picture is its file, loaded at the pane's size.
        function test_shownImageIsItsFile() {
            var player = createPlayer();
            player.loadImages(folder);
            tryCompare(player, "count", 11);
            player.currentIndex = 3;
            tryCompare(player.imageItem, "status", Image.Ready);
            compare(decodeURIComponent(String(player.imageItem.source)), "file://" + folder + "/03.png");
            compare(player.imageItem.fillMode, Image.PreserveAspectFit);
            compare(player.imageItem.sourceSize.width, Math.round(player.imageItem.width));
            player.slider.value = 7;
            player.slider.moved();
            compare(player.currentIndex, 7);
            verify(String(player.imageItem.source).endsWith("/07.png"));
        }

        function test_stepButtonsStopAtTheEnds() {
            var player = createPlayer();
            player.loadImages(folder);
            tryCompare(player, "count", 11);
            mouseMove(player, 150, 100);
            tryVerify(function () { return player.imageHovered; });
            verify(player.previousButton.visible && player.nextButton.visible);
            compare(player.playButton.text, "\u25B7");
            player.previousButton.clicked();
            compare(player.currentIndex, 0);  // "<" at the first file does nothing
            player.nextButton.clicked();
            compare(player.currentIndex, 1);
            player.currentIndex = 10;
            player.nextButton.clicked();
            compare(player.currentIndex, 10);  // ">" at the last file does nothing
            player.playButton.clicked();
            verify(player.running);
            compare(player.playButton.text, "II");
            verify(!player.previousButton.visible && !player.nextButton.visible);
            player.playButton.clicked();
            verify(!player.running);
        }

        function test_emptyOrMissingFolder_data() {
            return [{ tag: "empty", path: nearRoot + "1767139300000" },
                    { tag: "missing", path: nearRoot + "1" }];
        }
        function test_emptyOrMissingFolder(data) {
            var player = createPlayer();
            player.loadImages(data.path);
            wait(50);
            compare(player.count, 0);
            compare(String(player.imageItem.source), "");
            player.frameTimer.triggered();
            compare(String(player.imageItem.source), "");
            verify(player.slider.to < player.slider.from);  // no valid position
        }

        function test_resetClearsTheImage() {
            var player = createPlayer();
            player.loadImages(folder);
            tryVerify(function () { return String(player.imageItem.source) !== ""; });
            player.resetImage();
            compare(String(player.imageItem.source), "");
        }
    }

    TestCase {
        name: "EventListViewer"
        when: windowShown

        function init() {
            eventModel.set([1767139200000, 1767139260000], ["near_event", "far_event"]);
        }

        function test_rowsShowFieldAndTime() {
            var panel = createTemporaryObject(panelComponent, root);
            tryCompare(panel.repeater, "count", 2);
            var rows = [panel.repeater.itemAt(0), panel.repeater.itemAt(1)];
            compare(rows[0].label.text, "N");
            compare(rows[1].label.text, "F");
            compare(rows[0].button.text, Qt.formatDateTime(new Date(1767139200000), "hh:mm:ss"));
            compare(rows[1].button.text, Qt.formatDateTime(new Date(1767139260000), "hh:mm:ss"));
            verify(/^\d\d:\d\d:\d\d$/.test(rows[0].button.text));
            eventModel.set([], []);
            tryCompare(panel.repeater, "count", 0);
        }

        function test_hoverTellsTheTime() {
            var panel = createTemporaryObject(panelComponent, root);
            tryCompare(panel.repeater, "count", 2);
            hoverSpy.target = panel;
            hoverSpy.clear();
            var button = panel.repeater.itemAt(1).button;
            mouseMove(button, button.width / 2, button.height / 2);
            tryCompare(hoverSpy, "count", 1);
            compare(hoverSpy.signalArguments[0][0], 1767139260000);
            mouseMove(root, root.width - 2, root.height - 2);
            tryCompare(hoverSpy, "count", 2);  // leaving tells it again
        }

        function test_clickOpensTheEvent_data() {
            return [{ tag: "near", row: 0, time: 1767139200000, root: nearRoot },
                    { tag: "far", row: 1, time: 1767139260000, root: farRoot }];
        }
        function test_clickOpensTheEvent(data) {
            var panel = createTemporaryObject(panelComponent, root);
            tryCompare(panel.repeater, "count", 2);
            panel.repeater.itemAt(data.row).button.clicked();
            var window = panel.viewerWindow;
            tryVerify(function () { return window.visible; });
            compare(window.width, 600);
            compare(window.height, 600);
            compare(window.minimumWidth, 300);
            compare(window.minimumHeight, 300);
            var name = Qt.formatDateTime(new Date(data.time), "yyyy/MM/dd hh:mm:ss");
            compare(window.title, name);
            compare(window.menuBarItem_.text, "Event");
            var viewer = panel.viewer;
            verify(viewer);
            compare(viewer.name, name);
            tryCompare(viewer, "count", 11);
            tryVerify(function () {
                return decodeURIComponent(String(viewer.imageItem.source))
                        .indexOf("file://" + data.root + data.time + "/00.png") === 0;
            });
            verify(viewer.running);  // plays while the window is shown
            if (screenshotHoldMs > 0)
                wait(screenshotHoldMs);
            window.close();
            tryVerify(function () { return !viewer.running; });
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls.Universal 2.15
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

        // A folder whose name a URL would read otherwise ("#" a fragment,
        // "?" a query, "%41" an escape) lists its own frames and shows them.
        function test_oddFolderNames_data() {
            return oddFolders;
        }
        function test_oddFolderNames(data) {
            var player = createPlayer();
            player.loadImages(data.path);
            tryCompare(player, "count", 3);
            for (var i = 0; i < 3; ++i) {
                player.currentIndex = i;
                compare(decodeURIComponent(String(player.imageItem.source)),
                        "file://" + data.path + "/" + fileName(i));
                tryCompare(player.imageItem, "status", Image.Ready);
                compare(player.imageItem.implicitWidth > 0, true);
            }
        }

        // A player that was given no folder lists nothing, also when its
        // timer runs.
        function test_nothingBeforeAFolderIsLoaded() {
            var player = createPlayer();
            wait(50);
            compare(player.count, 0);
            player.frameTimer.triggered();
            compare(player.currentIndex, -1);
            compare(String(player.imageItem.source), "");
        }

        function rgb(c) {
            return [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)];
        }

        // The picture on screen is the file's: in every 8 x 8 block of the
        // frame, 16 points of the rendered item carry the colour QImage reads
        // from the PNG at the same place of the frame. Rendered pixels are
        // read from the window, so this runs under a display server.
        function test_shownPixelsAreTheFile_data() {
            return [{ tag: "first", index: 0 }, { tag: "event", index: 5 }, { tag: "last", index: 10 }];
        }
        function test_shownPixelsAreTheFile(data) {
            if (Qt.platform.pluginName === "offscreen")
                skip("rendered pixels are read under a display server");
            var player = createPlayer();
            player.loadImages(folder);
            tryCompare(player, "count", 11);
            player.currentIndex = data.index;
            var image = player.imageItem;
            tryCompare(image, "status", Image.Ready);
            waitForRendering(image);
            var file = folder + "/" + fileName(data.index);
            var size = frames.size(file);
            compare(size.width, 64);
            compare(size.height, 48);
            verify(image.paintedWidth > 2 * size.width);
            var shot = grabImage(image);
            compare(shot.width, Math.round(image.width));
            var left = (image.width - image.paintedWidth) / 2;
            var top = (image.height - image.paintedHeight) / 2;
            var scale = image.paintedWidth / size.width;
            var checked = 0;
            for (var by = 0; by < size.height / 8; ++by) {
                for (var bx = 0; bx < size.width / 8; ++bx) {
                    for (var k = 0; k < 16; ++k) {
                        var fx = 8 * bx + 1.5 + 5 * (k % 4) / 3;  // inside the block, off its edges
                        var fy = 8 * by + 1.5 + 5 * Math.floor(k / 4) / 3;
                        var sx = Math.floor(left + fx * scale);
                        var sy = Math.floor(top + fy * scale);
                        var want = rgb(frames.pixel(file, Math.floor(fx), Math.floor(fy)));
                        var got = rgb(shot.pixel(sx, sy));
                        if (String(got) !== String(want))
                            fail("frame " + data.index + " at (" + fx + ", " + fy + ") shown at (" + sx + ", " + sy
                                 + "): " + got + " instead of " + want);
                        ++checked;
                    }
                }
            }
            compare(checked, 48 * 16);
            // Outside the picture (letterbox) no frame colour is shown.
            if (top >= 2)
                verify(String(rgb(shot.pixel(Math.floor(image.width / 2), 0)))
                       !== String(rgb(frames.pixel(file, 32, 0))));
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

        function luminance(c) {
            return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        }
        function findByName(item, name) {
            if (item.objectName === name)
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = findByName(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        // The frame window is dark in a light application: its theme, its
        // colours, its title bar and the player's pane; under a display
        // server also as rendered.
        function test_viewerWindowIsDarkInALightApplication() {
            verify(!Style.darkMode);
            var panel = createTemporaryObject(panelComponent, root);
            tryCompare(panel.repeater, "count", 2);
            panel.repeater.itemAt(0).button.clicked();
            var window = panel.viewerWindow;
            tryVerify(function () { return window.visible; });
            compare(window.Universal.theme, Universal.Dark);
            verify(luminance(window.Universal.background) < 0.2);
            verify(luminance(window.Universal.foreground) > 0.8);
            var titleBar = findByName(window.contentItem, "titleBar");
            verify(titleBar);
            compare(String(titleBar.background.color), String(window.Universal.background));
            verify(luminance(panel.viewer.background.color) < 0.2);
            verify(luminance(panel.background.color) > 0.5);  // the panel keeps the application's scheme
            if (Qt.platform.pluginName !== "offscreen") {
                waitForRendering(window.contentItem);
                var shot = grabImage(window.contentItem);
                verify(luminance(shot.pixel(window.width / 2, titleBar.height / 2)) < 0.2);
                verify(luminance(shot.pixel(4, window.height - 4)) < 0.2);
            }
            window.close();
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

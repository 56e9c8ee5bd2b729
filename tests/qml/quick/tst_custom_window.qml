import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/"

// The frameless window's own buttons, edge resizing and title-bar double click.
TestCase {
    id: testCase
    name: "CustomWindow"
    when: windowShown

    Component {
        id: windowComponent
        CustomWindow {
            x: 200; y: 150
            width: 400; height: 300
            minimumWidth: 300; minimumHeight: 200
            visible: true
        }
    }

    SignalSpy { id: closeSpy; signalName: "closeButtonClicked" }
    SignalSpy { id: maximizeSpy; signalName: "maximizeButtonClicked" }

    function child(window, name) {
        const found = findChild(window.contentItem, name);
        verify(found !== null, name);
        return found;
    }

    function openWindow(properties) {
        const window = createTemporaryObject(windowComponent, testCase, properties || {});
        tryVerify(function () { return window.active || window.visible; });
        waitForRendering(window.contentItem);
        return window;
    }

    function test_closeButton_data() {
        return [ { tag: "default action", enabled: true, visible: false },
                 { tag: "own action", enabled: false, visible: true } ];
    }
    function test_closeButton(data) {
        const window = openWindow({ enableDefaultCloseButton: data.enabled });
        closeSpy.clear();
        closeSpy.target = window;
        mouseClick(child(window, "closeButton"));
        compare(closeSpy.count, 1);
        compare(window.visible, data.visible);
    }

    function test_maximizeButtonToggles() {
        const window = openWindow();
        maximizeSpy.clear();
        maximizeSpy.target = window;
        const button = child(window, "maximizeButton");
        compare(button.text, "🗖");
        mouseClick(button);
        tryCompare(window, "visibility", Window.Maximized);
        compare(button.text, "🗗");
        mouseClick(button);
        tryCompare(window, "visibility", Window.Windowed);
        compare(maximizeSpy.count, 2);
    }

    function test_noMaximizeButton() {
        const window = openWindow({ maximizeButtonVisible: false });
        verify(!child(window, "maximizeButton").visible);
        mouseDoubleClickSequence(child(window, "titleBarDragArea"), 150, 10);
        wait(50);
        compare(window.visibility, Window.Windowed);
    }

    function test_doubleClickOnTitleBar() {
        const window = openWindow();
        const bar = child(window, "titleBarDragArea");
        mouseDoubleClickSequence(bar, 200, 10);
        tryCompare(window, "visibility", Window.Maximized);
        verify(!child(window, "resizeLeft").enabled);
        mouseDoubleClickSequence(bar, 200, 10);
        tryCompare(window, "visibility", Window.Windowed);
    }

    function test_edgeResize_data() {
        // Pointer moves by dx, dy on a handle of a 400 x 300 window at (200, 150)
        // whose minimum is 300 x 200.
        return [
            { tag: "left outwards", handle: "resizeLeft", dx: -40, dy: 0, x: 160, y: 150, w: 440, h: 300 },
            { tag: "left inwards", handle: "resizeLeft", dx: 60, dy: 0, x: 260, y: 150, w: 340, h: 300 },
            { tag: "left past minimum", handle: "resizeLeft", dx: 150, dy: 0, x: 200, y: 150, w: 400, h: 300 },
            { tag: "right", handle: "resizeRight", dx: 50, dy: 0, x: 200, y: 150, w: 450, h: 300 },
            { tag: "top", handle: "resizeTop", dx: 0, dy: -20, x: 200, y: 130, w: 400, h: 320 },
            { tag: "bottom past minimum", handle: "resizeBottom", dx: 0, dy: -150, x: 200, y: 150, w: 400, h: 300 },
            { tag: "bottom right", handle: "resizeBottomRight", dx: 30, dy: 40, x: 200, y: 150, w: 430, h: 340 },
        ];
    }
    function test_edgeResize(data) {
        const window = openWindow();
        const handle = child(window, data.handle);
        mousePress(handle, 2, 2);
        mouseMove(handle, 2 + data.dx, 2 + data.dy);
        mouseRelease(handle, 2 + data.dx, 2 + data.dy);
        tryCompare(window, "width", data.w);
        tryCompare(window, "height", data.h);
        compare(window.x, data.x);
        compare(window.y, data.y);
    }

    function test_atMinimumWidthTheLeftEdgeStays() {
        const window = openWindow({ width: 300 });
        const handle = child(window, "resizeLeft");
        mousePress(handle, 2, 20);
        for (let step = 1; step <= 5; ++step)
            mouseMove(handle, 2 + 10 * step, 20);
        mouseRelease(handle, 52, 20);
        wait(50);
        compare(window.width, 300);
        compare(window.x, 200);
    }
}

import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

Item {
    id: root
    width: 300
    height: 100

TestCase {
    id: testCase
    name: "ObjectLabelButton"
    when: windowShown
    width: 300
    height: 100

    Component { id: buttonComponent; ObjectLabelButton { width: 200; height: 40; text: "Camera Control" } }

    SignalSpy { id: clickedSpy; signalName: "clicked" }
    SignalSpy { id: rightSpy; signalName: "rightClicked" }
    SignalSpy { id: doubleSpy; signalName: "doubleClicked" }

    function test_clicks_data() {
        return [
            { tag: "left", button: Qt.LeftButton, clicked: 1, right: 0 },
            { tag: "right", button: Qt.RightButton, clicked: 0, right: 1 },
        ];
    }
    function test_clicks(data) {
        const button = createTemporaryObject(buttonComponent, root);
        clickedSpy.clear(); rightSpy.clear();
        clickedSpy.target = button; rightSpy.target = button;
        mouseClick(button, 20, 20, data.button);
        compare(clickedSpy.count, data.clicked);
        compare(rightSpy.count, data.right);
    }

    function test_doubleClickPassesOn() {
        const button = createTemporaryObject(buttonComponent, root);
        doubleSpy.clear();
        doubleSpy.target = button;
        mouseDoubleClickSequence(button, 20, 20);
        compare(doubleSpy.count, 1);
    }

    function test_iconWidth() {
        const withIcon = createTemporaryObject(buttonComponent, root, { iconUrl: "qrc:/assets/cam.png" });
        verify(withIcon.iconVisible);
        compare(withIcon.actualIconWidth, Math.min(32, withIcon.availableHeight) + 2 * withIcon.padding);
        const plain = createTemporaryObject(buttonComponent, root);
        verify(!plain.iconVisible);
        compare(plain.actualIconWidth, 2 * plain.padding);
    }
}
}

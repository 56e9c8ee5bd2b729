import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One field's jog pad: four buttons that jog while held. A press emits the
// direction's signal (the window turns it into the mount's jog); the end of
// every press, released or cancelled (grab lost, pad disabled or hidden
// mid-press), stops the channel the jog selected.
Pane {
    id: pad

    signal joggingUp
    signal joggingDown
    signal joggingLeft
    signal joggingRight

    // Ends a press still held (the window calls it when it hides).
    function endPress() {
        for (const b of [upButton, downButton, leftButton, rightButton])
            b.endPress();
    }

    enabled: mount.connected && !backend.mountIsZeroPointing
    padding: 4
    // Fixed: the buttons' widths follow the pad's, never the other way round.
    implicitWidth: 200
    implicitHeight: 100
    contentWidth: availableWidth
    contentHeight: availableHeight

    component JogButton: Button {
        id: jogButton
        property bool held: false
        signal started

        function endPress() {
            if (!held)
                return;
            held = false;
            mount.StopCurrentChannel();
        }

        Layout.fillWidth: true
        Layout.fillHeight: true
        onPressed: {
            held = true;
            started();
        }
        onReleased: endPress()
        onCanceled: endPress()
        onEnabledChanged: if (!enabled) endPress()
        onVisibleChanged: if (!visible) endPress()
    }

    GridLayout {
        id: buttonArea
        objectName: "jogButtonArea"
        anchors.fill: parent
        columns: 2
        enabled: !backend.isAutoAligning && !backend.isOptimizingCameraBrightness

        JogButton {
            id: upButton
            objectName: "jogUpButton"
            text: "Up"
            Layout.preferredWidth: pad.availableWidth / 2 - 5
            onStarted: pad.joggingUp()
        }
        JogButton {
            id: downButton
            objectName: "jogDownButton"
            text: "Down"
            onStarted: pad.joggingDown()
        }
        JogButton {
            id: leftButton
            objectName: "jogLeftButton"
            text: "Left"
            Layout.preferredWidth: pad.availableWidth / 2 - 5
            onStarted: pad.joggingLeft()
        }
        JogButton {
            id: rightButton
            objectName: "jogRightButton"
            text: "Right"
            onStarted: pad.joggingRight()
        }
    }
}

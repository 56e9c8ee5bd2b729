import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15

// The "Mount Control" window: the connection state and port chooser,
// zero-pointing, the manual jog speed and a jog pad per field. Controls show
// the live values and write only on the operator's own edit.
CustomWindow {
    id: window
    objectName: "mirrorMountControllerWindow"

    // The jog speeds of the "Manual Move Speed" entries, in their order:
    // Slow JOGSPEED_5, Normal JOGSPEED_100, Fast JOGSPEED_666, Express JOGSPEED_1700.
    readonly property var speedValues: [1, 2, 4, 3]

    // The entry that shows `speed`: 1 Slow, 2 Normal, 3 Express, 4 Fast,
    // anything else Normal.
    function speedIndexOf(speed) {
        const index = speedValues.indexOf(speed);
        return index < 0 ? 1 : index;
    }
    function open() {
        window.show();
        window.raise();
        window.requestActivate();
    }

    // The main window binds it to its own busy state: while false the
    // window's controls are disabled and a busy indicator turns.
    property bool enabled: true

    title: "Mount Control"
    width: 580
    height: 440
    minimumWidth: 580
    minimumHeight: 390
    maximumWidth: 840
    maximumHeight: 800
    maximizeButtonVisible: false
    enableDefaultMaximizeButton: false
    onVisibleChanged: {
        if (!visible && contentItem_)
            contentItem_.endPresses();
    }

    menuBar_: Component {
        Label {
            objectName: "windowTitle"
            text: "Mount Control"
            verticalAlignment: Text.AlignVCenter
            color: Style.foreBackground
        }
    }

    content_: Component {
        Item {
            id: body
            readonly property int manualSpeed: window.speedValues[speedBox.currentIndex]

            // The chooser's row of the connected port: 0 when disconnected or not listed.
            function portRow() {
                if (!mount.connected)
                    return 0;
                const row = portChooser.find(mount.portName);
                return row < 0 ? 0 : row;
            }
            function endPresses() {
                nearPad.endPress();
                farPad.endPress();
            }

            ScrollView {
                id: scroll
                enabled: window.enabled
                anchors.fill: parent
                anchors.margins: 10
                contentWidth: availableWidth
                clip: true

                GridLayout {
                    width: scroll.availableWidth
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 8

                    Label {
                        objectName: "mountStateLabel"
                        text: mount.connected ? "CONNECTED" : "DISCONNECTED"
                        color: mount.connected ? Style.green : Style.red
                        font.bold: true
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "disconnectButton"
                        text: "Disconnect"
                        Layout.alignment: Qt.AlignRight
                        enabled: !backend.isAutoAligning && mount.connected && !backend.mountIsZeroPointing
                        onClicked: backend.DisconnectMount()
                    }

                    ComboBox {
                        id: portChooser
                        objectName: "portChooser"
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        model: backend.comPortNames
                        textRole: "display"
                        enabled: !mount.connected
                        Component.onCompleted: currentIndex = body.portRow()
                        popup.onAboutToShow: backend.UpdateComPortNames()
                        onActivated: {
                            const name = textAt(index);
                            backend.DisconnectMount();
                            if (index === 1)
                                backend.ConnectMount();
                            else if (index > 1)
                                backend.ConnectMount(name);
                            if (!mount.connected)
                                currentIndex = 0;
                        }
                        Connections {
                            target: mount
                            function onConnectedChanged() {
                                portChooser.currentIndex = body.portRow();
                            }
                        }
                        Connections {
                            target: backend
                            function onCurrentIndexOfComPortNamesChanged() {
                                if (!mount.connected)
                                    portChooser.currentIndex = 0;
                            }
                        }
                    }

                    Pane {
                        objectName: "responseTimePane"
                        visible: backend.experimentalMode
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        background: Rectangle {
                            color: "transparent"
                            border.color: Style.red
                            border.width: 1
                        }
                        ColumnLayout {
                            anchors.fill: parent
                            Label {
                                text: "Experimental Function"
                                color: Style.red
                            }
                            RowLayout {
                                Label {
                                    text: "Mount Response Time"
                                    Layout.fillWidth: true
                                }
                                IntSpinBox {
                                    id: intervalBox
                                    objectName: "commandIntervalBox"
                                    from: 5
                                    to: 50
                                    onValueModified: mount.commandInterval = value
                                    Binding on value {
                                        value: mount.commandInterval
                                    }
                                }
                                Label { text: "ms" }
                            }
                            RowLayout {
                                Slider {
                                    objectName: "commandIntervalSlider"
                                    Layout.fillWidth: true
                                    from: 5
                                    to: 50
                                    stepSize: 1
                                    snapMode: Slider.SnapAlways
                                    onMoved: mount.commandInterval = Math.round(value)
                                    Binding on value {
                                        value: mount.commandInterval
                                    }
                                }
                                Label { text: "Maximum: 50ms" }
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                font.pixelSize: 11
                                text: "* Too short response time may not function properly on system conditions. If the mount does not work, power the mount back on and reconnect it."
                            }
                        }
                    }

                    Button {
                        objectName: "zeroPointButton"
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        text: backend.mountIsZeroPointing ? "Stop Moving Zero Point" : "Move to Zero Point"
                        highlighted: backend.mountIsZeroPointing
                        Universal.accent: backend.mountIsZeroPointing ? Style.red : Style.primary
                        enabled: !backend.isAutoAligning && !backend.isHistoryViewMode
                                 && !backend.isOptimizingCameraBrightness && mount.connected
                        onClicked: {
                            if (backend.mountIsZeroPointing)
                                backend.StopMountZeroPointing();
                            else
                                zeroPointDialog.open();
                        }
                    }

                    Label {
                        text: "Manual Move"
                        font.bold: true
                        Layout.columnSpan: 2
                    }
                    Frame {
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        RowLayout {
                            anchors.fill: parent
                            Label {
                                text: "Manual Move Speed"
                                Layout.fillWidth: true
                            }
                            ComboBox {
                                id: speedBox
                                objectName: "manualSpeedBox"
                                model: ["Slow", "Normal", "Fast", "Express"]
                                Component.onCompleted: currentIndex = window.speedIndexOf(backend.mountManualSpeed)
                                // The operator's choice only: following the property never writes it back.
                                onActivated: backend.mountManualSpeed = window.speedValues[index]
                                Connections {
                                    target: backend
                                    function onMountManualSpeedChanged() {
                                        speedBox.currentIndex = window.speedIndexOf(backend.mountManualSpeed);
                                    }
                                }
                            }
                        }
                    }

                    RowLayout {
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        Layout.preferredHeight: 150
                        spacing: 10
                        GroupBox {
                            title: "Near Field"
                            Layout.fillHeight: true
                            Layout.preferredWidth: (parent.width - 10) / 2
                            MirrorMountController {
                                id: nearPad
                                objectName: "nearJogPad"
                                anchors.fill: parent
                                onJoggingUp: mount.JoggingNUp(body.manualSpeed)
                                onJoggingDown: mount.JoggingNDown(body.manualSpeed)
                                onJoggingLeft: mount.JoggingNLeft(body.manualSpeed)
                                onJoggingRight: mount.JoggingNRight(body.manualSpeed)
                            }
                        }
                        GroupBox {
                            title: "Far Field"
                            Layout.fillHeight: true
                            Layout.fillWidth: true
                            MirrorMountController {
                                id: farPad
                                objectName: "farJogPad"
                                anchors.fill: parent
                                onJoggingUp: mount.JoggingFUp(body.manualSpeed)
                                onJoggingDown: mount.JoggingFDown(body.manualSpeed)
                                onJoggingLeft: mount.JoggingFLeft(body.manualSpeed)
                                onJoggingRight: mount.JoggingFRight(body.manualSpeed)
                            }
                        }
                    }

                    Label {
                        Layout.columnSpan: 2
                        Layout.alignment: Qt.AlignRight
                        text: "* Press button to move and release to stop."
                        font.pixelSize: 11
                        opacity: 0.7
                    }
                }
            }

            Dialog {
                id: zeroPointDialog
                objectName: "zeroPointDialog"
                modal: true
                anchors.centerIn: Overlay.overlay
                header: Label {
                    text: "Mount Zero Point"
                    font.bold: true
                    padding: 10
                    color: Style.forePrimary
                    background: Rectangle { color: Style.primary }
                }
                contentItem: Label {
                    objectName: "zeroPointDialogText"
                    text: "Are you sure you want to move mirror-mount to zero point?\nThis will take a few minutes."
                }
                standardButtons: Dialog.Yes | Dialog.Cancel
                onAccepted: backend.SetMountZeroPoint()
            }

            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                width: Math.min(window.width, window.height) / 10
                height: width
                running: !window.enabled
                visible: running
            }
        }
    }
}

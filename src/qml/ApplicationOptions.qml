import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The application options: device type, the experimental mount mapping and
// matrix, start-up, auto-save and dark mode. Every control shows a property
// and writes it on the operator's change only.
ScrollView {
    id: page

    readonly property var deviceTips: [
        "Product with a serial number date before 2025.01\ne.g. OVT-F-202302-XXX",
        "Product with a serial number date before 2025.01\ne.g. OVT-C-202405-XXX",
        "Product with a serial number date of 2025.01 or later\ne.g. OVT-F-202501-XXX",
        "Product with a serial number date of 2025.01 or later\ne.g. OVT-C-202502-XXX"]
    readonly property var mountNames: ["nx", "ny", "fx", "fy"]
    property bool experimentalPaneShown: false

    function selectDeviceType(type) {
        if (!backend.isAutoAligning)
            backend.deviceType = type;
    }
    // The strip's gesture: shows the pane and turns the mode on.
    function unlockExperimentalMode() {
        page.experimentalPaneShown = true;
        backend.experimentalMode = true;
    }

    // The page takes its size from where it is placed; a fixed implicit size
    // (not one following the width, as the content's does) lets a layout
    // around it settle in one pass.
    implicitWidth: 400
    implicitHeight: 300
    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Connections {
        target: backend
        function onDarkModeChanged() { Style.darkMode = backend.darkMode; }
        function onExperimentalModeChanged() {
            if (!backend.experimentalMode)
                page.experimentalPaneShown = false;
        }
    }

    // Margins small enough for the four device-type buttons at the window's
    // minimum width.
    component Group: Pane {
        Layout.fillWidth: true
        padding: 10
        background: Rectangle { color: Style.background; border.color: Style.outline; border.width: 1 }
    }

    component SwitchGroup: Group {
        id: group
        property string label
        property string property_
        property string note: ""
        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            Label { text: group.label; font.bold: true; Layout.fillWidth: true }
            Label { visible: group.note !== ""; text: group.note; font.weight: Font.Light }
            Switch {
                objectName: group.property_ + "Switch"
                checked: backend[group.property_]
                onToggled: backend[group.property_] = checked
            }
        }
    }

    ColumnLayout {
        width: page.availableWidth - 16
        x: 8
        spacing: 10

        Group {
            Layout.topMargin: 10
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Label { text: "Device Type"; font.bold: true }
                RowLayout {
                    spacing: 10
                    Repeater {
                        model: 4
                        Button {
                            id: typeButton
                            readonly property bool selected: backend.deviceType === index
                            objectName: "deviceTypeButton" + index
                            implicitWidth: 160
                            implicitHeight: 180
                            highlighted: selected
                            enabled: !backend.isAutoAligning || selected
                            readonly property string toolTipText: page.deviceTips[index]
                            readonly property bool toolTipShown: ToolTip.visible
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: toolTipText
                            onClicked: page.selectDeviceType(index)
                            contentItem: ColumnLayout {
                                Image {
                                    objectName: "deviceTypePicture"
                                    Layout.alignment: Qt.AlignHCenter
                                    Layout.preferredWidth: 120
                                    Layout.preferredHeight: 120
                                    fillMode: Image.PreserveAspectFit
                                    source: index % 2 === 0 ? "qrc:/assets/device-flat.png" : "qrc:/assets/device-cube.png"
                                }
                                Label {
                                    objectName: "deviceTypeLabel"
                                    Layout.alignment: Qt.AlignHCenter
                                    textFormat: Text.StyledText
                                    color: typeButton.highlighted ? Style.forePrimary : Style.foreBackground
                                    text: (index % 2 === 0 ? "OVT-F-" : "OVT-C-") + "<b><font color=\""
                                          + (typeButton.selected ? Style.forePrimary : Style.red)
                                          + "\">" + (index < 2 ? "202501&lt;" : "202501≥") + "</font></b>"
                                }
                            }
                        }
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    font.weight: Font.Light
                    text: "* Select the device type you are using. If you are not sure, please contact the manufacturer."
                }
                Pane {
                    objectName: "experimentalPane"
                    visible: backend.experimentalMode
                    enabled: !backend.isAutoAligning
                    Layout.fillWidth: true
                    background: Rectangle { color: "transparent"; border.color: Style.red; border.width: 1 }
                    ColumnLayout {
                        Label { text: "Experimental Function"; color: Style.red; font.weight: Font.Light }
                        Label { text: "Mount Configuration"; font.bold: true }
                        GridLayout {
                            columns: 4
                            Repeater {
                                model: ["NX", "NY", "FX", "FY"]
                                Label { text: modelData }
                            }
                            Repeater {
                                model: page.mountNames
                                IntSpinBox {
                                    objectName: modelData + "Channel"
                                    from: 1; to: 4
                                    value: mount[modelData + "Channel"]
                                    onValueModified: mount[modelData + "Channel"] = value
                                }
                            }
                            Repeater {
                                model: page.mountNames
                                IntSpinBox {
                                    objectName: modelData + "Axis"
                                    from: 1; to: 2
                                    value: mount[modelData + "Axis"]
                                    onValueModified: mount[modelData + "Axis"] = value
                                }
                            }
                            Repeater {
                                model: page.mountNames
                                IntSpinBox {
                                    objectName: modelData + "Sign"
                                    from: 0; to: 1
                                    value: mount[modelData + "Sign"] ? 1 : 0
                                    onValueModified: mount[modelData + "Sign"] = value === 1
                                }
                            }
                        }
                        Label { text: "Matrix"; font.bold: true }
                        GridLayout {
                            columns: 4
                            Repeater {
                                model: 16
                                FloatSpinBox {
                                    readonly property string key: "k" + (Math.floor(index / 4) + 1) + (index % 4 + 1)
                                    objectName: key
                                    decimal: 4
                                    from: -10000000
                                    to: 10000000
                                    stepSize: 1
                                    value: Math.round(backend[key] * 10000)
                                    onValueModified: backend[key] = realValue
                                }
                            }
                        }
                    }
                }
            }
        }

        SwitchGroup { label: "Run in Background(System Tray) on Startup"; property_: "startupBackground" }
        SwitchGroup { label: "Auto Save Preset"; property_: "autoSavePreset"; note: "* Preset will be saved every 5 seconds." }
        SwitchGroup { label: "Dark Mode"; property_: "darkMode" }
        SwitchGroup {
            objectName: "experimentalModeGroup"
            visible: page.experimentalPaneShown
            label: "Experimental Mode"
            property_: "experimentalMode"
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            MouseArea {
                objectName: "unlockStrip"
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onDoubleClicked: page.unlockExperimentalMode()
            }
        }
    }
}

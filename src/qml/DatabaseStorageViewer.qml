import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import "HistoryRules.js" as HistoryRules

// The storage page of the system settings: the filled share of the database,
// its maximum capacity, auto-delete, backup and restore. The capacity slider
// writes the limit only when the user moves it: opening the page with a limit
// above the slider's end, or the refresh that puts the slider to the limit,
// never lowers it.
Pane {
    id: root

    // The Backend and the two cameras (the context objects by default).
    property var backendObject: typeof backend !== "undefined" ? backend : null
    property var camera1: typeof cam1 !== "undefined" ? cam1 : null
    property var camera2: typeof cam2 !== "undefined" ? cam2 : null
    readonly property bool camerasStreaming: (!!camera1 && camera1.isStreaming === true) ||
                                             (!!camera2 && camera2.isStreaming === true)

    property real currentBytes: 0
    property real maximumBytes: 0

    signal openProfilesLogButtonClicked()

    function refresh() {
        if (!backendObject)
            return;
        currentBytes = backendObject.GetDatabaseCurrentBytes();
        maximumBytes = backendObject.GetDatabaseMaximumSizeBytes();
        capacitySlider.value = HistoryRules.capacitySliderPosition(maximumBytes);
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    component Section: Rectangle {
        color: "transparent"
        border.color: Style.outline
        border.width: 1
        radius: 4
        Layout.fillWidth: true
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        rowSpacing: 8
        columnSpacing: 8

        Section {
            Layout.columnSpan: 2
            Layout.preferredHeight: 48
            Button {
                objectName: "openProfilesLogButton"
                anchors.centerIn: parent
                text: "Open Profiles Log..."
                onClicked: root.openProfilesLogButtonClicked()
            }
        }

        Section {
            objectName: "storageSection"
            Layout.fillWidth: false
            Layout.preferredWidth: (root.availableWidth - parent.columnSpacing) * 0.4
            Layout.fillHeight: true
            Layout.minimumHeight: 220
            Label {
                id: storageTitle
                text: "Data Storage"
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.topMargin: 8
            }
            Rectangle {
                id: gauge
                objectName: "storageGauge"
                width: parent.width / 2
                height: parent.height * 0.7
                anchors.centerIn: parent
                radius: 4
                color: Style.surfaceVariant
                readonly property real fraction: root.maximumBytes > 0 ?
                                                     Math.min(1, root.currentBytes / root.maximumBytes) : 0
                Rectangle {
                    objectName: "storageGaugeFill"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: parent.height * gauge.fraction
                    radius: 4
                    color: Style.primary
                }
                Label {
                    objectName: "storageGaugeText"
                    anchors.centerIn: parent
                    horizontalAlignment: Text.AlignHCenter
                    text: HistoryRules.gaugeText(root.currentBytes, root.maximumBytes)
                }
            }
        }

        Section {
            objectName: "capacitySection"
            Layout.fillWidth: true
            Layout.preferredWidth: (root.availableWidth - parent.columnSpacing) * 0.6
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                Label { text: "Maximum Capacity"; Layout.fillWidth: true; elide: Text.ElideRight }
                Slider {
                    id: capacitySlider
                    objectName: "capacitySlider"
                    Layout.fillWidth: true
                    from: HistoryRules.capacityMinimum
                    to: HistoryRules.capacityMaximum
                    stepSize: HistoryRules.capacityStep
                    snapMode: Slider.SnapAlways
                    // Only a move by the user writes the limit; the refresh then
                    // settles the slider on the limit SQLite accepted.
                    onMoved: {
                        if (root.backendObject)
                            root.backendObject.SetDatabaseMaximumSizeBytes(value);
                        Qt.callLater(root.refresh);
                    }
                }
                // Wrapped within the pane: a long text never widens it past the page.
                Label {
                    objectName: "capacityText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: HistoryRules.capacityText(capacitySlider.value)
                }
                Label {
                    objectName: "driveText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    font.bold: true
                    text: HistoryRules.driveText(capacitySlider.value)
                }
            }
        }

        Section {
            Layout.columnSpan: 2
            Layout.preferredHeight: autoColumn.implicitHeight + 16
            ColumnLayout {
                id: autoColumn
                anchors.fill: parent
                anchors.margins: 8
                RowLayout {
                    Label { text: "Auto-delete on Capacity Overflow" }
                    CheckBox {
                        objectName: "autoDeleteCheckBox"
                        checked: root.backendObject ? root.backendObject.databaseAutoRemoveEnabled : false
                        onToggled: if (root.backendObject) root.backendObject.databaseAutoRemoveEnabled = checked
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "* This option removes the oldest data sequentially when new data arrives, exceeding the maximum capacity."
                }
            }
        }

        Section {
            Layout.columnSpan: 2
            Layout.preferredHeight: backupColumn.implicitHeight + 16
            ColumnLayout {
                id: backupColumn
                anchors.fill: parent
                anchors.margins: 8
                Label { text: "Backup" }
                Button {
                    objectName: "backupButton"
                    text: "Backup Log"
                    enabled: !root.camerasStreaming
                    onClicked: saveDialog.open()
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "* Save current logs as binary file. This can only be performed when camera streaming is stopped."
                }
            }
        }

        Section {
            Layout.columnSpan: 2
            Layout.preferredHeight: restoreColumn.implicitHeight + 16
            ColumnLayout {
                id: restoreColumn
                anchors.fill: parent
                anchors.margins: 8
                Label { text: "Restore" }
                Button {
                    objectName: "restoreButton"
                    text: "Restore Log From Backup File"
                    enabled: !root.camerasStreaming
                    onClicked: loadDialog.open()
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "* Restore logs from a backup file. This can only be performed when camera streaming is stopped."
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    font.bold: true
                    text: "WARNING: This operation will remove all current logs."
                }
            }
        }
    }

    Platform.FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "Backup database as..."
        fileMode: Platform.FileDialog.SaveFile
        defaultSuffix: "ovt"
        onAccepted: if (root.backendObject) root.backendObject.CopyDatabaseFileAs(file)
    }

    Platform.FileDialog {
        id: loadDialog
        objectName: "loadDialog"
        title: "Load database file"
        fileMode: Platform.FileDialog.OpenFile
        defaultSuffix: "ovt"
        onAccepted: if (root.backendObject) root.backendObject.LoadDatabaseFile(file)
    }
}

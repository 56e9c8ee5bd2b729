import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The preset list: load, add and remove presets. The current item starts at
// the loaded preset and follows every load.
Dialog {
    id: dialog

    readonly property bool loadAllowed: !backend.isAutoAligning && !backend.isOptimizingCameraBrightness
    property string currentName: ""

    function loadName(name) {
        if (dialog.loadAllowed && name !== "")
            backend.LoadConfigSettings(name);
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    height: parent ? parent.height / 2 : 400
    header: Label { text: "Manage Presets"; font.bold: true; padding: 12 }

    onAboutToShow: dialog.currentName = backend.loadedSettingsName

    Connections {
        target: backend
        function onSettingsLoaded(name) { dialog.currentName = name; }
    }

    ColumnLayout {
        anchors.fill: parent
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ListView {
                id: presetList
                objectName: "presetList"
                model: backend.availableSettingsNameList
                delegate: ObjectLabelButton {
                    id: item
                    readonly property bool isCurrent: modelData === dialog.currentName
                    readonly property bool isLoaded: modelData === backend.loadedSettingsName
                    objectName: "preset_" + modelData
                    width: 360
                    flat: false
                    text: modelData
                    backgroundColor: isCurrent ? Style.primary : (isLoaded ? Style.surfaceVariant : Style.background)
                    foregroundColor: isCurrent ? Style.forePrimary : Style.foreBackground
                    onClicked: dialog.currentName = modelData
                    onDoubleClicked: { dialog.currentName = modelData; dialog.loadName(modelData); }
                    Label {
                        objectName: "currentMark"
                        visible: item.isLoaded
                        text: "Current"
                        color: item.isCurrent ? Style.forePrimary : Style.red
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "loadButton"
                text: "Load"
                enabled: dialog.loadAllowed
                onClicked: dialog.loadName(dialog.currentName)
            }
            Button { objectName: "addButton"; text: "Add New"; onClicked: addDialog.open() }
            Button {
                objectName: "removeButton"
                text: "Remove"
                enabled: dialog.currentName !== "" && dialog.currentName !== backend.loadedSettingsName
                onClicked: backend.RemoveConfigSetting(dialog.currentName)
            }
            Button { objectName: "closeButton"; text: "Close"; onClicked: dialog.close() }
        }
    }

    Dialog {
        id: addDialog
        objectName: "addPresetDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 400
        height: 200
        header: Label { text: "Add Preset"; font.bold: true; padding: 12 }
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: nameField
            objectName: "presetNameField"
            width: 340
            anchors.centerIn: parent
            placeholderText: "Name of new preset"
        }
        // An empty name adds nothing.
        onAccepted: {
            if (nameField.text.trim() !== "")
                backend.SaveConfigSettings(nameField.text);
            nameField.text = "";
        }
        onRejected: nameField.text = ""
    }
}

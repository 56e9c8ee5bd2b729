import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import "MainRules.js" as MainRules

// Window buttons, the built-in layouts, the stored layouts and their dialogs;
// collapsed to one icon, expanded after the pointer rests on it for 1000 ms.
Pane {
    id: sideBar

    property var space          // the MainSpace
    property var appWindow
    property bool expanded: false
    property string highlightedBuiltIn: ""
    readonly property real collapsedWidth: 56
    readonly property real expandedWidth: 220
    readonly property string defaultName: backend.GetLayoutPresetDefaultName()
    readonly property var storedLayouts: backend.availableLayoutPresetList.filter(function (n) {
        return n !== sideBar.defaultName;
    })

    width: expanded ? expandedWidth : collapsedWidth
    Behavior on width { NumberAnimation { duration: 100 } }
    padding: 0
    background: Rectangle { color: Style.surfaceVariant }

    // The event panel on the canvas is shown while this flag is set.
    property alias showEventList: layoutFlags.showEventList

    Settings {
        id: layoutFlags
        category: "GUI/Layout"
        property bool hideDefaultLayout: false
        property bool hideCustomLayout: false
        property bool showEventList: false
    }

    function applyBuiltIn(name) {
        highlightedBuiltIn = name;
        space.applyBuiltInLayout(name);
    }

    Timer { id: restTimer; interval: 1000; onTriggered: sideBar.expanded = true }
    HoverHandler {
        onHoveredChanged: {
            if (hovered) restTimer.restart();
            else { restTimer.stop(); sideBar.expanded = false; }
        }
    }

    Connections {
        target: backend
        function onIsHistoryViewModeChanged(mode) {
            if (mode && (sideBar.highlightedBuiltIn === "All" || sideBar.highlightedBuiltIn === "Image"))
                sideBar.applyBuiltIn("All");
            else if (!mode && sideBar.highlightedBuiltIn === "All")
                sideBar.applyBuiltIn("All");
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        Repeater {
            model: [["Camera Control", "qrc:/assets/cam.png", "cameraWindow"],
                    ["Mount Control", "qrc:/assets/mount.png", "mountWindow"],
                    ["Advanced Control", "qrc:/assets/controller.png", "advancedWindow"],
                    ["System Settings", "qrc:/assets/cog.png", "settingsWindow"]]
            delegate: ObjectLabelButton {
                objectName: "sideBar:" + modelData[0]
                text: sideBar.expanded ? modelData[0] : ""
                iconUrl: modelData[1]
                backgroundColor: Style.surfaceVariant
                onClicked: sideBar.appWindow.toggleWindow(modelData[2])
            }
        }
        Item { Layout.preferredHeight: 10 }
        Repeater {
            model: layoutFlags.hideDefaultLayout ? [] : [
                ["All", Style.darkMode ? "qrc:/assets/icon-white.png" : "qrc:/assets/icon.ico"],
                ["Image", "qrc:/assets/beam.png"], ["Position Plot", "qrc:/assets/beam-position.png"],
                ["Error Plot", "qrc:/assets/beam-error.png"], ["Profile Plot", "qrc:/assets/data-plot.png"],
                ["Profile Sheet", "qrc:/assets/beam-cumulative-data.png"]]
            delegate: ObjectLabelButton {
                objectName: "builtInLayout:" + modelData[0]
                visible: !(modelData[0] === "Image" && backend.isHistoryViewMode)
                text: sideBar.expanded ? (modelData[0] === "Profile Sheet" ? "Profile Sheet           " : modelData[0]) : ""
                iconUrl: modelData[1]
                highlighted: sideBar.highlightedBuiltIn === modelData[0]
                backgroundColor: Style.surfaceVariant
                onClicked: sideBar.applyBuiltIn(modelData[0])
            }
        }
        Item { Layout.preferredHeight: 10 }
        Repeater {
            model: layoutFlags.hideCustomLayout ? [] : sideBar.storedLayouts
            delegate: ObjectLabelButton {
                objectName: "storedLayout:" + modelData
                text: sideBar.expanded ? modelData : modelData.charAt(0).toUpperCase()
                font.bold: !sideBar.expanded
                iconUrl: sideBar.expanded ? "qrc:/assets/empty-icon.png" : ""
                highlighted: backend.loadedLayoutPreset === modelData
                backgroundColor: Style.surfaceVariant
                onClicked: {
                    sideBar.highlightedBuiltIn = "";
                    backend.LoadLayoutPreset(modelData);
                }
                onRightClicked: {
                    layoutMenu.layoutName = modelData;
                    layoutMenu.popup();
                }
            }
        }
        ObjectLabelButton {
            objectName: "addLayoutButton"
            text: sideBar.expanded ? "Add Layout" : "ADD"
            font.bold: true
            font.pixelSize: sideBar.expanded ? 19 : 15
            backgroundColor: Style.surfaceVariant
            onClicked: addDialog.open()
        }
    }

    CustomMenu {
        id: layoutMenu
        objectName: "layoutMenu"
        property string layoutName
        MenuItem {
            objectName: "renameLayoutMenuItem"
            text: "Rename"
            onTriggered: { renameDialog.oldName = layoutMenu.layoutName; renameDialog.open(); }
        }
        MenuItem {
            objectName: "removeLayoutMenuItem"
            text: "Remove"
            onTriggered: {
                if (backend.loadedLayoutPreset === layoutMenu.layoutName)
                    backend.LoadLayoutPreset(sideBar.defaultName);
                backend.RemoveLayoutPreset(layoutMenu.layoutName);
            }
        }
    }

    // The add and rename dialogs keep Ok disabled for a name the store would
    // refuse or that is already listed.
    Dialog {
        id: addDialog
        objectName: "addLayoutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 400
        height: 200
        title: "Add Layout"
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: addField
            objectName: "addLayoutName"
            width: 340
            placeholderText: "New layout name..."
        }
        Component.onCompleted: standardButton(Dialog.Ok).enabled = Qt.binding(function () {
            return MainRules.layoutNameAcceptable(addField.text, backend.availableLayoutPresetList);
        })
        onAccepted: {
            backend.SaveLayoutPreset(addField.text);
            addField.text = "";
        }
    }
    Dialog {
        id: renameDialog
        objectName: "renameLayoutDialog"
        property string oldName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 400
        height: 200
        title: "Rename Layout"
        standardButtons: Dialog.Ok | Dialog.Cancel
        TextField {
            id: renameField
            objectName: "renameLayoutName"
            width: 340
            placeholderText: renameDialog.oldName
        }
        Component.onCompleted: standardButton(Dialog.Ok).enabled = Qt.binding(function () {
            return MainRules.layoutNameAcceptable(renameField.text, backend.availableLayoutPresetList);
        })
        onAccepted: {
            backend.RenameLayoutPreset(renameDialog.oldName, renameField.text);
            renameField.text = "";
        }
    }
}

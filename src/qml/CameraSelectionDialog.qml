import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A modal list of the free cameras of one field; the list is renewed every
// second while the dialog is shown, and a chosen key is connected. Listing
// and connecting reach the camera layer, whose discovery takes about a
// second: the Backend runs both off the GUI thread and hands the keys back
// with availableCameraSerialNumberReady, so the window never waits. The list
// stays empty for the first second and then shows the newest keys received.
Dialog {
    id: dialog

    property int cameraIndex: -1
    property string label: "Select Camera"
    readonly property alias keys: listView.model
    readonly property alias currentIndex: listView.currentIndex
    // Past the first second since opening: received keys are shown at once.
    property bool filled: false
    // The newest keys received before the first second was over.
    property var receivedKeys: null

    function connectCurrent() {
        if (listView.currentIndex < 0 || listView.currentIndex >= listView.count)
            return;
        const key = listView.model[listView.currentIndex];
        backend.ConnectCameraAsync(key, dialog.cameraIndex, true);
        listView.currentIndex = -1;
        dialog.close();
    }
    // Shows `next`, keeping the current key current when it is still listed.
    function showKeys(next) {
        const current = listView.currentIndex >= 0 ? listView.model[listView.currentIndex] : undefined;
        listView.model = next;
        listView.currentIndex = current === undefined ? -1 : next.indexOf(current);
    }
    function request() { backend.RequestAvailableCameraSerialNumber(dialog.cameraIndex - 1); }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 300
    height: 300

    header: Label {
        text: dialog.label
        font.bold: true
        padding: 12
    }
    footer: Label {
        id: searchingLabel
        objectName: "searchingLabel"
        text: "Searching..."
        padding: 12
        horizontalAlignment: Text.AlignHCenter
        SequentialAnimation on opacity {
            running: dialog.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0.3; to: 1; duration: 1000; easing.type: Easing.InOutExpo }
        }
    }

    onAboutToShow: {
        dialog.filled = false;
        dialog.receivedKeys = null;
        dialog.request();
    }
    onClosed: {
        listView.model = [];
        dialog.filled = false;
        dialog.receivedKeys = null;
    }

    Connections {
        target: backend
        function onAvailableCameraSerialNumberReady(index, keys) {
            if (index !== dialog.cameraIndex - 1 || !dialog.visible)
                return;
            if (dialog.filled)
                dialog.showKeys(keys);
            else
                dialog.receivedKeys = keys;
        }
    }

    Timer {
        objectName: "refreshTimer"
        interval: 1000
        repeat: true
        running: dialog.visible
        onTriggered: {
            if (!dialog.filled) {
                dialog.filled = true;
                if (dialog.receivedKeys !== null)
                    dialog.showKeys(dialog.receivedKeys);
                dialog.receivedKeys = null;
            }
            dialog.request();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        ListView {
            id: listView
            objectName: "cameraList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: []
            currentIndex: -1
            delegate: ObjectLabelButton {
                objectName: "cameraKey_" + modelData
                width: 260
                text: modelData
                backgroundColor: ListView.isCurrentItem ? Style.primary : Style.background
                foregroundColor: ListView.isCurrentItem ? Style.forePrimary : Style.foreBackground
                onClicked: listView.currentIndex = index
                onDoubleClicked: { listView.currentIndex = index; dialog.connectCurrent(); }
            }
        }
        Button {
            objectName: "connectButton"
            Layout.fillWidth: true
            text: "Connect"
            visible: listView.currentIndex >= 0
            onClicked: dialog.connectCurrent()
        }
    }
}

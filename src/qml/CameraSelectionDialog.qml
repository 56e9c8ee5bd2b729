import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A modal list of the free cameras of one field; the list is renewed every
// second while the dialog is shown, and a chosen key is connected.
Dialog {
    id: dialog

    property int cameraIndex: -1
    property string label: "Select Camera"
    readonly property alias keys: listView.model
    readonly property alias currentIndex: listView.currentIndex

    function connectCurrent() {
        if (listView.currentIndex < 0 || listView.currentIndex >= listView.count)
            return;
        const key = listView.model[listView.currentIndex];
        backend.ConnectCamera(key, dialog.cameraIndex, true);
        listView.currentIndex = -1;
        dialog.close();
    }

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

    onClosed: listView.model = []

    Timer {
        objectName: "refreshTimer"
        interval: 1000
        repeat: true
        running: dialog.visible
        onTriggered: {
            const current = listView.currentIndex >= 0 ? listView.model[listView.currentIndex] : undefined;
            const next = backend.GetAvailableCameraSerialNumber(dialog.cameraIndex - 1);
            listView.model = next;
            listView.currentIndex = current === undefined ? -1 : next.indexOf(current);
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

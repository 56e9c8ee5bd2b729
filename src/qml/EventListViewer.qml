import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15

// The narrow panel of recorded events ("N" near, "F" far, the time of day),
// and the window that plays a clicked event's saved frames.
Pane {
    id: root

    signal hoveredTimeChanged(var epoch)

    readonly property alias viewerWindow: viewerWindow
    readonly property alias repeater: eventRepeater
    readonly property var viewer: viewerWindow.contentItem_

    // Opens the event at `index` of the list in the viewer window.
    function openEvent(index) {
        var time = eventModel.list[index];
        var manager = eventModel.fieldList[index] === "near_event" ? event1 : event2;
        viewerWindow.eventName = Qt.formatDateTime(new Date(time), "yyyy/MM/dd hh:mm:ss");
        if (!viewerWindow.visible)
            viewerWindow.show();
        if (viewer) {
            viewer.resetImage();
            viewer.loadImages(manager.fileSaveRoot + time);
        }
    }

    background: Rectangle {
        color: Style.surfaceVariant
    }

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Events"
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical.width: 3
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Column {
                width: scroll.availableWidth

                Repeater {
                    id: eventRepeater
                    model: eventModel.list

                    delegate: RowLayout {
                        width: parent.width
                        readonly property alias label: fieldLabel
                        readonly property alias button: timeButton

                        Label {
                            id: fieldLabel
                            Layout.preferredWidth: 16
                            text: eventModel.fieldList[index] === "near_event" ? "N" : "F"
                        }

                        Button {
                            id: timeButton
                            Layout.fillWidth: true
                            hoverEnabled: true
                            text: Qt.formatDateTime(new Date(modelData), "hh:mm:ss")
                            onHoveredChanged: root.hoveredTimeChanged(modelData)
                            onClicked: root.openEvent(index)
                        }
                    }
                }
            }
        }
    }

    CustomWindow {
        id: viewerWindow

        property string eventName: ""

        title: eventName
        width: 600
        height: 600
        minimumWidth: 300
        minimumHeight: 300
        visible: false
        // Frames are looked at in the Universal dark theme whatever the
        // application's scheme: the window's background and foreground are
        // the theme's own (reset), not the scheme's.
        Universal.theme: Universal.Dark
        Universal.background: undefined
        Universal.foreground: undefined
        menuBar_: Component {
            Label {
                text: "Event"
                verticalAlignment: Text.AlignVCenter
            }
        }
        content_: Component {
            ImageFileListViewer {
                running: viewerWindow.visible
                name: viewerWindow.eventName
            }
        }
    }
}

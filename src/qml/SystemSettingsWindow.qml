import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The system settings: application options, remote access and the profiles
// log storage. The system settings are saved every 5 s while the window is
// shown and once more when it closes.
CustomWindow {
    id: window

    readonly property int applicationOptionsIndex: 0
    readonly property int programmaticAccessIndex: 1
    readonly property int databaseOptionsIndex: 2
    property int pageIndex: 0
    property bool enabled: true
    readonly property var pageNames: ["Application", "Remote Access", "Profiles Log"]

    signal openProfilesLogButtonClicked

    function getIndex() { return window.pageIndex; }
    function setIndex(index) { window.pageIndex = index; }
    function open(index) {
        window.setIndex(index === undefined ? window.pageIndex : index);
        window.show();
    }

    width: 860
    height: 720
    minimumWidth: 860
    minimumHeight: 500
    maximumWidth: 1200
    maximumHeight: 900
    maximizeButtonVisible: false
    enableDefaultMaximizeButton: false
    visible: false
    title: "System Settings"
    menuBar_: Component { Label { text: "System Settings"; font.bold: true; verticalAlignment: Text.AlignVCenter } }

    onClosing: backend.SaveSystemSettings()

    Timer {
        objectName: "saveTimer"
        interval: 5000
        repeat: true
        running: window.visible
        onTriggered: backend.SaveSystemSettings()
    }

    content_: Component {
        Item {
            RowLayout {
                anchors.fill: parent
                spacing: 0
                ColumnLayout {
                    Layout.fillWidth: false
                    Layout.preferredWidth: 140
                    Layout.fillHeight: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 0
                    Repeater {
                        model: window.pageNames
                        ObjectLabelButton {
                            objectName: "pageButton" + index
                            text: modelData
                            backgroundColor: window.pageIndex === index ? Style.primary : Style.background
                            foregroundColor: window.pageIndex === index ? Style.forePrimary : Style.foreBackground
                            onClicked: window.setIndex(index)
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
                StackLayout {
                    objectName: "pages"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: window.pageIndex
                    ApplicationOptions {
                        objectName: "applicationOptions"
                        enabled: !backend.isHistoryViewMode && window.enabled
                    }
                    ProgrammaticAccessOptions {
                        objectName: "programmaticAccessOptions"
                        enabled: window.enabled
                    }
                    DatabaseStorageViewer {
                        objectName: "databaseOptions"
                        enabled: window.enabled
                        onOpenProfilesLogButtonClicked: window.openProfilesLogButtonClicked()
                    }
                }
            }
            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                running: !window.enabled
                visible: running
                width: Math.min(window.width, window.height) / 10
                height: width
            }
        }
    }
}

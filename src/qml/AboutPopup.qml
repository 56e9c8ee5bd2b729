import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The logo, the name and version, and the open-source list with the
// versions this build is linked with.
Popup {
    id: about

    readonly property var versions: backend.GetLinkedLibraryVersions()

    anchors.centerIn: Overlay.overlay
    width: 480
    height: 320
    modal: true
    background: Rectangle { color: Style.background; border.width: 1; border.color: Style.outline }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 260
            Layout.preferredHeight: 102
            fillMode: Image.PreserveAspectFit
            source: Style.darkMode ? "qrc:/assets/logo-white.png" : "qrc:/assets/logo-color.png"
        }
        Label { Layout.alignment: Qt.AlignHCenter; text: "ZANDEL Orvanta Software"; font.pointSize: 12 }
        Label { Layout.alignment: Qt.AlignHCenter; text: "version " + backend.appVersion }
        Button {
            objectName: "openSourcesButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "View open sources information"
            font.pointSize: 8
            palette.buttonText: Style.primary
            onClicked: openSources.open()
        }
    }

    Popup {
        id: openSources
        objectName: "openSourcesPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: about.width * 0.7
        height: about.height * 0.8
        modal: true
        background: Rectangle { color: Style.background; border.width: 1; border.color: Style.outline }
        ColumnLayout {
            anchors.fill: parent
            Label { text: "Opensource informations"; font.bold: true }
            Repeater {
                model: [["Qt", "LGPL 3.0", "qrc:/assets/qt-logo.png", "https://www.qt.io", "https://www.gnu.org/licenses/lgpl-3.0.html"],
                        ["OpenCV", "Apache 2.0", "qrc:/assets/opencv-logo.png", "https://opencv.org", "https://www.apache.org/licenses/LICENSE-2.0"],
                        ["gRPC", "Apache 2.0", "", "https://grpc.io", "https://www.apache.org/licenses/LICENSE-2.0"],
                        ["Asio", "BSL 1.0", "", "https://think-async.com/Asio", "https://www.boost.org/LICENSE_1_0.txt"]]
                delegate: RowLayout {
                    Layout.preferredHeight: 55
                    Layout.fillWidth: true
                    Image {
                        Layout.preferredWidth: openSources.width / 10
                        Layout.preferredHeight: Layout.preferredWidth
                        source: modelData[2]
                        fillMode: Image.PreserveAspectFit
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.RichText
                        text: "<a href=\"" + modelData[3] + "\">" + modelData[0] + "</a>"
                        onLinkActivated: Qt.openUrlExternally(link)
                    }
                    Label { objectName: "version:" + modelData[0]; text: about.versions[modelData[0]] || "" }
                    Label {
                        textFormat: Text.RichText
                        text: "<a href=\"" + modelData[4] + "\">" + modelData[1] + "</a>"
                        onLinkActivated: Qt.openUrlExternally(link)
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}

import QtQuick 2.14
import QtQuick.Window 2.14

// Main window until the operator window is built: the application's name and
// version. Once complete it hands over to the backend on the next turn of the
// event loop.
Window {
    id: mainWindow
    objectName: "mainWindow"
    visible: true
    width: 480
    height: 200
    title: Qt.application.name

    Text {
        objectName: "applicationTitle"
        anchors.centerIn: parent
        font.pixelSize: 24
        text: Qt.application.name + " " + Qt.application.version
    }

    Component.onCompleted: Qt.callLater(backend.InitQml)
}

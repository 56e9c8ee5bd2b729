import QtQuick 2.15
import QtQuick.Controls 2.15

// The title bar of a component window: its label, a thin line and the close
// button; dragging it moves `target` within the given bounds.
Rectangle {
    id: bar

    property alias text: label.text
    property color labelColor: Style.foreSecondary
    property Item target: null
    property real maximumX: 0
    property real maximumY: 0
    property bool closeButtonVisible: true
    property bool dragEnabled: true

    signal pressed
    signal clicked
    signal doubleClicked
    signal closeButtonClicked
    signal dragFinished

    height: 26

    Label {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        color: bar.labelColor
        font.bold: true
    }
    Rectangle {
        anchors.left: label.right
        anchors.leftMargin: 8
        anchors.right: closeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: bar.labelColor
        opacity: 0.5
    }
    MouseArea {
        anchors.fill: parent
        drag.target: bar.dragEnabled ? bar.target : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: bar.maximumX
        drag.maximumY: bar.maximumY
        onPressed: bar.pressed()
        onClicked: bar.clicked()
        onDoubleClicked: bar.doubleClicked()
        onReleased: bar.dragFinished()
    }
    AbstractButton {
        id: closeButton
        objectName: "componentCloseButton"
        visible: bar.closeButtonVisible
        width: 40
        height: 26
        anchors.right: parent.right
        hoverEnabled: true
        contentItem: Text {
            text: "✕"
            color: bar.labelColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { color: closeButton.hovered ? Style.error : "transparent" }
        onClicked: bar.closeButtonClicked()
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A flat list-style button: an optional square icon, a gap and a left-aligned
// label. A right click emits rightClicked instead of clicked.
Button {
    id: button

    property color backgroundColor: Style.background
    property color foregroundColor: Style.foreBackground
    property url iconUrl: ""
    property int implicitIconWidth: 32
    property int implicitIconHeight: 32
    property bool iconVisible: iconUrl.toString() !== ""
    property bool spaceVisible: true
    readonly property real actualIconWidth: iconImage.width + 2 * padding

    signal rightClicked

    flat: true
    Layout.fillWidth: true
    hoverEnabled: true

    contentItem: Row {
        spacing: 0
        Image {
            id: iconImage
            visible: button.iconVisible
            width: button.iconVisible ? Math.min(button.implicitIconWidth, button.availableHeight) : 0
            height: width
            anchors.verticalCenter: parent.verticalCenter
            source: button.iconUrl
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(button.implicitIconWidth, button.implicitIconHeight)
        }
        Item {
            visible: button.spaceVisible && button.iconVisible
            width: button.spaceVisible && button.iconVisible ? button.padding : 0
            height: 1
        }
        Label {
            width: button.availableWidth - iconImage.width - (button.spaceVisible && button.iconVisible ? button.padding : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: button.foregroundColor
            opacity: button.pressed ? 0.5 : 1.0
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        color: (button.hovered || button.highlighted)
               ? (Style.darkMode ? Qt.lighter(button.backgroundColor, 1.7) : Qt.darker(button.backgroundColor, 1.1))
               : button.backgroundColor
    }

    // The right button is taken here so that it reaches rightClicked only; the
    // left button stays the Button's own.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: button.rightClicked()
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

Menu {
    background: Rectangle {
        implicitWidth: 300
        color: Style.surfaceVariant
        border.color: Style.outline
    }
}

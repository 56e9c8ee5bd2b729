import QtQuick 2.15

// Read-only text the operator can select and copy.
TextEdit {
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Style.foreBackground
}

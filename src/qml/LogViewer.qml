import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The system log: the last 100 entries of the context object `log` other
// than warnings, collected from creation on, also while hidden.
CustomWindow {
    id: window

    readonly property int maximumEntries: 100
    readonly property alias entries: entryModel
    readonly property string folderToolTip: log.saveFile

    // "[hh:mm:ss.zzz] message" for info, "[hh:mm:ss.zzz] TYPE: message" else.
    function entryText(time, type, message) {
        const stamp = Qt.formatDateTime(time, "[hh:mm:ss.zzz]");
        return type === "INFO" ? stamp + " " + message : stamp + " " + type + ": " + message;
    }
    function entryColor(type) {
        return type === "INFO" ? Style.foreBackground : (type === "ERROR" ? Style.red : Style.green);
    }
    // A file URL of a folder: an absolute path gets "file://" (three slashes
    // in all), a drive path ("C:/...") "file:///". Each part of the path is
    // percent-encoded on its own, so a "#", "?" or "%" in a folder name stays
    // part of the path.
    function folderUrl(dir) {
        const parts = dir.split("/").map(function (part) {
            return encodeURIComponent(part).replace(/%3A/g, ":");
        });
        return (dir.charAt(0) === "/" ? "file://" : "file:///") + parts.join("/");
    }
    function append(time, type, message) {
        if (type === "WARNING")
            return;
        if (entryModel.count >= window.maximumEntries)
            entryModel.remove(0, entryModel.count - window.maximumEntries + 1);
        entryModel.append({ entry: window.entryText(time, type, message), type: type });
    }

    width: 730
    height: 720
    minimumWidth: 730
    minimumHeight: 500
    maximumWidth: 1200
    maximumHeight: 900
    maximizeButtonVisible: false
    enableDefaultMaximizeButton: false
    visible: false
    title: "System Log"
    menuBar_: Component { Label { text: "System Log"; font.bold: true; verticalAlignment: Text.AlignVCenter } }

    ListModel { id: entryModel }

    Connections {
        target: log
        function onChanged(time, type, message) { window.append(time, type, message); }
    }

    content_: Component {
        Item {
            Pane {
                anchors.fill: parent
                anchors.margins: 10
                background: Rectangle { color: Style.background; radius: 3 }
                ListView {
                    id: listView
                    objectName: "logList"
                    anchors.fill: parent
                    clip: true
                    model: entryModel
                    ScrollBar.vertical: ScrollBar {}
                    onCountChanged: positionViewAtEnd()
                    delegate: Label {
                        width: listView.width - 12
                        text: model.entry
                        color: window.entryColor(model.type)
                        wrapMode: Text.Wrap
                    }
                }
            }
            RoundButton {
                id: folderButton
                objectName: "folderButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 20
                flat: true
                text: "🗀"
                font.pointSize: 20
                font.bold: true
                width: height
                ToolTip.visible: hovered
                ToolTip.text: window.folderToolTip
                onClicked: {
                    console.log("SAVEDIR=" + log.saveDir);
                    Qt.openUrlExternally(window.folderUrl(log.saveDir));
                }
            }
        }
    }
}

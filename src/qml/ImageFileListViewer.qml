import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.folderlistmodel 2.15

// Plays the PNG files of one event folder in name order (00.png to 10.png),
// one every 500 ms while running, with stepping buttons over the image and a
// slider under it.
Pane {
    id: root

    property alias running: frameTimer.running
    property string name: ""
    property int currentIndex: -1
    // The folder last given to loadImages; until then the player lists
    // nothing (the file list would otherwise show the working directory).
    property string folderPath: ""
    readonly property int count: fileCount()
    readonly property alias imageItem: image
    readonly property alias frameTimer: frameTimer
    readonly property alias previousButton: previousButton
    readonly property alias nextButton: nextButton
    readonly property alias playButton: playButton
    readonly property alias slider: slider
    readonly property alias imageHovered: hover.hovered

    // The folder URL of a local path. Each segment is percent-encoded, so a
    // blank or a non-ASCII letter stays part of the path. FolderListModel
    // (Qt 5.15) turns its folder URL into a local path and then parses that
    // path as a URL once more, where a "#" starts a fragment, a "?" a query
    // and a "%" an escape: these three are escaped twice, so that the second
    // parse gives them back and the model lists the folder the path names.
    function folderUrl(path) {
        var text = String(path);
        var segments = text.split("/");
        for (var i = 0; i < segments.length; ++i) {
            segments[i] = encodeURIComponent(segments[i].replace(/[%#?]/g, function (c) {
                return encodeURIComponent(c);
            }));
        }
        return "file://" + (text.charAt(0) === "/" ? "" : "/") + segments.join("/");
    }

    function loadImages(folderPath) {
        console.log("ImageFileListViewer folderPath=" + folderPath);
        root.folderPath = folderPath;
        fileList.folder = folderUrl(folderPath);
        currentIndex = 0;
    }

    function resetImage() {
        currentIndex = -1;
        image.source = "";
    }

    // The number of listed files, read from the list itself (the list's own
    // count handler runs before bindings on it are updated).
    function fileCount() {
        return folderPath === "" ? 0 : fileList.count;
    }

    function advance() {
        var files = fileCount();
        if (files <= 0)
            return;
        currentIndex = (currentIndex + 1) % files;
    }

    function showCurrent() {
        if (currentIndex >= 0 && currentIndex < fileCount())
            image.source = fileList.get(currentIndex, "fileURL");
    }

    onCurrentIndexChanged: showCurrent()

    FolderListModel {
        id: fileList
        nameFilters: ["*.png"]
        showDirs: false
        showDotAndDotDot: false
        sortField: FolderListModel.Name
        onCountChanged: root.showCurrent()
    }

    Timer {
        id: frameTimer
        interval: 500
        repeat: true
        onTriggered: root.advance()
    }

    ColumnLayout {
        anchors.fill: parent

        Item {
            id: imageArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            HoverHandler {
                id: hover
            }

            Image {
                id: image
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(Math.max(1, imageArea.width), Math.max(1, imageArea.height))
                asynchronous: false
                cache: false
            }

            Button {
                id: previousButton
                text: "<"
                font.pointSize: 20
                width: 100
                height: 100
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                visible: hover.hovered && !root.running
                onClicked: {
                    if (root.currentIndex > 0)
                        root.currentIndex = root.currentIndex - 1;
                }
            }

            Button {
                id: nextButton
                text: ">"
                font.pointSize: 20
                width: 100
                height: 100
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: hover.hovered && !root.running
                onClicked: {
                    if (root.currentIndex < root.count - 1)
                        root.currentIndex = root.currentIndex + 1;
                }
            }

            RoundButton {
                id: playButton
                text: root.running ? "II" : "\u25B7"
                font.pointSize: 20
                width: 100
                height: 100
                anchors.centerIn: parent
                visible: hover.hovered
                onClicked: root.running = !root.running
            }
        }

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.name
        }

        Slider {
            id: slider
            Layout.fillWidth: true
            from: 0
            to: root.count - 1
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: root.currentIndex
            onMoved: root.currentIndex = Math.round(value)
        }
    }
}

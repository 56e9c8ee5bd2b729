import QtQuick 2.15
import QtQuick.Controls 2.15
import "MainRules.js" as MainRules

// The canvas of component windows, back to front (the last is in front).
// Geometry is kept relative to the canvas too, so arrangements scale with it.
Item {
    id: canvas

    property bool lock: true
    property var windows: []       // back to front
    property var labels: []        // parallel to windows
    readonly property real areaWidth: width - 4 - 16
    readonly property real areaHeight: height - 4 - 16

    signal componentAdded(string label)
    signal componentRemoved(string label)
    signal mouseClicked(var mouse)

    function __indexOf(label) { return labels.indexOf(label); }
    function __front() { return windows.length > 0 ? windows[windows.length - 1] : null; }
    function __restack() {
        for (let i = 0; i < windows.length; ++i)
            windows[i].z = i;
    }
    function __bringToFront(i) {
        const w = windows.splice(i, 1)[0];
        const l = labels.splice(i, 1)[0];
        windows.push(w);
        labels.push(l);
        __restack();
    }

    function addObject(object, labelText, minimumWidth, minimumHeight, maximumWidth, maximumHeight, windowColor,
                       labelColor, horResize, verResize, force) {
        if (lock && !force)
            return;
        const existing = __indexOf(labelText);
        if (existing >= 0) {
            if (existing === windows.length - 1)
                removeObject(labelText);
            else
                __bringToFront(existing);
            return;
        }
        const front = __front();
        const position = MainRules.cascadePosition(
                    front === null ? null : { x: front.x, y: front.y }, object.width, object.height + 26,
                    areaWidth, areaHeight);
        const window = windowComponent.createObject(area, {
            label: labelText, view: object, x: position.x, y: position.y,
            width: object.width, height: object.height + 26,
            minimumWidth: minimumWidth, minimumHeight: minimumHeight,
            maximumWidth: maximumWidth, maximumHeight: maximumHeight,
            windowColor: windowColor, labelColor: labelColor,
            horResize: horResize, verResize: verResize });
        window.updateRelative();
        windows.push(window);
        labels.push(labelText);
        __restack();
        componentAdded(labelText);
    }

    function __close(i) {
        const w = windows.splice(i, 1)[0];
        const l = labels.splice(i, 1)[0];
        w.release();
        // Gone from name lookups at once; the item itself goes later.
        w.objectName = "";
        w.visible = false;
        w.destroy();
        __restack();
        componentRemoved(l);
    }

    function removeObject(labelText) {
        if (lock)
            return;
        const i = __indexOf(labelText);
        if (i >= 0)
            __close(i);
    }

    function removeAllObject(force) {
        if (lock && !force)
            return;
        while (windows.length > 0)
            __close(windows.length - 1);
    }

    function setObjectGeometry(labelText, x, y, width, height) {
        const i = __indexOf(labelText);
        if (i < 0)
            return;
        const w = windows[i];
        w.x = x; w.y = y; w.width = width; w.height = height;
        w.updateRelative();
    }

    function setObjectRelativeGeometry(labelText, relativeX, relativeY, relativeWidth, relativeHeight) {
        const i = __indexOf(labelText);
        if (i < 0)
            return;
        const w = windows[i];
        w.relativeX = relativeX; w.relativeY = relativeY;
        w.relativeWidth = relativeWidth; w.relativeHeight = relativeHeight;
        w.applyRelative();
    }

    function getAllObjectNameList() { return labels.slice(); }
    function getAllObjectRelativePositionList() {
        return windows.map(function (w) { return Qt.point(w.relativeX, w.relativeY); });
    }
    function getAllObjectRelativeSizeList() {
        return windows.map(function (w) { return Qt.size(w.relativeWidth, w.relativeHeight); });
    }
    function refreshAllObjectHorizontalGeometryAsRatio(newWidth) {
        for (const w of windows) { w.x = w.relativeX * (newWidth - 20); w.width = w.relativeWidth * (newWidth - 20); }
    }
    function refreshAllObjectVerticalGeometryAsRatio(newHeight) {
        for (const w of windows) { w.y = w.relativeY * (newHeight - 20); w.height = w.relativeHeight * (newHeight - 20); }
    }

    onWidthChanged: Qt.callLater(function () { canvas.refreshAllObjectHorizontalGeometryAsRatio(canvas.width); })
    onHeightChanged: Qt.callLater(function () { canvas.refreshAllObjectVerticalGeometryAsRatio(canvas.height); })

    Rectangle {
        anchors.fill: parent
        color: canvas.lock ? "transparent" : Style.red
        opacity: canvas.lock ? 1 : 0.5
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: canvas.mouseClicked(mouse)
    }

    Item {
        id: area
        objectName: "canvasArea"
        x: 4
        y: 4
        width: canvas.areaWidth
        height: canvas.areaHeight
    }

    Component {
        id: windowComponent
        Rectangle {
            id: frame
            property string label
            property Item view
            property Item homeParent: null
            property real minimumWidth: 100
            property real minimumHeight: 100
            property real maximumWidth: 2000
            property real maximumHeight: 2000
            property color windowColor
            property color labelColor
            property bool horResize: true
            property bool verResize: true
            property real relativeX
            property real relativeY
            property real relativeWidth
            property real relativeHeight

            function updateRelative() {
                relativeX = x / area.width; relativeY = y / area.height;
                relativeWidth = width / area.width; relativeHeight = height / area.height;
            }
            function applyRelative() {
                x = relativeX * area.width; y = relativeY * area.height;
                width = relativeWidth * area.width; height = relativeHeight * area.height;
            }
            // Gives the view back to its home, invisible and free of this
            // window's anchors, so that the size it is given next is its own.
            function release() {
                if (view !== null && homeParent !== null) {
                    view.anchors.fill = undefined;
                    view.parent = homeParent;
                    view.visible = false;
                }
            }
            function __tryGeometry(nx, ny, nw, nh) {
                const ok = MainRules.resizeAccepted({ x: x, y: y, width: width, height: height },
                                                    { x: nx, y: ny, width: nw, height: nh }, area.width, area.height,
                                                    { minimumWidth: minimumWidth, minimumHeight: minimumHeight,
                                                      maximumWidth: maximumWidth, maximumHeight: maximumHeight });
                if (!ok)
                    return;
                x = nx; y = ny; width = nw; height = nh;
                updateRelative();
            }

            color: Style.background
            border.width: 2
            border.color: windowColor

            // A soft glow of radius 2 in the foreground colour around the
            // frame, drawn beneath it (no shader: the software scene graph
            // draws it too).
            Repeater {
                model: [{ spread: 1, opacity: 0.35 }, { spread: 2, opacity: 0.15 }]
                delegate: Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.margins: -modelData.spread
                    color: "transparent"
                    border.width: 1
                    border.color: Style.foreBackground
                    opacity: modelData.opacity
                    radius: modelData.spread
                }
            }

            Component.onCompleted: {
                objectName = "componentWindow:" + label;
                homeParent = view.parent;
                view.parent = content;
                view.anchors.fill = content;
                view.visible = true;
            }

            WindowLikeTopBar {
                id: topBar
                anchors.left: parent.left
                anchors.right: parent.right
                color: frame.windowColor
                labelColor: frame.labelColor
                text: frame.label
                target: frame
                dragEnabled: !canvas.lock
                closeButtonVisible: !canvas.lock
                maximumX: area.width - frame.width
                maximumY: area.height - frame.height
                onPressed: canvas.__bringToFront(canvas.windows.indexOf(frame))
                onDragFinished: frame.updateRelative()
                onCloseButtonClicked: canvas.removeObject(frame.label)
            }
            Item {
                id: content
                anchors.top: topBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 2
                anchors.topMargin: 0
            }
            // A press anywhere brings the window to the front and still
            // reaches the view.
            MouseArea {
                anchors.fill: parent
                propagateComposedEvents: true
                onPressed: { canvas.__bringToFront(canvas.windows.indexOf(frame)); mouse.accepted = false; }
            }

            component Handle: MouseArea {
                property int edges: 0
                property point start
                enabled: !canvas.lock
                hoverEnabled: true
                onPressed: {
                    canvas.__bringToFront(canvas.windows.indexOf(frame));
                    start = mapToItem(area, mouse.x, mouse.y);
                }
                onPositionChanged: {
                    if (!pressed)
                        return;
                    const p = mapToItem(area, mouse.x, mouse.y);
                    const dx = p.x - start.x, dy = p.y - start.y;
                    let nx = frame.x, ny = frame.y, nw = frame.width, nh = frame.height;
                    if (edges & Qt.LeftEdge) { nx += dx; nw -= dx; }
                    if (edges & Qt.RightEdge) nw += dx;
                    if (edges & Qt.TopEdge) { ny += dy; nh -= dy; }
                    if (edges & Qt.BottomEdge) nh += dy;
                    const before = Qt.rect(frame.x, frame.y, frame.width, frame.height);
                    frame.__tryGeometry(nx, ny, nw, nh);
                    if (frame.x !== before.x || frame.y !== before.y || frame.width !== before.width
                            || frame.height !== before.height)
                        start = p;
                }
            }
            Handle { edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor; x: 0; y: 5; width: 5; height: frame.height - 10 }
            Handle { edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor; x: frame.width - 5; y: 5; width: 5; height: frame.height - 10 }
            Handle { edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor; x: 5; y: 0; width: frame.width - 10; height: 5 }
            Handle { edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor; x: 5; y: frame.height - 5; width: frame.width - 10; height: 5 }
            Handle { edges: Qt.LeftEdge | Qt.TopEdge; cursorShape: Qt.SizeFDiagCursor; x: 0; y: 0; width: 5; height: 5 }
            Handle { edges: Qt.RightEdge | Qt.TopEdge; cursorShape: Qt.SizeBDiagCursor; x: frame.width - 5; y: 0; width: 5; height: 5 }
            Handle { edges: Qt.LeftEdge | Qt.BottomEdge; cursorShape: Qt.SizeBDiagCursor; x: 0; y: frame.height - 5; width: 5; height: 5 }
            Handle { edges: Qt.RightEdge | Qt.BottomEdge; cursorShape: Qt.SizeFDiagCursor; x: frame.width - 5; y: frame.height - 5; width: 5; height: 5 }
        }
    }
}

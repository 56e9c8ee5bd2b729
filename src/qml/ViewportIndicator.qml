import QtQuick 2.15
import "ViewRules.js" as ViewRules

// A small picture of a viewer's whole source with its viewport as an inner
// rectangle, shown while the viewer is zoomed or panned. The owner sets the
// position and size (the source's aspect).
Rectangle {
    id: indicator

    // The flickable viewer whose viewport is shown.
    property var viewer: null
    readonly property int sourceWidth: viewer ? viewer.imageWidth : 0
    readonly property int sourceHeight: viewer ? viewer.imageHeight : 0
    readonly property bool zoomed: viewer !== null && viewer.visible
        && ViewRules.viewportZoomed(viewer.viewportX, viewer.viewportY, viewer.viewportWidth, viewer.viewportHeight,
                                    sourceWidth, sourceHeight)
    readonly property var spanX: viewer ? ViewRules.viewportSpan(viewer.viewportX, viewer.viewportWidth, sourceWidth)
                                        : ViewRules.viewportSpan(0, 0, 0)
    readonly property var spanY: viewer ? ViewRules.viewportSpan(viewer.viewportY, viewer.viewportHeight, sourceHeight)
                                        : ViewRules.viewportSpan(0, 0, 0)

    visible: zoomed
    color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
    border.color: Qt.rgba(1, 1, 1, 0.6)
    border.width: 1

    Rectangle {
        objectName: "viewportIndicatorInner"
        x: indicator.spanX.from * indicator.width
        y: indicator.spanY.from * indicator.height
        width: Math.max(2, indicator.spanX.length * indicator.width)
        height: Math.max(2, indicator.spanY.length * indicator.height)
        color: Qt.rgba(1, 1, 1, 0.35)
        border.color: "white"
        border.width: 1
    }
}

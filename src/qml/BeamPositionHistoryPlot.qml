import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamCentroidHistoryViewer 1.0
import "WindowRules.js" as WindowRules
import "ViewRules.js" as ViewRules

// The centroid history of one field under its colour bar.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string beamMetricString: ""
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property alias colormap: viewer.colormap
    property alias hoveredIndex: viewer.hoveredIndex
    property alias hoveredDataTime: viewer.hoveredDataTime
    property bool pointerInside: false
    readonly property bool hoveredInRange: viewer.hoveredIndex >= 0 && model !== null
                                           && viewer.hoveredIndex < model.count
    readonly property var colorBars: ["", "qrc:/assets/colormap_jet.jpg", "qrc:/assets/colormap_turbo.jpg",
        "qrc:/assets/colormap_short_rainbow.png", "qrc:/assets/colormap_long_rainbow.png",
        "qrc:/assets/colormap_thermal.png", "qrc:/assets/colormap_cool_warm.png", "qrc:/assets/colormap_viridis.png"]
    readonly property string keyPrefix: "BeamPositionHistoryPlot/" + index

    signal graphMousePosChanged(int index, var time)
    signal graphHoverLeaved

    // Marks this plot's point nearest to `time` (none for a null time): how
    // the hover on another plot is shown here. The stored points and a data
    // graph's series are lists of their own, so the time, not an index, links.
    function showHoveredTime(time) {
        hoveredIndex = time && model ? model.GetIndexOfNearestTime(time) : -1;
    }
    // Tells the linked plots the hovered point, -1 when no point is under
    // the pointer (beside the last one, or far from every dot).
    function reportHover() {
        if (pointerInside)
            graphMousePosChanged(viewer.hoveredIndex >= 0 && viewer.hoveredPosition.x >= 0 ? viewer.hoveredIndex : -1, viewer.hoveredDataTime);
    }

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/positionColormapType");
            view.colormap = v === undefined || v < 0 || v > 7 ? 3 : v;
        }
        function onSettingsSaved(name) {
            backend.AddConfigSettingsGUIKeyValue(name, view.keyPrefix + "/positionColormapType", view.colormap);
        }
    }

    CustomMenu {
        id: colormapMenu
        objectName: "positionColormapMenu"
        MenuItem {
            contentItem: RowLayout {
                Label { text: "Color Map" }
                ComboBox {
                    objectName: "positionColormapCombo"
                    Layout.preferredWidth: 150
                    model: ["None", "Jet", "Turbo", "Rainbow-Short", "Rainbow-Long", "Thermal", "Cool-Warm", "Viridis"]
                    currentIndex: view.colormap
                    onActivated: view.colormap = index
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Image {
            objectName: "positionColorBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            source: view.colorBars[view.colormap] || ""
            visible: source !== ""
            fillMode: Image.Stretch
        }
        Item {
            id: plotArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            BeamCentroidHistoryViewer {
                id: viewer
                objectName: "positionViewer"
                readonly property real side: Math.max(0, Math.min(plotArea.width, plotArea.height))
                anchors.centerIn: parent
                width: side
                height: side
                model: view.model
                beamSensorWidth: view.profiler ? view.profiler.beamSensorWidth : 0
                beamSensorHeight: view.profiler ? view.profiler.beamSensorHeight : 0
                background: "#1b1b1f"
                primary: "#e4e2e6"
                colormap: 3
                // The viewer finds the hovered point after QML has seen the
                // move: the linked plots are told on the same turn, once it has.
                onMousePosChanged: {
                    view.pointerInside = true;
                    Qt.callLater(view.reportHover);
                }
                onHoverLeaved: {
                    view.pointerInside = false;
                    view.graphHoverLeaved();
                }
                ToolTip.visible: view.pointerInside && view.hoveredInRange && !colormapMenu.visible
                ToolTip.text: viewer.hoveredDataTime.toLocaleString()
                              + "\n𝑥: " + WindowRules.shownValue(viewer.hoveredDataX, view.beamUnitScale) + view.beamMetricString
                              + "\n𝑦: " + WindowRules.shownValue(viewer.hoveredDataY, view.beamUnitScale) + view.beamMetricString
                Rectangle {
                    objectName: "positionHoverLineX"
                    visible: viewer.hoveredIndex >= 0 && viewer.hoveredPosition.x >= 0
                    x: viewer.hoveredPosition.x - 1
                    width: 2
                    height: viewer.height
                    color: "#e4e2e6"
                }
                Rectangle {
                    objectName: "positionHoverLineY"
                    visible: viewer.hoveredIndex >= 0 && viewer.hoveredPosition.y >= 0
                    y: viewer.hoveredPosition.y - 1
                    height: 2
                    width: viewer.width
                    color: "#e4e2e6"
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: colormapMenu.popup()
                }
            }
        }
    }

    // Where the zoomed or panned viewport lies on the whole plot.
    ViewportIndicator {
        objectName: "positionViewportIndicator"
        x: 8
        y: 28
        width: view.width * 0.2
        height: width
        viewer: viewer
    }
}

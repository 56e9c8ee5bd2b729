import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The centroid history of one field under its colour bar.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string beamMetricString: ""
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    property int colormap: 3
    property int hoveredIndex: -1
    property var hoveredDataTime
    readonly property var colorBars: ["", "qrc:/assets/colormap_jet.jpg", "qrc:/assets/colormap_turbo.jpg",
        "qrc:/assets/colormap_short_rainbow.png", "qrc:/assets/colormap_long_rainbow.png",
        "qrc:/assets/colormap_thermal.png", "qrc:/assets/colormap_cool_warm.png", "qrc:/assets/colormap_viridis.png"]
    readonly property string keyPrefix: "BeamPositionHistoryPlot/" + index

    signal graphMousePosChanged(int index, var time)
    signal graphHoverLeaved

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/positionColormapType");
            view.colormap = v === undefined ? 3 : v;
        }
        function onSettingsSaved(name) {
            backend.AddConfigSettingsGUIKeyValue(name, view.keyPrefix + "/positionColormapType", view.colormap);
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
            objectName: "positionViewerArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

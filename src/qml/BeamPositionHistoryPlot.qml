import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamCentroidHistoryViewer 1.0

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

    CustomMenu {
        id: colormapMenu
        MenuItem {
            contentItem: RowLayout {
                Label { text: "Color Map" }
                ComboBox {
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
                model: view.profiler ? view.profiler.model : null
                beamSensorWidth: view.profiler ? view.profiler.beamSensorWidth : 0
                beamSensorHeight: view.profiler ? view.profiler.beamSensorHeight : 0
                background: "#1b1b1f"
                primary: "#e4e2e6"
                colormap: view.colormap
                hoveredIndex: view.hoveredIndex
                onMousePosChanged: view.graphMousePosChanged(viewer.hoveredIndex, viewer.hoveredDataTime)
                onHoverLeaved: view.graphHoverLeaved()
                Rectangle { visible: viewer.hoveredIndex >= 0 && viewer.hoveredPosition.x >= 0; x: viewer.hoveredPosition.x - 1
                    width: 2; height: viewer.height; color: "#e4e2e6" }
                Rectangle { visible: viewer.hoveredIndex >= 0 && viewer.hoveredPosition.y >= 0; y: viewer.hoveredPosition.y - 1
                    height: 2; width: viewer.width; color: "#e4e2e6" }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: colormapMenu.popup()
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamDataGraphViewer 1.0
import "WindowRules.js" as WindowRules

// One profile field of one field over time, with its latest (or hovered) value.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string metricString: ""
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property int dataIndex: 17
    property int lastLoadedDataIndex: -1
    property int hoveredIndex: -1
    property var hoveredDataTime
    readonly property string keyPrefix: "BeamDataGraph/" + index
    readonly property var fieldNames: ["Centroid X", "Centroid Y", "Error X", "Error Y", "Diameter", "D4Sig Maj.",
        "D4Sig Min.", "FWHM Maj.", "FWHM Min.", "1/e² Maj.", "1/e² Min.", "Ellipse", "Ellipticity", "Eccentricity",
        "Power", "Max Power Density", "Clip. Irradiation Area", "Clip. Aver Power Density", "Flatness",
        "Uniformity", "Plateau Uniformity", "Cross Sectional Area", "Peak", "Edge Steepness"]
    readonly property var fieldProperties: ["centroidX", "centroidY", "errorX", "errorY", "diameter",
        "widthMajorAxis", "widthMinorAxis", "fwhmMajorAxis", "fwhmMinorAxis", "e2MajorAxis", "e2MinorAxis", "ellipse",
        "ellipticity", "eccentricity", "power", "maxPowerDensity", "clipLevelIrradiationArea",
        "clipLevelAveragePowerDensity", "flatness", "beamUniformity", "plateauUniformity", "crossSectionalArea",
        "peak", "edgeSteepness"]
    readonly property string lengthUnit: (backend.realMetric ? (index === 1 ? " 𝜇𝑚" : " 𝜇𝑟𝑎𝑑") : " 𝑝𝑥𝑙")
    readonly property var fieldUnit: WindowRules.dataFieldUnit(dataIndex, beamUnitScale, lengthUnit)

    signal graphMousePosChanged(int index, var time)
    signal graphHoverLeaved

    function loadData(field) {
        dataIndex = field;
        lastLoadedDataIndex = field;
        viewer.LoadData(field);
        metricString = fieldUnit.unit;
    }

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/dataIndex");
            const moments = view.profiler && view.profiler.firstOrderMomentOnly;
            view.loadData(v === undefined ? (moments ? 25 : 17) : v);
        }
        function onSettingsSaved(name) {
            backend.AddConfigSettingsGUIKeyValue(name, view.keyPrefix + "/dataIndex", view.dataIndex);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            ComboBox {
                id: fieldCombo
                objectName: "dataFieldCombo"
                Layout.minimumWidth: 250
                model: view.fieldNames
                currentIndex: Math.max(0, view.dataIndex - 3)
                onActivated: view.loadData(index + 3)
            }
            Label { text: "value:" }
            Label {
                objectName: "dataValueText"
                Layout.preferredWidth: valueProbe.width
                text: {
                    if (!view.model || view.dataIndex < 3)
                        return "";
                    const v = WindowRules.shownValue(view.model[view.fieldProperties[view.dataIndex - 3]],
                                                     view.fieldUnit.scale);
                    return v === "" ? "" : v + view.fieldUnit.unit;
                }
            }
            Item { Layout.fillWidth: true }
        }
        TextMetrics { id: valueProbe; text: "-999999.99" }
        BeamDataGraphViewer {
            id: viewer
            objectName: "dataViewer"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.model
            background: Style.background
            primary: Style.foreBackground
            plotColor: Style.primary
            hoveredIndex: view.hoveredIndex
            onMousePosChanged: view.graphMousePosChanged(viewer.hoveredIndex, viewer.hoveredDataTime)
            onHoverLeaved: view.graphHoverLeaved()
            onLoadingStarted: opacity = 0.5
            onLoadingFinished: opacity = 1.0
            Rectangle { visible: viewer.hoveredPosition >= 0; x: viewer.hoveredPosition - 1; width: 2
                height: viewer.height; color: Style.primary }
        }
    }
}

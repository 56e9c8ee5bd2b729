import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import BeamDataGraphViewer 1.0
import "WindowRules.js" as WindowRules
import "ViewRules.js" as ViewRules

// One profile field of one field over time, with its latest (or hovered)
// value, the value scale at the left and the time viewport below.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string metricString: ""
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property int dataIndex: 17
    property int lastLoadedDataIndex: -1
    property alias hoveredIndex: viewer.hoveredIndex
    property alias hoveredDataTime: viewer.hoveredDataTime
    // False for a graph shown for a moment (the profile sheet's): it keeps
    // no field in the preset.
    property bool storesOptions: true
    property bool loading: false
    property bool pointerInside: false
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
    // With only first-order moments the fields are the centroid, the error
    // and the peak.
    readonly property bool momentsOnly: profiler ? profiler.firstOrderMomentOnly : false
    readonly property var shownFields: momentsOnly ? [3, 4, 5, 6, 25]
                                                   : Array.from({ length: 24 }, function (_, i) { return i + 3; })
    readonly property string lengthUnit: (backend.realMetric ? (index === 1 ? " 𝜇𝑚" : " 𝜇𝑟𝑎𝑑") : " 𝑝𝑥𝑙")
    readonly property var fieldUnit: WindowRules.dataFieldUnit(dataIndex, beamUnitScale, lengthUnit)
    // The value shown after "value:": the hovered one, else the newest.
    readonly property string valueText: {
        if (!model || dataIndex < 3)
            return "";
        const value = viewer.hoveredIndex >= 0 ? viewer.hoveredData : model[fieldProperties[dataIndex - 3]];
        const v = WindowRules.shownValue(value, fieldUnit.scale);
        return v === "" ? "" : v + fieldUnit.unit;
    }

    signal graphMousePosChanged(int index, var time)
    signal graphHoverLeaved

    // Marks the point of the shown series nearest to `time` (none for a null
    // time): how the hover on another plot is shown here.
    function showHoveredTime(time) {
        hoveredIndex = time ? viewer.GetIndexOfNearestTime(time) : -1;
    }
    // Tells the linked plots the hovered point, -1 when no point is under
    // the pointer (beside the last one, or far from every dot).
    function reportHover() {
        if (pointerInside)
            graphMousePosChanged(viewer.hoveredPosition >= 0 ? viewer.hoveredIndex : -1, viewer.hoveredDataTime);
    }

    function loadData(field) {
        dataIndex = field;
        lastLoadedDataIndex = field;
        viewer.LoadData(field);
        metricString = fieldUnit.unit;
    }

    padding: 0
    background: Rectangle { color: Style.background }
    onFieldUnitChanged: metricString = fieldUnit.unit

    Connections {
        target: backend
        enabled: view.storesOptions
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/dataIndex");
            const moments = view.profiler && view.profiler.firstOrderMomentOnly;
            view.loadData(v === undefined || v < 3 || v > 26 ? (moments ? 25 : 17) : v);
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
                model: view.shownFields.map(function (f) { return view.fieldNames[f - 3]; })
                currentIndex: view.shownFields.indexOf(view.dataIndex)
                onActivated: view.loadData(view.shownFields[index])
            }
            Label { text: "value:" }
            Label {
                objectName: "dataValueText"
                Layout.preferredWidth: valueProbe.width
                text: view.valueText
            }
            Item { Layout.fillWidth: true }
        }
        TextMetrics { id: valueProbe; text: "-999999.99" }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            // The value scale: maximum, 75 %, 50 %, 25 % and minimum of the
            // visible span, at the rows the viewer draws them on.
            Item {
                id: scaleColumn
                objectName: "dataScaleColumn"
                readonly property var labels: ViewRules.dataScaleLabels(viewer.dataMin, viewer.dataMax,
                                                                        view.fieldUnit.scale)
                Layout.fillHeight: true
                Layout.preferredWidth: Math.max(50, scaleProbe.width + 6)
                TextMetrics { id: scaleProbe; font.pointSize: 8; text: scaleColumn.labels[0].length > scaleColumn.labels[4].length
                                                                     ? scaleColumn.labels[0] : scaleColumn.labels[4] }
                Repeater {
                    model: 5
                    Label {
                        objectName: "dataScaleLabel" + index
                        anchors.right: parent.right
                        anchors.rightMargin: 3
                        font.pointSize: 8
                        text: scaleColumn.labels[index]
                        y: ViewRules.labelY(index / 4, "centre", height, scaleColumn.height)
                    }
                }
            }
            BeamDataGraphViewer {
                id: viewer
                objectName: "dataViewer"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: view.model
                background: Style.background
                primary: Style.foreBackground
                plotColor: Style.primary
                opacity: view.loading ? 0.5 : 1.0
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
                onLoadingStarted: view.loading = true
                onLoadingFinished: view.loading = false
                ToolTip.visible: view.pointerInside && viewer.hoveredIndex >= 0 && view.valueText !== ""
                ToolTip.text: "value: " + view.valueText
                Rectangle {
                    objectName: "dataHoverLine"
                    visible: viewer.hoveredPosition >= 0
                    x: viewer.hoveredPosition - 1
                    width: 2
                    height: viewer.height
                    color: Style.primary
                }
            }
        }
        // The part of the time span in view.
        Rectangle {
            objectName: "dataViewportBar"
            Layout.fillWidth: true
            Layout.leftMargin: scaleColumn.width
            Layout.preferredHeight: 10
            color: Style.surfaceVariant
            readonly property var span: ViewRules.viewportSpan(viewer.viewportX, viewer.viewportWidth, Math.floor(viewer.width))
            Rectangle {
                objectName: "dataViewportThumb"
                x: parent.span.from * parent.width
                width: Math.max(2, parent.span.length * parent.width)
                height: parent.height
                color: Style.primary
                opacity: 0.6
            }
        }
    }
    BusyIndicator {
        objectName: "dataBusyIndicator"
        anchors.centerIn: parent
        running: view.loading
        visible: view.loading
        readonly property real side: 0.1 * Math.min(view.Window.width > 0 ? view.Window.width : view.width,
                                                     view.Window.height > 0 ? view.Window.height : view.height)
        width: side
        height: side
    }
}

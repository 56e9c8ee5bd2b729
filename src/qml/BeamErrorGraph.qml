import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamErrorGraphViewer 1.0
import "WindowRules.js" as WindowRules
import "ViewRules.js" as ViewRules

// The error history of one field with its latest (or hovered) errors, the
// error scale at the left and the time viewport below.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string beamMetricString: " 𝑝𝑥𝑙"
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property alias errorPolicyIndex: viewer.type
    property alias hoveredIndex: viewer.hoveredIndex
    property alias hoveredDataTime: viewer.hoveredDataTime
    property bool pointerInside: false
    readonly property string keyPrefix: "BeamErrorGraph/" + index
    // The errors after "𝑑𝑥:" and "𝑑𝑦:": the hovered ones, else the newest.
    readonly property string errorXText: !model ? ""
        : WindowRules.shownValue(viewer.hoveredIndex >= 0 ? viewer.hoveredDataX : model.errorX, beamUnitScale)
    readonly property string errorYText: !model ? ""
        : WindowRules.shownValue(viewer.hoveredIndex >= 0 ? viewer.hoveredDataY : model.errorY, beamUnitScale)
    readonly property bool hoveredInRange: viewer.hoveredIndex >= 0 && model !== null
                                           && viewer.hoveredIndex < model.count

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
            graphMousePosChanged(viewer.hoveredPosition >= 0 ? viewer.hoveredIndex : -1, viewer.hoveredDataTime);
    }

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/errorGraphType");
            view.errorPolicyIndex = v === undefined || v < 0 || v > 2 ? 0 : v;
        }
        function onSettingsSaved(name) {
            backend.AddConfigSettingsGUIKeyValue(name, view.keyPrefix + "/errorGraphType", view.errorPolicyIndex);
        }
    }

    CustomMenu {
        id: typeMenu
        objectName: "errorTypeMenu"
        MenuItem {
            contentItem: RowLayout {
                Label { text: "Graph Type" }
                ComboBox {
                    objectName: "errorTypeCombo"
                    model: ["Absolute", "Signed One Axis", "Signed Two Axes"]
                    currentIndex: view.errorPolicyIndex
                    onActivated: view.errorPolicyIndex = index
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            spacing: 6
            Label { text: "Unit-" + view.beamMetricString }
            Label { text: "𝑑𝑥:"; color: Style.red }
            Label {
                objectName: "errorXText"
                Layout.preferredWidth: widthProbe.width
                text: view.errorXText
            }
            Label { text: "𝑑𝑦:"; color: Style.blue }
            Label {
                objectName: "errorYText"
                Layout.preferredWidth: widthProbe.width
                text: view.errorYText
            }
            Item { Layout.fillWidth: true }
        }
        TextMetrics { id: widthProbe; text: "-9999.99" }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            // The error scale of the layout, at the rows the viewer draws.
            Item {
                id: scaleColumn
                objectName: "errorScaleColumn"
                readonly property var labels: ViewRules.errorScaleLabels(view.errorPolicyIndex, viewer.dataMax,
                                                                         view.beamUnitScale)
                Layout.fillHeight: true
                Layout.preferredWidth: 50
                clip: true
                Repeater {
                    model: scaleColumn.labels
                    Label {
                        objectName: "errorScaleLabel" + index
                        anchors.right: parent.right
                        anchors.rightMargin: 3
                        font.pointSize: 8
                        text: modelData.text
                        y: ViewRules.labelY(modelData.at, modelData.align, height, scaleColumn.height)
                    }
                }
                Rectangle {
                    objectName: "errorScaleSeparator"
                    visible: view.errorPolicyIndex === 2
                    y: Math.round(scaleColumn.height / 2)
                    width: parent.width
                    height: 1
                    color: Style.foreBackground
                }
            }
            BeamErrorGraphViewer {
                id: viewer
                objectName: "errorViewer"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: view.model
                background: Style.background
                primary: Style.foreBackground
                xColor: Style.red
                yColor: Style.blue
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
                ToolTip.visible: view.pointerInside && view.hoveredInRange && !typeMenu.visible
                ToolTip.text: viewer.hoveredDataTime.toLocaleString() + "\n𝑑𝑥: " + view.errorXText
                              + view.beamMetricString + "\n𝑑𝑦: " + view.errorYText + view.beamMetricString
                Rectangle {
                    objectName: "errorHoverLine"
                    visible: viewer.hoveredPosition >= 0
                    x: viewer.hoveredPosition - 1
                    width: 2
                    height: viewer.height
                    color: Style.primary
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: typeMenu.popup()
                }
            }
        }
        // The part of the time span in view.
        Rectangle {
            objectName: "errorViewportBar"
            Layout.fillWidth: true
            Layout.leftMargin: scaleColumn.width
            Layout.preferredHeight: 10
            color: Style.surfaceVariant
            readonly property var span: ViewRules.viewportSpan(viewer.viewportX, viewer.viewportWidth, Math.floor(viewer.width))
            Rectangle {
                objectName: "errorViewportThumb"
                x: parent.span.from * parent.width
                width: Math.max(2, parent.span.length * parent.width)
                height: parent.height
                color: Style.primary
                opacity: 0.6
            }
        }
    }
}

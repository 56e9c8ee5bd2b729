import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "WindowRules.js" as WindowRules

// The error history of one field with its latest (or hovered) errors.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string beamMetricString: " 𝑝𝑥𝑙"
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property int errorPolicyIndex: 0
    property int hoveredIndex: -1
    property var hoveredDataTime
    readonly property string keyPrefix: "BeamErrorGraph/" + index

    signal graphMousePosChanged(int index, var time)
    signal graphHoverLeaved

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) {
            const v = backend.GetConfigSettingsGUIValue(name, "int", view.keyPrefix + "/errorGraphType");
            view.errorPolicyIndex = v === undefined ? 0 : v;
        }
        function onSettingsSaved(name) {
            backend.AddConfigSettingsGUIKeyValue(name, view.keyPrefix + "/errorGraphType", view.errorPolicyIndex);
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
                text: view.model ? WindowRules.shownValue(view.model.errorX, view.beamUnitScale) : ""
            }
            Label { text: "𝑑𝑦:"; color: Style.blue }
            Label {
                objectName: "errorYText"
                Layout.preferredWidth: widthProbe.width
                text: view.model ? WindowRules.shownValue(view.model.errorY, view.beamUnitScale) : ""
            }
            Item { Layout.fillWidth: true }
        }
        TextMetrics { id: widthProbe; text: "-9999.99" }
        Item {
            objectName: "errorViewerArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

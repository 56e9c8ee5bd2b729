import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamErrorGraphViewer 1.0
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

    CustomMenu {
        id: typeMenu
        MenuItem {
            contentItem: RowLayout {
                Label { text: "Graph Type" }
                ComboBox {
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
        BeamErrorGraphViewer {
            id: viewer
            objectName: "errorViewer"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.model
            type: view.errorPolicyIndex
            background: Style.background
            primary: Style.foreBackground
            xColor: Style.red
            yColor: Style.blue
            hoveredIndex: view.hoveredIndex
            onMousePosChanged: view.graphMousePosChanged(viewer.hoveredIndex, viewer.hoveredDataTime)
            onHoverLeaved: view.graphHoverLeaved()
            Rectangle { visible: viewer.hoveredPosition >= 0; x: viewer.hoveredPosition - 1; width: 2
                height: viewer.height; color: Style.primary }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: typeMenu.popup()
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The palette of components in edit mode: collapsed to one icon, expanded
// after the pointer rests on it for 500 ms. Also the component operations of
// the canvas (open, close all, the built-in layouts).
Pane {
    id: explorer

    property var space          // the MainSpace
    property bool expanded: false
    property var activeLabels: []
    readonly property real collapsedWidth: 56
    readonly property real expandedWidth: 220

    width: expanded ? expandedWidth : collapsedWidth
    Behavior on width { NumberAnimation { duration: 100 } }
    padding: 0
    background: Rectangle { color: Style.surfaceVariant }

    // The canvas operations, carried out by the content area.
    function openComponent(label, x, y, width, height, force) {
        return space.openComponent(label, x, y, width, height, force);
    }
    function openComponentRelativeGeometry(label, relativeX, relativeY, relativeWidth, relativeHeight, force) {
        space.openComponentRelativeGeometry(label, relativeX, relativeY, relativeWidth, relativeHeight, force);
    }
    function closeAllComponent(force) { space.closeAllComponent(force); }
    function loadDefaultPresetAll() { space.applyBuiltInLayout("All"); }
    function loadDefaultPresetImaging() { space.applyBuiltInLayout("Image"); }
    function loadDefaultPresetPositionPlot() { space.applyBuiltInLayout("Position Plot"); }
    function loadDefaultPresetErrorPlot() { space.applyBuiltInLayout("Error Plot"); }
    function loadDefaultPresetDataPlot() { space.applyBuiltInLayout("Profile Plot"); }
    function loadDefaultPresetDataSheet() { space.applyBuiltInLayout("Profile Sheet"); }

    function handleComponentActivated(label) {
        if (activeLabels.indexOf(label) < 0)
            activeLabels = activeLabels.concat([label]);
    }
    function handleComponentDeactivated(label) {
        activeLabels = activeLabels.filter(function (l) { return l !== label; });
    }

    Timer { id: restTimer; interval: 500; onTriggered: explorer.expanded = true }
    HoverHandler {
        onHoveredChanged: {
            if (hovered) restTimer.restart();
            else { restTimer.stop(); explorer.expanded = false; }
        }
    }

    readonly property var entries: [
        ["Image", "qrc:/assets/beam.png", "Image", 0.2, 0.5, 0.2, 0.5],
        ["Position Plot", "qrc:/assets/beam-position.png", "Position Plot", 0.2, 0.5, 0.2, 0.5],
        ["Error Plot", "qrc:/assets/beam-error.png", "Error Plot", 0.3, 0.25, 0.3, 0.25],
        ["Data Plot", "qrc:/assets/data-plot.png", "Profile Plot", 0.3, 0.25, 0.3, 0.25],
        ["Data Sheet", "qrc:/assets/beam-cumulative-data.png", "Profile Sheet", 0.3, 0.75, 0.3, 0.25]]

    ColumnLayout {
        width: parent.width
        spacing: 0
        Repeater {
            model: ["Near", "Far"]
            delegate: ColumnLayout {
                readonly property string field: modelData
                Layout.fillWidth: true
                spacing: 0
                ObjectLabelButton {
                    enabled: false
                    text: explorer.expanded ? field + " Field" : field.charAt(0)
                    font.bold: true
                    font.pixelSize: 20
                    backgroundColor: field === "Near" ? Style.secondaryContainer : Style.tertiaryContainer
                    foregroundColor: field === "Near" ? Style.foreSecondaryContainer : Style.foreTertiaryContainer
                }
                Repeater {
                    model: explorer.entries
                    delegate: ObjectLabelButton {
                        readonly property string label: "[" + field + "] " + modelData[2]
                        objectName: "explorer:" + label
                        text: explorer.expanded ? modelData[0] : ""
                        iconUrl: modelData[1]
                        highlighted: explorer.activeLabels.indexOf(label) >= 0
                        onClicked: {
                            const near = field === "Near";
                            const w = explorer.space.canvasWidth * (near ? modelData[3] : modelData[5]);
                            const h = explorer.space.canvasHeight * (near ? modelData[4] : modelData[6]);
                            explorer.openComponent(label, -1, -1, w, h, false);
                        }
                    }
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "WindowRules.js" as WindowRules

// The table of the field's profile values: current value, mean and standard
// deviation of each row, with the model's count below.
Pane {
    id: sheet

    property real beamUnitScale: 1.0
    property real beamErrorScale: 1.0
    property string beamUnitString: " 𝑝𝑥𝑙"
    property string beamErrorString: " 𝑝𝑥𝑙"
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var model: profiler ? profiler.model : null
    property alias currentVisible: currentBox.checked
    property alias meanVisible: meanBox.checked
    property alias stdevVisible: stdevBox.checked

    // [short name, long name, property, kind]: kind "clip" (× 100), "length"
    // (unit scale), "error" (error scale), "area" (unit scale squared) or
    // "plain". Row i is DataIndex i.
    readonly property var rows: [
        ["Clip-level", "Clip-level", "clipLevel", "clip"],
        ["X Target", "X Target", "ipX", "length"],
        ["Y Target", "Y Target", "ipY", "length"],
        ["X Centroid", "X Centroid", "centroidX", "length"],
        ["Y Centroid", "Y Centroid", "centroidY", "length"],
        ["X Error", "X Error", "errorX", "error"],
        ["Y Error", "Y Error", "errorY", "error"],
        ["Diameter", "Diameter", "diameter", "length"],
        ["D4σ Maj.", "D4σ Maj.", "widthMajorAxis", "length"],
        ["D4σ Min.", "D4σ Min.", "widthMinorAxis", "length"],
        ["FWHM Maj.", "FWHM Maj.", "fwhmMajorAxis", "length"],
        ["FWHM Min.", "FWHM Min.", "fwhmMinorAxis", "length"],
        ["1/e² Maj.", "1/e² Maj.", "e2MajorAxis", "length"],
        ["1/e² Min.", "1/e² Min.", "e2MinorAxis", "length"],
        ["Ellipse", "Ellipse", "ellipse", "plain"],
        ["Ell.", "Ellipticity", "ellipticity", "plain"],
        ["Ecc.", "Eccentricity", "eccentricity", "plain"],
        ["Power", "Power", "power", "plain"],
        ["Max Pd.", "Max Power Density", "maxPowerDensity", "plain"],
        ["IrradArea", "Clip.Irradiation Area", "clipLevelIrradiationArea", "area"],
        ["Ave Pd.", "Clip.Average Power Density", "clipLevelAveragePowerDensity", "plain"],
        ["Flatness", "Flatness", "flatness", "plain"],
        ["Uniform", "Uniformity", "beamUniformity", "plain"],
        ["Plateau", "Plateau Uniformity", "plateauUniformity", "plain"],
        ["CSA", "Cross Sectional Area", "crossSectionalArea", "area"],
        ["Peak", "Peak", "peak", "plain"],
        ["Edge Stp.", "Edge Steepness", "edgeSteepness", "plain"]
    ]
    // Shown rows: all 27 near, rows 1 to 6 and 25 far.
    property var order: index === 1 ? Array.from({ length: 27 }, function (_, i) { return i; })
                                    : [1, 2, 3, 4, 5, 6, 25]

    function scaleOf(kind) {
        switch (kind) {
        case "clip": return 100;
        case "length": return beamUnitScale;
        case "error": return beamErrorScale;
        case "area": return beamUnitScale * beamUnitScale;
        }
        return 1;
    }
    // The unit of a row: lengths and errors in their unit, areas in its
    // square ("²" after the unit).
    function unitOf(kind) {
        switch (kind) {
        case "length": return beamUnitString;
        case "error": return beamErrorString;
        case "area": return beamUnitString + "²";
        }
        return "";
    }
    function valueText(row, suffix) {
        if (model === null)
            return "";
        if (suffix !== "" && row <= 2)
            return "";
        const entry = rows[row];
        return WindowRules.shownValue(model[entry[2] + suffix], scaleOf(entry[3]));
    }

    padding: 4
    background: Rectangle { color: Style.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Label { text: "DATA"; font.bold: true; Layout.preferredWidth: nameColumnWidth.width }
            Label { text: "CURR"; font.bold: true; visible: currentBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
            Label { text: "MEAN"; font.bold: true; visible: meanBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
            Label { text: "STDEV"; font.bold: true; visible: stdevBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
            Label {
                Layout.preferredWidth: implicitWidth
                text: "    (?)    "
                ToolTip.visible: helpHover.hovered
                ToolTip.text: "Double-click to enlarge/restore font size.\nRight-click to show graph.\nPress and drag to change position.\nTo see the full name of the data, drag '↔' button to expand the width of the data's name."
                HoverHandler { id: helpHover }
            }
        }
        Item { id: nameColumnWidth; width: Math.max(90, sheet.width * 0.3); height: 0 }

        ListView {
            id: list
            objectName: "profileSheetRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.order
            delegate: RowLayout {
                width: list.width
                readonly property int row: modelData
                readonly property string unit: sheet.unitOf(sheet.rows[row][3])
                Label {
                    Layout.preferredWidth: nameColumnWidth.width
                    text: (nameColumnWidth.width < 14 * font.pixelSize ? sheet.rows[row][0] : sheet.rows[row][1])
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "current" + row
                    visible: currentBox.checked
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    text: { const v = sheet.valueText(row, ""); return v === "" ? "" : v + unit; }
                }
                Label {
                    visible: meanBox.checked
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    text: { const v = sheet.valueText(row, "Mean"); return v === "" ? "" : v + unit; }
                }
                Label {
                    visible: stdevBox.checked
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    text: { const v = sheet.valueText(row, "Stdev"); return v === "" ? "" : v + unit; }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox { id: currentBox; text: "CURR"; checked: true }
            CheckBox { id: meanBox; text: "MEAN"; checked: true }
            CheckBox { id: stdevBox; text: "STDEV"; checked: true }
            Item { Layout.fillWidth: true }
            Label { objectName: "profileSheetCount"; text: "Count: " + (sheet.model ? sheet.model.count : 0) }
        }
    }
}

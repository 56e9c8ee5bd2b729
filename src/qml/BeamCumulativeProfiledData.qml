import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "WindowRules.js" as WindowRules
import "ViewRules.js" as ViewRules

// The table of the field's profile values: current value, mean and standard
// deviation of each row, with the model's count below. Rows are moved by
// press, hold and drag, enlarged by a double click, and a right click shows
// the row's field as a graph; the order, the enlarged rows and the shown
// columns are kept in the loaded preset.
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
    // The width of the name column (the "DATA" header and the "↔" handle).
    readonly property real nameWidth: dataHeader.width + splitHandleWidth
    readonly property int splitHandleWidth: 25
    // The row being moved (its place in the list), -1 when none.
    property int draggedRow: -1
    readonly property string keyPrefix: "BeamCumulativeProfiledData/" + index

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

    // The shown rows as {index, expand}, in their order.
    function order() {
        const list = [];
        for (let i = 0; i < rowModel.count; ++i)
            list.push({ index: rowModel.get(i).row, expand: rowModel.get(i).expand });
        return list;
    }
    function setOrder(list) {
        rowModel.clear();
        // The list model's role is "row": "index" would hide the delegate's place.
        for (const entry of ViewRules.sheetOrder(list, index))
            rowModel.append({ row: entry.index, expand: entry.expand });
    }
    // Moves the row at place `from` to place `to` (places in the list).
    function moveRow(from, to) {
        if (from < 0 || to < 0 || from >= rowModel.count || to >= rowModel.count || from === to)
            return;
        rowModel.move(from, to, 1);
    }
    function toggleExpand(place) {
        if (place >= 0 && place < rowModel.count)
            rowModel.setProperty(place, "expand", !rowModel.get(place).expand);
    }
    // Opens the graph of row `row` (a DataIndex); the clip level and the
    // target have none.
    function showGraph(row) {
        if (row <= 2)
            return false;
        graphPopup.field = row;
        graphPopup.open();
        return true;
    }

    function loadOptions(name) {
        setOrder(backend.GetConfigSettingsGUIValue(name, "list", keyPrefix + "/order"));
        const readBool = function (suffix) {
            const v = backend.GetConfigSettingsGUIValue(name, "bool", keyPrefix + suffix);
            return v === undefined ? true : v;
        };
        currentBox.checked = readBool("/current");
        meanBox.checked = readBool("/mean");
        stdevBox.checked = readBool("/stdev");
    }
    function saveOptions(name) {
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/order", order());
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/current", currentBox.checked);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/mean", meanBox.checked);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/stdev", stdevBox.checked);
    }

    padding: 4
    background: Rectangle { color: Style.background }

    Component.onCompleted: setOrder(undefined)

    Connections {
        target: backend
        function onSettingsLoaded(name) { sheet.loadOptions(name); }
        function onSettingsSaved(name) { sheet.saveOptions(name); }
    }

    ListModel { id: rowModel }

    ColumnLayout {
        id: table
        anchors.fill: parent
        spacing: 2
        // The table dims while the graph of a row is shown.
        opacity: graphPopup.visible ? 0.5 : 1.0

        // The header: the name column's "↔" handle and the shown columns;
        // the help mark sits over the header's right end, so the value
        // columns below keep the whole width.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: dataLabel.implicitHeight + 4
            SplitView {
                id: headerSplit
                objectName: "profileSheetSplit"
                anchors.fill: parent
                orientation: Qt.Horizontal
                handle: Rectangle {
                    objectName: "profileSheetSplitHandle"
                    implicitWidth: sheet.splitHandleWidth
                    color: SplitHandle.pressed ? Style.primary : (SplitHandle.hovered ? Style.surfaceVariant : "transparent")
                    Label {
                        anchors.centerIn: parent
                        text: "↔"
                        font.bold: true
                    }
                }
                Item {
                    id: dataHeader
                    objectName: "profileSheetDataHeader"
                    SplitView.preferredWidth: Math.max(90, sheet.width * 0.3) - sheet.splitHandleWidth
                    SplitView.minimumWidth: 40
                    SplitView.maximumWidth: Math.max(40, sheet.width - sheet.splitHandleWidth - 120)
                    clip: true
                    Label { id: dataLabel; anchors.verticalCenter: parent.verticalCenter; text: "DATA"; font.bold: true }
                }
                RowLayout {
                    spacing: 6
                    SplitView.fillWidth: true
                    Label { text: "CURR"; font.bold: true; visible: currentBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    Label { text: "MEAN"; font.bold: true; visible: meanBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    Label { text: "STDEV"; font.bold: true; visible: stdevBox.checked; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                }
            }
            Label {
                id: helpLabel
                objectName: "profileSheetHelp"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "    (?)    "
                ToolTip.visible: helpHover.hovered
                ToolTip.text: "Double-click to enlarge/restore font size.\nRight-click to show graph.\nPress and drag to change position.\nTo see the full name of the data, drag '↔' button to expand the width of the data's name."
                HoverHandler { id: helpHover }
            }
        }

        ListView {
            id: list
            objectName: "profileSheetRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: rowModel
            interactive: sheet.draggedRow < 0
            moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 80 } }
            delegate: Rectangle {
                id: rowItem
                readonly property int row: model.row
                readonly property int place: index
                readonly property bool expanded: model.expand
                readonly property string unit: sheet.unitOf(sheet.rows[row][3])
                readonly property real fontSize: (expanded ? 2 : 1) * nameLabel.baseSize
                objectName: "profileSheetRow" + row
                width: list.width
                height: nameLabel.implicitHeight + 2
                color: sheet.draggedRow === place ? Style.surfaceVariant : "transparent"
                RowLayout {
                    anchors.fill: parent
                    spacing: 6
                    Label {
                        id: nameLabel
                        objectName: "name" + rowItem.row
                        readonly property real baseSize: helpLabel.font.pixelSize > 0 ? helpLabel.font.pixelSize
                                                                                      : helpLabel.fontInfo.pixelSize
                        font.pixelSize: rowItem.fontSize
                        Layout.preferredWidth: sheet.nameWidth - 6
                        text: sheet.nameWidth < 14 * baseSize ? sheet.rows[rowItem.row][0] : sheet.rows[rowItem.row][1]
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "current" + rowItem.row
                        visible: currentBox.checked
                        font.pixelSize: rowItem.fontSize
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        text: { const v = sheet.valueText(rowItem.row, ""); return v === "" ? "" : v + rowItem.unit; }
                    }
                    Label {
                        objectName: "mean" + rowItem.row
                        visible: meanBox.checked
                        font.pixelSize: rowItem.fontSize
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        text: { const v = sheet.valueText(rowItem.row, "Mean"); return v === "" ? "" : v + rowItem.unit; }
                    }
                    Label {
                        objectName: "stdev" + rowItem.row
                        visible: stdevBox.checked
                        font.pixelSize: rowItem.fontSize
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        text: { const v = sheet.valueText(rowItem.row, "Stdev"); return v === "" ? "" : v + rowItem.unit; }
                    }
                }
                // Press and hold 200 ms, then drag: the row follows the
                // pointer. A second left click within 200 ms toggles the
                // enlarged font; a right click shows the graph.
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    pressAndHoldInterval: 200
                    preventStealing: sheet.draggedRow >= 0
                    onPressAndHold: {
                        if (mouse.button === Qt.LeftButton)
                            sheet.draggedRow = rowItem.place;
                    }
                    onPositionChanged: {
                        if (sheet.draggedRow < 0)
                            return;
                        const p = mapToItem(list.contentItem, mouse.x, mouse.y);
                        const target = list.indexAt(10, p.y);
                        if (target >= 0 && target !== sheet.draggedRow) {
                            sheet.moveRow(sheet.draggedRow, target);
                            sheet.draggedRow = target;
                        }
                    }
                    onReleased: sheet.draggedRow = -1
                    onCanceled: sheet.draggedRow = -1
                    onClicked: {
                        if (mouse.button === Qt.RightButton) {
                            sheet.showGraph(rowItem.row);
                            return;
                        }
                        if (secondClick.running && secondClick.place === rowItem.place) {
                            secondClick.stop();
                            sheet.toggleExpand(rowItem.place);
                        } else {
                            secondClick.place = rowItem.place;
                            secondClick.restart();
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox { id: currentBox; objectName: "profileSheetCurrentBox"; text: "CURR"; checked: true }
            CheckBox { id: meanBox; objectName: "profileSheetMeanBox"; text: "MEAN"; checked: true }
            CheckBox { id: stdevBox; objectName: "profileSheetStdevBox"; text: "STDEV"; checked: true }
            Item { Layout.fillWidth: true }
            Label { objectName: "profileSheetCount"; text: "Count: " + (sheet.model ? sheet.model.count : 0) }
        }
    }

    // The window of a second left click on the same row.
    Timer {
        id: secondClick
        objectName: "profileSheetSecondClick"
        property int place: -1
        interval: 200
    }

    // The graph of one row's field; its data graph exists only while shown
    // and keeps no options in the preset.
    Popup {
        id: graphPopup
        objectName: "profileSheetGraphPopup"
        property int field: 3
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: Math.max(400, sheet.width)
        height: Math.max(300, sheet.height * 0.5)
        modal: false
        // Focus, so that Escape reaches it.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        Loader {
            id: graphLoader
            anchors.fill: parent
            active: graphPopup.visible
            sourceComponent: BeamDataGraph {
                objectName: "profileSheetGraph"
                index: sheet.index
                beamUnitScale: sheet.beamUnitScale
                storesOptions: false
                Component.onCompleted: loadData(graphPopup.field)
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform
import "HistoryRules.js" as HistoryRules

// The "Profiles Log" window: the recorded streaming periods and alignment
// runs by day (a calendar with marks and the day's records), the range
// slider over the whole recording, and the buttons that load the picked
// range into the views or export it. A removal asks the main window's
// delete confirmation through removeRequested.
CustomWindow {
    id: window
    objectName: "historyWindow"

    // The main window binds it to its own busy state: while false the
    // content is disabled and a busy indicator turns.
    property bool enabled: true
    // The Backend (the context object by default).
    property var backendObject: typeof backend !== "undefined" ? backend : null

    // Asks the operator to confirm the removal of [start, end].
    signal removeRequested(var start, var end)

    function open() {
        window.show();
        window.raise();
        window.requestActivate();
    }

    title: "Profiles Log"
    width: 900
    height: 760
    minimumWidth: 800
    minimumHeight: 720

    component LegendDot: Rectangle {
        property color dotColor
        width: 10
        height: 10
        radius: 5
        color: Style.background
        border.color: Style.outline
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: parent.dotColor
        }
    }

    menuBar_: Component {
        Label {
            objectName: "windowTitle"
            text: "Profiles Log"
            verticalAlignment: Text.AlignVCenter
            color: Style.foreBackground
        }
    }

    content_: Component {
        Item {
            id: body
            objectName: "historyBody"

            readonly property var backendObject: window.backendObject
            readonly property alias calendar: calendar
            readonly property alias controller: controller
            readonly property alias recordPane: pane
            readonly property alias exportDialog: exportDialog
            readonly property bool exportAllowed: !!backendObject && !backendObject.isAutoAligning
                                                  && !backendObject.mountIsZeroPointing
            readonly property var streamingStarts: backendObject ? backendObject.databaseStreamingStartTimeList : []
            readonly property var streamingEnds: backendObject ? backendObject.databaseStreamingEndTimeList : []
            readonly property var alignStarts: backendObject ? backendObject.databaseAlignHistoryStartTimeList : []
            readonly property var alignEnds: backendObject ? backendObject.databaseAlignHistoryEndTimeList : []

            // The calendar's marks of the shown year and month: streaming
            // periods (A, yellow) and alignment runs (B, red); "<" and ">"
            // only while a period starts before or after the shown month.
            function refreshDateHighlighting() {
                const streaming = HistoryRules.monthMarks(streamingStarts, calendar.year, calendar.month);
                const align = HistoryRules.monthMarks(alignStarts, calendar.year, calendar.month);
                calendar.pickedDateA = streaming.flags;
                calendar.pickedDateB = align.flags;
                calendar.updatePickedDate();
                calendar.prevMonthEnabled = streaming.past;
                calendar.nextMonthEnabled = streaming.future;
            }
            function dayRange(year, month, date) {
                return HistoryRules.dayRange(streamingStarts, streamingEnds, year, month, date);
            }
            function openExport(start, end) {
                exportDialog.startTime = start;
                exportDialog.endTime = end;
                exportDialog.open();
            }
            function entryRange(starts, ends, index) {
                const start = HistoryRules.parseListTime(starts[index]);
                const end = HistoryRules.parseListTime(ends[index]);
                return start && end ? { start: start, end: end } : null;
            }

            Timer {
                objectName: "renewTimer"
                interval: 1000
                repeat: true
                running: window.visible
                onTriggered: controller.renewRange()
            }

            Connections {
                target: body.backendObject
                ignoreUnknownSignals: true
                function onDatabaseStreamingListChanged() {
                    body.refreshDateHighlighting();
                    pane.show(calendar.year, calendar.month, calendar.date);
                }
                function onDatabaseAlignHistoryListChanged() {
                    body.refreshDateHighlighting();
                    pane.show(calendar.year, calendar.month, calendar.date);
                }
            }
            Component.onCompleted: refreshDateHighlighting()

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                enabled: window.enabled

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "dataCountLabel"
                        text: "Data Count: " + (body.backendObject ? body.backendObject.historyViewNearDataCount : 0)
                              + "(Near) / " + (body.backendObject ? body.backendObject.historyViewFarDataCount : 0)
                              + "(Far)"
                    }
                    Item { Layout.fillWidth: true }
                    Label { text: "On-Stream:" }
                    LegendDot { dotColor: Style.yellow }
                    Item { width: 6 }
                    Label { text: "Auto-Align: " }
                    LegendDot { dotColor: Style.red }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 8

                    Rectangle {
                        Layout.preferredWidth: 300
                        Layout.fillHeight: true
                        color: "transparent"
                        border.color: Style.outline
                        radius: 4
                        CalendarViewer {
                            id: calendar
                            objectName: "calendar"
                            anchors.fill: parent
                            anchors.margins: 1
                            pickedDateAColor: Style.yellow
                            pickedDateBColor: Style.red
                            onYearChanged: body.refreshDateHighlighting()
                            onMonthChanged: body.refreshDateHighlighting()
                            onVisibleChanged: if (visible) pane.show(year, month, date)
                            onClicked: function (mouse) {
                                const range = body.dayRange(year, month, date);
                                if (mouse.button === Qt.RightButton) {
                                    dayMenu.range = range;
                                    dayMenu.popup();
                                    return;
                                }
                                pane.show(year, month, date);
                                if (range)
                                    Qt.callLater(controller.pickRange, range.start, range.end);
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        color: "transparent"
                        border.color: Style.outline
                        radius: 4
                        // The records of the picked day: a scrolling list of streaming
                        // periods and one of alignment runs, each shown only when it
                        // holds an entry of the day.
                        Pane {
                            id: pane
                            objectName: "recordPane"
                            anchors.fill: parent
                            anchors.margins: 1
                            property var shownStreaming: []
                            property var shownAlign: []
                            readonly property color textColor: Style.darkMode ? "black" : "white"

                            function show(year, month, date) {
                                if (date <= 0) {
                                    shownStreaming = [];
                                    shownAlign = [];
                                    return;
                                }
                                shownStreaming = HistoryRules.entriesOfDay(body.streamingStarts, year, month, date);
                                shownAlign = HistoryRules.entriesOfDay(body.alignStarts, year, month, date);
                            }
                            // Scrolls the alignment list so that the run is in view.
                            function revealAlign(index) {
                                const row = shownAlign.indexOf(index);
                                if (row >= 0)
                                    alignList.positionViewAtIndex(row, ListView.Contain);
                            }
                            function buttonText(starts, ends, index) {
                                const r = body.entryRange(starts, ends, index);
                                return r ? HistoryRules.recordButtonText(r.start, r.end) : "";
                            }
                            function stepsTip(index) {
                                const b = body.backendObject;
                                const v = (list, flags) => HistoryRules.verticalStepText(Number(list[index]), flags[index]);
                                const h = (list, flags) => HistoryRules.horizontalStepText(Number(list[index]), flags[index]);
                                return "[Mount Final Steps]\nNear: "
                                        + v(b.databaseAlignHistoryNearMountVList, b.databaseAlignHistoryNearUpIsNegativeList) + " "
                                        + h(b.databaseAlignHistoryNearMountHList, b.databaseAlignHistoryNearLeftIsNegativeList)
                                        + "\nFar: "
                                        + v(b.databaseAlignHistoryFarMountVList, b.databaseAlignHistoryFarUpIsNegativeList) + " "
                                        + h(b.databaseAlignHistoryFarMountHList, b.databaseAlignHistoryFarLeftIsNegativeList);
                            }

                            padding: 6
                            ColumnLayout {
                                anchors.fill: parent
                                spacing: 4
                                Label {
                                    objectName: "streamingRecordsTitle"
                                    text: "Streaming Records"
                                    font.bold: true
                                    visible: pane.shownStreaming.length > 0
                                }
                                ListView {
                                    id: streamingList
                                    objectName: "streamingList"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    visible: pane.shownStreaming.length > 0
                                    clip: true
                                    spacing: 2
                                    model: pane.shownStreaming
                                    ScrollBar.vertical: ScrollBar {}
                                    delegate: ObjectLabelButton {
                                        readonly property int entry: modelData
                                        objectName: "streamingRecordButton_" + entry
                                        width: ListView.view.width
                                        text: pane.buttonText(body.streamingStarts, body.streamingEnds, entry)
                                        backgroundColor: Style.yellow
                                        foregroundColor: pane.textColor
                                        onClicked: {
                                            const r = body.entryRange(body.streamingStarts, body.streamingEnds, entry);
                                            if (r)
                                                Qt.callLater(controller.pickRange, r.start, r.end);
                                        }
                                        onRightClicked: {
                                            recordMenu.range = body.entryRange(body.streamingStarts, body.streamingEnds, entry);
                                            recordMenu.streaming = true;
                                            recordMenu.popup();
                                        }
                                    }
                                }
                                Label {
                                    objectName: "alignRecordsTitle"
                                    text: "Auto-Align Records"
                                    font.bold: true
                                    visible: pane.shownAlign.length > 0
                                }
                                ListView {
                                    id: alignList
                                    objectName: "alignList"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    visible: pane.shownAlign.length > 0
                                    clip: true
                                    spacing: 2
                                    model: pane.shownAlign
                                    ScrollBar.vertical: ScrollBar {}
                                    delegate: ObjectLabelButton {
                                        readonly property int entry: modelData
                                        objectName: "alignRecordButton_" + entry
                                        width: ListView.view.width
                                        text: pane.buttonText(body.alignStarts, body.alignEnds, entry)
                                        backgroundColor: Style.red
                                        foregroundColor: pane.textColor
                                        highlighted: entry === controller.hoveredRecordIndex
                                        ToolTip.visible: hovered
                                        ToolTip.text: pane.stepsTip(entry)
                                        onClicked: {
                                            const r = body.entryRange(body.alignStarts, body.alignEnds, entry);
                                            if (r)
                                                Qt.callLater(controller.pickRange, r.start, r.end);
                                        }
                                        onRightClicked: {
                                            recordMenu.range = body.entryRange(body.alignStarts, body.alignEnds, entry);
                                            recordMenu.streaming = false;
                                            recordMenu.popup();
                                        }
                                    }
                                }
                                Item {
                                    Layout.fillHeight: true
                                    visible: pane.shownStreaming.length === 0 && pane.shownAlign.length === 0
                                }
                                Label {
                                    objectName: "recordHint"
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    opacity: 0.7
                                    text: "* Pick a time range and load to view, or right-click for more options."
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: controller.implicitHeight + 2
                    color: "transparent"
                    border.color: Style.outline
                    radius: 4
                    HistoryViewController {
                        id: controller
                        objectName: "historyController"
                        anchors.fill: parent
                        anchors.margins: 1
                        backendObject: body.backendObject
                        onHoveredRecordIndexChanged: {
                            if (hoveredRecordIndex < 0)
                                return;
                            const start = HistoryRules.parseListTime(body.alignStarts[hoveredRecordIndex]);
                            if (!start)
                                return;
                            calendar.pickDate(start.getFullYear(), start.getMonth() + 1, start.getDate());
                            pane.show(calendar.year, calendar.month, calendar.date);
                            pane.revealAlign(hoveredRecordIndex);
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "loadButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Load"
                        enabled: !!body.backendObject && !body.backendObject.isAutoAligning
                        onClicked: {
                            if (!body.backendObject.isHistoryViewMode)
                                body.backendObject.SwitchAppToAutoAlignHistoryViewer();
                            controller.load();
                        }
                    }
                    Button {
                        objectName: "exportButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Export to .csv"
                        enabled: !!body.backendObject && !body.backendObject.isAutoAligning
                        onClicked: body.openExport(body.backendObject.historyViewStartTime,
                                                   body.backendObject.historyViewEndTime)
                    }
                }
            }

            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                width: Math.min(window.width, window.height) / 10
                height: width
                running: !window.enabled
                visible: running
            }

            // The right-click menu of a calendar day; `range` is the day's
            // range, null for a day without streaming periods.
            CustomMenu {
                id: dayMenu
                objectName: "dayMenu"
                property var range: null
                MenuItem {
                    objectName: "dayMenuExport"
                    text: "Export to .csv"
                    enabled: body.exportAllowed
                    onTriggered: if (dayMenu.range) body.openExport(dayMenu.range.start, dayMenu.range.end)
                }
                MenuItem {
                    objectName: "dayMenuRemove"
                    text: "Remove"
                    onTriggered: if (dayMenu.range) window.removeRequested(dayMenu.range.start, dayMenu.range.end)
                }
            }

            // The right-click menu of a record button; "Remove" for streaming
            // periods only.
            CustomMenu {
                id: recordMenu
                objectName: "recordMenu"
                property var range: null
                property bool streaming: false
                MenuItem {
                    objectName: "recordMenuExport"
                    text: "Export to .csv"
                    enabled: body.exportAllowed
                    onTriggered: if (recordMenu.range) body.openExport(recordMenu.range.start, recordMenu.range.end)
                }
                MenuItem {
                    objectName: "recordMenuRemove"
                    text: "Remove"
                    visible: recordMenu.streaming
                    height: visible ? implicitHeight : 0
                    onTriggered: if (recordMenu.range) window.removeRequested(recordMenu.range.start, recordMenu.range.end)
                }
            }

            // Keeps the range it was opened with.
            Platform.FileDialog {
                id: exportDialog
                objectName: "exportDialog"
                property var startTime
                property var endTime
                title: "Export Data"
                fileMode: Platform.FileDialog.SaveFile
                modality: Qt.ApplicationModal
                onAccepted: if (body.backendObject) body.backendObject.ExportHistoryToCsv(startTime, endTime, file)
            }

        }
    }
}

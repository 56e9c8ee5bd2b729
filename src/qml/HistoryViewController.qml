import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "HistoryRules.js" as HistoryRules

// The range slider over the whole recording: the picked history-view range
// between its two handles, the streaming periods (yellow) and alignment runs
// (red) on its track, the range's ends as labels, and buttons that move each
// handle by 5 or 30 minutes. The handles do not follow the mouse (a mouse
// area covers the slider); they move through the buttons and pickRange.
// Every change of a handle writes its end of the Backend's history-view range.
Pane {
    id: controller

    // The Backend (the context object by default).
    property var backendObject: typeof backend !== "undefined" ? backend : null
    // The alignment run under the mouse on the track, -1 when none.
    property int hoveredRecordIndex: -1
    property int hoveredStreamingIndex: -1

    readonly property alias scaleFrom: slider.from
    readonly property alias scaleTo: slider.to
    readonly property alias startValue: slider.first.value
    readonly property alias endValue: slider.second.value
    // Whether anything is recorded: without a recorded time there is no
    // scale, and the handles write nothing.
    property bool hasRange: false

    readonly property var __startTime: backendObject ? backendObject.historyViewStartTime : undefined
    readonly property var __endTime: backendObject ? backendObject.historyViewEndTime : undefined
    readonly property var __alignStarts: backendObject ? backendObject.databaseAlignHistoryStartTimeList : []
    readonly property var __alignEnds: backendObject ? backendObject.databaseAlignHistoryEndTimeList : []
    readonly property var __streamingStarts: backendObject ? backendObject.databaseStreamingStartTimeList : []
    readonly property var __streamingEnds: backendObject ? backendObject.databaseStreamingEndTimeList : []

    function __valid(date) { return !!date && !isNaN(date.getTime()); }
    function __label(date) { return __valid(date) ? HistoryRules.rangeLabelTime(date) : ""; }

    // The scale from the first to the last recorded time; its end is set
    // before its start, so a scale that moves later never has its start
    // past its end.
    function renewRange() {
        if (!backendObject)
            return;
        const first = backendObject.GetFirstRecordedTime();
        const last = backendObject.GetLastRecordedTime();
        if (!__valid(first) || !__valid(last))
            return;
        slider.to = last.getTime();
        slider.from = first.getTime();
        hasRange = true;
    }

    // Puts the handles on [startDate, endDate] and sets the Backend's range
    // to the two dates as given; nothing when both lie before the scale's
    // start or the start lies after its end.
    function pickRange(startDate, endDate) {
        if (!hasRange || !__valid(startDate) || !__valid(endDate))
            return;
        const s = startDate.getTime();
        const e = endDate.getTime();
        if (!HistoryRules.pickRangeAccepted(s, e, slider.from, slider.to))
            return;
        // The start never passes the end.
        if (slider.first.value > e) {
            __setStart(s);
            __setEnd(e);
        } else {
            __setEnd(e);
            __setStart(s);
        }
        backendObject.SetHistoryViewTimeRange(startDate, endDate);
    }

    function load() {
        if (backendObject)
            backendObject.ViewHistory();
    }

    // A handle moved within the scale and not past the other handle.
    function __setStart(ms) {
        slider.first.value = Math.max(slider.from, Math.min(ms, slider.second.value));
    }
    function __setEnd(ms) {
        slider.second.value = Math.min(slider.to, Math.max(ms, slider.first.value));
    }
    function moveStart(deltaMs) { __setStart(slider.first.value + deltaMs); }
    function moveEnd(deltaMs) { __setEnd(slider.second.value + deltaMs); }

    // The x of a time on the track.
    function __trackX(ms) {
        const span = slider.to - slider.from;
        return span > 0 ? (ms - slider.from) / span * track.width : 0;
    }
    // The alignment run whose span on the track lies under x, -1 when none.
    // A span is drawn at least 1 px wide and is hit 2 px around, so a short
    // run on a long scale can still be pointed at.
    function alignIndexAtX(x) {
        for (let i = 0; i < __alignStarts.length; ++i) {
            const s = HistoryRules.parseListTime(__alignStarts[i]);
            const e = HistoryRules.parseListTime(__alignEnds[i]);
            if (!s || !e)
                continue;
            const left = __trackX(s.getTime());
            const right = Math.max(left + 1, __trackX(e.getTime()));
            if (left - 2 <= x && x <= right + 2)
                return i;
        }
        return -1;
    }

    Component.onCompleted: {
        renewRange();
        slider.second.value = slider.to;
        slider.first.value = slider.to;
    }

    component Marker: Rectangle {
        width: 2
        height: 10
        color: Style.primary
    }
    component RangeLabel: Label {
        padding: 2
        background: Rectangle {
            color: "transparent"
            border.color: Style.primary
            border.width: 2
        }
    }
    component StepButton: Button {
        Layout.minimumWidth: implicitWidth
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: fromLabel.height + 10
            RangeLabel {
                id: fromLabel
                objectName: "fromLabel"
                text: " From: " + controller.__label(controller.__startTime) + " "
                x: Math.max(0, Math.min(slider.leftPadding + slider.first.visualPosition * slider.availableWidth,
                                        parent.width - width))
            }
            Marker {
                anchors.bottom: parent.bottom
                x: slider.leftPadding + slider.first.visualPosition * slider.availableWidth
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 30

            RangeSlider {
                id: slider
                objectName: "rangeSlider"
                anchors.fill: parent
                from: 0
                to: 0
                stepSize: 0
                first.onValueChanged: {
                    if (controller.hasRange && controller.backendObject)
                        controller.backendObject.historyViewStartTime = new Date(first.value);
                }
                second.onValueChanged: {
                    if (controller.hasRange && controller.backendObject)
                        controller.backendObject.historyViewEndTime = new Date(second.value);
                }

                background: Rectangle {
                    id: track
                    objectName: "rangeTrack"
                    x: slider.leftPadding
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: slider.availableWidth
                    height: 12
                    radius: 2
                    color: Style.surfaceVariant
                    clip: true

                    Repeater {
                        model: controller.__streamingStarts.length
                        Rectangle {
                            readonly property var start: HistoryRules.parseListTime(controller.__streamingStarts[index])
                            readonly property var end: HistoryRules.parseListTime(controller.__streamingEnds[index])
                            objectName: "streamingSpan_" + index
                            visible: !!start && !!end
                            x: start ? controller.__trackX(start.getTime()) : 0
                            width: start && end ? Math.max(1, controller.__trackX(end.getTime()) - x) : 0
                            height: parent.height
                            color: Style.yellow
                        }
                    }
                    Repeater {
                        model: controller.__alignStarts.length
                        Rectangle {
                            readonly property var start: HistoryRules.parseListTime(controller.__alignStarts[index])
                            readonly property var end: HistoryRules.parseListTime(controller.__alignEnds[index])
                            objectName: "alignSpan_" + index
                            visible: !!start && !!end
                            x: start ? controller.__trackX(start.getTime()) : 0
                            width: start && end ? Math.max(1, controller.__trackX(end.getTime()) - x) : 0
                            height: parent.height
                            color: Style.red
                        }
                    }
                    Rectangle {
                        objectName: "pickedRangeOverlay"
                        x: slider.first.visualPosition * parent.width
                        width: (slider.second.visualPosition - slider.first.visualPosition) * parent.width
                        height: parent.height
                        color: Style.primary
                        opacity: 0.25
                    }
                }

                first.handle: Rectangle {
                    objectName: "startHandle"
                    x: slider.leftPadding + slider.first.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: 4
                    height: 26
                    color: Style.primary
                }
                second.handle: Rectangle {
                    objectName: "endHandle"
                    x: slider.leftPadding + slider.second.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + (slider.availableHeight - height) / 2
                    width: 4
                    height: 26
                    color: Style.primary
                }
            }

            // Takes every press, so a drag never moves a handle; tells which
            // alignment run lies under the mouse.
            MouseArea {
                objectName: "sliderMouseArea"
                anchors.fill: slider
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
                preventStealing: true
                onPositionChanged: function (mouse) {
                    const x = mouse.x - slider.leftPadding;
                    controller.hoveredRecordIndex = (x < 0 || x > track.width) ? -1 : controller.alignIndexAtX(x);
                }
                onExited: controller.hoveredRecordIndex = -1
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: toLabel.height + 10
            Marker {
                anchors.top: parent.top
                x: slider.leftPadding + slider.second.visualPosition * slider.availableWidth
            }
            RangeLabel {
                id: toLabel
                objectName: "toLabel"
                anchors.bottom: parent.bottom
                text: " To: " + controller.__label(controller.__endTime) + " "
                x: Math.max(0, slider.leftPadding + slider.second.visualPosition * slider.availableWidth - width)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: [["-30m", -1800000], ["-5m", -300000], ["+5m", 300000], ["+30m", 1800000]]
                StepButton {
                    objectName: "startStep" + modelData[0]
                    text: modelData[0]
                    onClicked: controller.moveStart(modelData[1])
                }
            }
            Item { Layout.fillWidth: true }
            Repeater {
                model: [["-30m", -1800000], ["-5m", -300000], ["+5m", 300000], ["+30m", 1800000]]
                StepButton {
                    objectName: "endStep" + modelData[0]
                    text: modelData[0]
                    onClicked: controller.moveEnd(modelData[1])
                }
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "HistoryRules.js" as HistoryRules

// A month calendar with two kinds of marks per day: the A mark (top right)
// and the B mark (top left), each a 10 px dot with an 8 px centre in its
// colour. A click with the left or the right button picks the day and emits
// `clicked` with the mouse event.
Pane {
    id: calendar

    property int __year: new Date().getFullYear()
    property int __month: new Date().getMonth() + 1
    property int __date: 0
    readonly property int year: __year
    readonly property int month: __month
    // The picked day of the shown month, 0 when none.
    readonly property int date: __date
    readonly property int daysInMonth: HistoryRules.daysInMonth(__year, __month)
    readonly property int firstWeekday: HistoryRules.firstWeekday(__year, __month)
    readonly property int lastWeekday: HistoryRules.lastWeekday(__year, __month)

    property bool prevMonthEnabled: true
    property bool nextMonthEnabled: true
    // 31 flags each, day 1 first; updatePickedDate copies them onto the cells.
    property var pickedDateA: __noFlags()
    property var pickedDateB: __noFlags()
    property color pickedDateAColor: "red"
    property color pickedDateBColor: "blue"
    property var __cellA: __noFlags()
    property var __cellB: __noFlags()

    signal clicked(var mouse)

    function __noFlags() {
        const flags = [];
        for (let d = 0; d < 31; ++d)
            flags.push(false);
        return flags;
    }
    function resetPickedDateA() { pickedDateA = __noFlags(); }
    function resetPickedDateB() { pickedDateB = __noFlags(); }
    function updatePickedDate() {
        __cellA = pickedDateA.slice();
        __cellB = pickedDateB.slice();
    }
    function pickDate(year, month, date) {
        __year = year;
        __month = month;
        __date = date;
    }
    function previousMonth() {
        const m = HistoryRules.previousMonth(__year, __month);
        pickDate(m.year, m.month, 0);
    }
    function nextMonth() {
        const m = HistoryRules.nextMonth(__year, __month);
        pickDate(m.year, m.month, 0);
    }

    padding: 6

    component Mark: Rectangle {
        property color markColor
        width: 10
        height: 10
        radius: 5
        color: Style.background
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: parent.markColor
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "previousMonthButton"
                text: "<"
                flat: true
                enabled: calendar.prevMonthEnabled
                onClicked: calendar.previousMonth()
            }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: HistoryRules.monthTitle(calendar.year, calendar.month)
            }
            Button {
                objectName: "nextMonthButton"
                text: ">"
                flat: true
                enabled: calendar.nextMonthEnabled
                onClicked: calendar.nextMonth()
            }
        }

        GridLayout {
            id: grid
            Layout.fillWidth: true
            columns: 7
            rowSpacing: 2
            columnSpacing: 2

            Repeater {
                model: HistoryRules.weekdayNames
                Label {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    opacity: 0.7
                }
            }
            Repeater {
                model: calendar.firstWeekday
                Item { Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 36 }
            }
            Repeater {
                model: calendar.daysInMonth
                Rectangle {
                    id: cell
                    readonly property int day: index + 1
                    readonly property bool picked: calendar.date === day
                    objectName: "day_" + day
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 36
                    radius: 4
                    color: picked ? Style.primary
                                  : (dayMouse.containsMouse ? Style.surfaceVariant : "transparent")
                    Label {
                        anchors.centerIn: parent
                        text: cell.day
                        color: cell.picked ? Style.forePrimary : Style.foreBackground
                    }
                    Mark {
                        objectName: "markA"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 1
                        markColor: calendar.pickedDateAColor
                        visible: calendar.__cellA[index] === true
                    }
                    Mark {
                        objectName: "markB"
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.margins: 1
                        markColor: calendar.pickedDateBColor
                        visible: calendar.__cellB[index] === true
                    }
                    MouseArea {
                        id: dayMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: function (mouse) {
                            calendar.__date = cell.day;
                            calendar.clicked(mouse);
                        }
                    }
                }
            }
            Repeater {
                model: 6 - calendar.lastWeekday
                Item { Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 36 }
            }
        }
        Item { Layout.fillHeight: true }
    }
}

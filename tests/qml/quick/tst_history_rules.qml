import QtQuick 2.15
import QtTest 1.15
import "qrc:/HistoryRules.js" as HistoryRules

// The history windows' pure rules as tables: the Gregorian month lengths and
// weekdays (checked against the closed forms of Zeller's congruence), the
// month steps, the record-button and label texts, the step arrows, the
// pickRange guards, the calendar marks and a day's range.
TestCase {
    name: "HistoryRules"

    // Zeller's congruence, an independent weekday (0 = Sunday).
    function zeller(year, month, day) {
        let m = month, y = year;
        if (m < 3) { m += 12; y -= 1; }
        const k = y % 100, j = Math.floor(y / 100);
        const h = (day + Math.floor(13 * (m + 1) / 5) + k + Math.floor(k / 4) + Math.floor(j / 4) + 5 * j) % 7;
        return (h + 6) % 7;
    }

    function test_monthLengths_data() {
        return [
            { tag: "2024-02 leap", year: 2024, month: 2, days: 29 },
            { tag: "2023-02", year: 2023, month: 2, days: 28 },
            { tag: "1900-02 century", year: 1900, month: 2, days: 28 },
            { tag: "2000-02 four centuries", year: 2000, month: 2, days: 29 },
            { tag: "2025-04", year: 2025, month: 4, days: 30 },
            { tag: "2025-12", year: 2025, month: 12, days: 31 },
            { tag: "2025-01", year: 2025, month: 1, days: 31 },
        ];
    }
    function test_monthLengths(data) {
        compare(HistoryRules.daysInMonth(data.year, data.month), data.days);
    }

    function test_weekdaysAgreeWithZeller() {
        for (let year = 1999; year <= 2031; ++year) {
            for (let month = 1; month <= 12; ++month) {
                const last = HistoryRules.daysInMonth(year, month);
                compare(HistoryRules.firstWeekday(year, month), zeller(year, month, 1), year + "-" + month);
                compare(HistoryRules.lastWeekday(year, month), zeller(year, month, last), year + "-" + month);
            }
        }
        compare(HistoryRules.firstWeekday(2024, 3), 5);  // 2024-03-01 was a Friday
    }

    function test_monthSteps_data() {
        return [
            { tag: "January back", year: 2025, month: 1, prev: [2024, 12], next: [2025, 2] },
            { tag: "December on", year: 2025, month: 12, prev: [2025, 11], next: [2026, 1] },
            { tag: "mid-year", year: 2025, month: 6, prev: [2025, 5], next: [2025, 7] },
        ];
    }
    function test_monthSteps(data) {
        const p = HistoryRules.previousMonth(data.year, data.month);
        const n = HistoryRules.nextMonth(data.year, data.month);
        compare([p.year, p.month], data.prev);
        compare([n.year, n.month], data.next);
        compare(HistoryRules.monthTitle(data.year, data.month).split(" ")[1], String(data.year));
    }

    function test_buttonText_data() {
        return [
            { tag: "same day", start: "20250305140709042", end: "20250305153000000",
              text: "14:07:09 ~ 15:30:00" },
            { tag: "next day", start: "20250305230000000", end: "20250306010203000",
              text: "23:00:00\n ~ 25/03/06 01:02:03" },
            // Same day of the month, another month: not the same day.
            { tag: "same day of month", start: "20250305100000000", end: "20250405100000000",
              text: "10:00:00\n ~ 25/04/05 10:00:00" },
            { tag: "same day of another year", start: "20241231100000000", end: "20251231110000000",
              text: "10:00:00\n ~ 25/12/31 11:00:00" },
        ];
    }
    function test_buttonText(data) {
        compare(HistoryRules.recordButtonText(HistoryRules.parseListTime(data.start),
                                              HistoryRules.parseListTime(data.end)), data.text);
    }

    function test_listTime() {
        const t = HistoryRules.parseListTime("20240305140709042");
        compare([t.getFullYear(), t.getMonth(), t.getDate(), t.getHours(), t.getMinutes(), t.getSeconds(),
                 t.getMilliseconds()], [2024, 2, 5, 14, 7, 9, 42]);
        compare(HistoryRules.rangeLabelTime(t), "24/03/05 14:07:09.042");
        compare(HistoryRules.parseListTime("2024030514070904"), null);
        compare(HistoryRules.parseListTime(""), null);
    }

    function test_arrows_data() {
        return [
            { tag: "v -5 up negative", steps: -5, flag: 1, v: "\u21915", h: "\u21905" },
            { tag: "v -5 up positive", steps: -5, flag: 0, v: "\u21935", h: "\u21925" },
            { tag: "v +7 up negative", steps: 7, flag: 1, v: "\u21937", h: "\u21927" },
            { tag: "v +7 up positive", steps: 7, flag: 0, v: "\u21917", h: "\u21907" },
            { tag: "zero", steps: 0, flag: 1, v: "0", h: "0" },
            { tag: "flag as text", steps: -3, flag: "1", v: "\u21913", h: "\u21903" },
        ];
    }
    function test_arrows(data) {
        compare(HistoryRules.verticalStepText(data.steps, data.flag), data.v);
        compare(HistoryRules.horizontalStepText(data.steps, data.flag), data.h);
    }

    function test_pickRange_data() {
        // The scale runs from 1000 to 2000 ms.
        return [
            { tag: "inside", s: 1200, e: 1800, ok: true },
            { tag: "wholly before", s: 100, e: 900, ok: false },
            { tag: "ends at the start", s: 100, e: 1000, ok: true },
            { tag: "starts after the end", s: 2001, e: 3000, ok: false },
            { tag: "starts at the end", s: 2000, e: 3000, ok: true },
            { tag: "spans the scale", s: 0, e: 5000, ok: true },
        ];
    }
    function test_pickRange(data) {
        compare(HistoryRules.pickRangeAccepted(data.s, data.e, 1000, 2000), data.ok);
    }

    function test_monthMarks() {
        const starts = ["20250305100000000", "20250320100000000", "20240315100000000", "20250215100000000",
                        "20260301000000000", "bad"];
        const marks = HistoryRules.monthMarks(starts, 2025, 3);
        const set = [];
        for (let d = 0; d < 31; ++d)
            if (marks.flags[d])
                set.push(d + 1);
        // March of another year marks nothing in this March.
        compare(set, [5, 20]);
        verify(marks.past);
        verify(marks.future);
        const alone = HistoryRules.monthMarks(["20250305100000000"], 2025, 3);
        verify(!alone.past);
        verify(!alone.future);
    }

    function test_dayRange_data() {
        const starts = ["20250305080000000", "20250305120000000", "20250306090000000", "20250305200000000"];
        const ends = ["20250305090000000", "20250305130000000", "20250306100000000", "20250306003000000"];
        return [
            { tag: "three periods", starts: starts, ends: ends, date: 5,
              range: ["20250305080000000", "20250306003000000"] },
            { tag: "one period", starts: starts, ends: ends, date: 6,
              range: ["20250306090000000", "20250306100000000"] },
            { tag: "no period", starts: starts, ends: ends, date: 7, range: null },
        ];
    }
    function test_dayRange(data) {
        const r = HistoryRules.dayRange(data.starts, data.ends, 2025, 3, data.date);
        if (data.range === null) {
            compare(r, null);
            return;
        }
        compare(r.start.getTime(), HistoryRules.parseListTime(data.range[0]).getTime());
        compare(r.end.getTime(), HistoryRules.parseListTime(data.range[1]).getTime());
    }

    function test_storageTexts_data() {
        return [
            { tag: "a third", current: 1000000, maximum: 3000000, gauge: "33.33%\n(1 MB)",
              capacity: "3 GB(3000 MB)", drive: "At least 6 GB of C Drive is required.", bytes: 3000000000 },
            { tag: "the end", current: 0, maximum: 21474836480, gauge: "0%\n(0 MB)",
              capacity: "21.47 GB(21474.84 MB)", drive: "At least 42.95 GB of C Drive is required.",
              bytes: 21474836480 },
        ];
    }
    function test_storageTexts(data) {
        compare(HistoryRules.gaugeText(data.current, data.maximum), data.gauge);
        compare(HistoryRules.capacityText(data.bytes), data.capacity);
        compare(HistoryRules.driveText(data.bytes), data.drive);
    }

    function test_capacitySliderPosition_data() {
        return [
            { tag: "inside", limit: 1073741824, position: 1073741824 },
            { tag: "above the end", limit: 32212254720, position: 21474836480 },
            { tag: "below the start", limit: 0, position: 4096 },
        ];
    }
    function test_capacitySliderPosition(data) {
        compare(HistoryRules.capacitySliderPosition(data.limit), data.position);
    }
}

.pragma library

// Pure rules of the history windows (the calendar, the record buttons, the
// range slider and the storage page), kept apart from the QML items so that
// they are tested as tables. Months run 1 to 12, weekdays 0 (Sunday) to 6.

const monthNames = ["January", "February", "March", "April", "May", "June", "July", "August",
                    "September", "October", "November", "December"];
const weekdayNames = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// The capacity slider's scale, in bytes.
const capacityMinimum = 4096;
const capacityMaximum = 21474836480;
const capacityStep = 4096;

function isLeapYear(year) {
    return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

function daysInMonth(year, month) {
    if (month === 2)
        return isLeapYear(year) ? 29 : 28;
    return [4, 6, 9, 11].indexOf(month) >= 0 ? 30 : 31;
}

// The weekday of the first and of the last day of the month.
function firstWeekday(year, month) {
    return new Date(year, month - 1, 1).getDay();
}
function lastWeekday(year, month) {
    return new Date(year, month - 1, daysInMonth(year, month)).getDay();
}

function monthTitle(year, month) {
    return monthNames[month - 1] + " " + year;
}

// The month before and after, across the turn of the year.
function previousMonth(year, month) {
    return month === 1 ? { year: year - 1, month: 12 } : { year: year, month: month - 1 };
}
function nextMonth(year, month) {
    return month === 12 ? { year: year + 1, month: 1 } : { year: year, month: month + 1 };
}

function pad(value, width) {
    let text = String(value);
    while (text.length < width)
        text = "0" + text;
    return text;
}

// A list time "yyyyMMddhhmmsszzz" read in the local time zone; null when it
// is not such a text.
function parseListTime(text) {
    const m = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(\d{3})$/.exec(String(text));
    if (!m)
        return null;
    return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]),
                    Number(m[6]), Number(m[7]));
}

function sameDay(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function clock(date) {
    return pad(date.getHours(), 2) + ":" + pad(date.getMinutes(), 2) + ":" + pad(date.getSeconds(), 2);
}

// A record button's text: the whole dates are compared (a period from the
// 5th of one month to the 5th of the next spans days).
function recordButtonText(start, end) {
    if (sameDay(start, end))
        return clock(start) + " ~ " + clock(end);
    return clock(start) + "\n ~ " + pad(end.getFullYear() % 100, 2) + "/" + pad(end.getMonth() + 1, 2) + "/" +
            pad(end.getDate(), 2) + " " + clock(end);
}

// The range label's time "yy/MM/dd hh:mm:ss.zzz".
function rangeLabelTime(date) {
    return pad(date.getFullYear() % 100, 2) + "/" + pad(date.getMonth() + 1, 2) + "/" + pad(date.getDate(), 2) +
            " " + clock(date) + "." + pad(date.getMilliseconds(), 3);
}

// The arrow of a final step count of the vertical and the horizontal axis
// ("" for 0), followed by the count's absolute value.
function verticalStepText(steps, upIsNegative) {
    const up = Number(upIsNegative) === 1;
    if (steps === 0)
        return "0";
    const arrow = steps < 0 ? (up ? "\u2191" : "\u2193") : (up ? "\u2193" : "\u2191");
    return arrow + Math.abs(steps);
}
function horizontalStepText(steps, leftIsNegative) {
    const left = Number(leftIsNegative) === 1;
    if (steps === 0)
        return "0";
    const arrow = steps < 0 ? (left ? "\u2190" : "\u2192") : (left ? "\u2192" : "\u2190");
    return arrow + Math.abs(steps);
}

// Whether pickRange moves the handles: not when both ends lie before the
// scale's start, nor when the start lies after its end (milliseconds).
function pickRangeAccepted(startMs, endMs, fromMs, toMs) {
    if (startMs < fromMs && endMs < fromMs)
        return false;
    return !(startMs > toMs);
}

// The calendar's marks of a shown month from list start times: `flags` (31,
// day 1 first), and whether an entry starts in an earlier or a later month.
// Both the year and the month must match the shown one.
function monthMarks(startTexts, year, month) {
    const flags = [];
    for (let d = 0; d < 31; ++d)
        flags.push(false);
    let past = false, future = false;
    for (let i = 0; i < startTexts.length; ++i) {
        const t = parseListTime(startTexts[i]);
        if (!t)
            continue;
        const key = t.getFullYear() * 12 + t.getMonth();
        const shown = year * 12 + (month - 1);
        if (key === shown)
            flags[t.getDate() - 1] = true;
        else if (key < shown)
            past = true;
        else
            future = true;
    }
    return { flags: flags, past: past, future: future };
}

// The indices of the entries that start on the day.
function entriesOfDay(startTexts, year, month, date) {
    const out = [];
    for (let i = 0; i < startTexts.length; ++i) {
        const t = parseListTime(startTexts[i]);
        if (t && t.getFullYear() === year && t.getMonth() === month - 1 && t.getDate() === date)
            out.push(i);
    }
    return out;
}

// The day's range: from the start of its first period (smallest index) to
// the end of its last one (largest index); null for a day without periods.
function dayRange(startTexts, endTexts, year, month, date) {
    const indices = entriesOfDay(startTexts, year, month, date);
    if (indices.length === 0)
        return null;
    const start = parseListTime(startTexts[indices[0]]);
    const end = parseListTime(endTexts[indices[indices.length - 1]]);
    if (!start || !end)
        return null;
    return { start: start, end: end };
}

function round2(value) {
    return Math.round(value * 100) / 100;
}

// The storage page's texts.
function gaugeText(currentBytes, maximumBytes) {
    const fraction = maximumBytes > 0 ? currentBytes / maximumBytes : 0;
    return round2(fraction * 100) + "%\n(" + round2(currentBytes / 1000000) + " MB)";
}
function capacityText(bytes) {
    return round2(bytes / 1000000000) + " GB" + "(" + round2(bytes / 1000000) + " MB)";
}
function driveText(bytes) {
    return "At least " + round2(2 * bytes / 1000000000) + " GB of C Drive is required.";
}

// The slider's position for a limit: kept within the slider's scale. The
// page writes the limit only when the user moves the slider, so a limit
// above the scale's end is shown at the end and never lowered to it.
function capacitySliderPosition(limitBytes) {
    return Math.min(capacityMaximum, Math.max(capacityMinimum, limitBytes));
}

.pragma library
.import "WindowRules.js" as WindowRules

// Pure rules of the beam views, kept apart from the QML items so that they
// are tested as tables.

// The number of profile values (rows of the profile sheet, DataIndex order).
var rowCount = 27;

// The profile sheet's rows when the preset holds none: every value for the
// near field (1), the target, centroid, error and peak rows for the far one.
function defaultSheetOrder(field) {
    const rows = field === 1 ? Array.from({ length: rowCount }, function (_, i) { return i; })
                             : [1, 2, 3, 4, 5, 6, 25];
    return rows.map(function (i) { return { index: i, expand: false }; });
}

// The stored "/order" list made safe to show: entries are {index, expand}
// with a whole index in 0..26, each index once; anything else in the list is
// dropped. A missing, malformed or empty list gives the field's defaults.
function sheetOrder(stored, field) {
    const order = [];
    const seen = {};
    if (stored !== undefined && stored !== null && typeof stored === "object" && stored.length !== undefined) {
        for (let k = 0; k < stored.length; ++k) {
            const entry = stored[k];
            if (entry === null || typeof entry !== "object")
                continue;
            const index = Number(entry.index);
            if (!Number.isInteger(index) || index < 0 || index >= rowCount || seen[index])
                continue;
            seen[index] = true;
            order.push({ index: index, expand: entry.expand === true || entry.expand === "true" });
        }
    }
    return order.length > 0 ? order : defaultSheetOrder(field);
}

// The image view's status bar: its text, whether it fills the view (no
// camera) and whether it is the streaming (green on the surface) kind.
function imagingStatus(connected, streaming) {
    if (!connected)
        return { text: "NO CAMERA SIGNAL", fills: true, live: false };
    if (!streaming)
        return { text: "OFF STREAM", fills: false, live: false };
    return { text: "STREAM", fills: false, live: true };
}

// The streaming figures of the status bar: the rate to 0.1 Hz, exposure and
// gain rounded to whole numbers (half up).
function imagingFigures(fps, exposure, gain) {
    return [WindowRules.roundHalfUp(fps, 1) + "Hz", "EXP " + WindowRules.roundHalfUp(exposure, 0) + "μs",
            "GAIN " + WindowRules.roundHalfUp(gain, 0) + "db"];
}

// A view's viewport differs from its whole source (zoomed or panned).
function viewportZoomed(x, y, width, height, sourceWidth, sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return false;
    return x > 0 || y > 0 || width < sourceWidth || height < sourceHeight;
}

// The part [from, from + length] of a source of `size` that a viewport from
// `start` over `extent` shows, as fractions within 0..1; the whole source
// while the size or extent is unknown.
function viewportSpan(start, extent, size) {
    if (size <= 0 || extent <= 0)
        return { from: 0, length: 1 };
    const from = Math.min(1, Math.max(0, start / size));
    const length = Math.min(1 - from, Math.max(0, extent / size));
    return { from: from, length: length };
}

// The error graph's scale column: labels {text, at, align} with `at` the
// fraction of the plot's height (0 top, 1 bottom) and align "centre",
// "above" (ends at `at`) or "below" (starts at `at`). `max` is the graph's
// data maximum, shown times `scale`. Types: 0 absolute, 1 signed one axis,
// 2 signed two axes (a separator line goes at 0.5).
function errorScaleLabels(type, max, scale) {
    const text = function (sign, value) {
        const shown = WindowRules.shownValue(value, scale);
        return shown === "" ? "" : sign + shown;
    };
    if (type === 1) {
        return [
            { text: text("+", max), at: 0, align: "centre" },
            { text: text("+", max * 2 / 3), at: 1 / 6, align: "centre" },
            { text: text("+", max / 3), at: 2 / 6, align: "centre" },
            { text: "0", at: 0.5, align: "centre" },
            { text: text("-", max / 3), at: 4 / 6, align: "centre" },
            { text: text("-", max * 2 / 3), at: 5 / 6, align: "centre" },
            { text: text("-", max), at: 1, align: "centre" },
        ];
    }
    if (type === 2) {
        return [
            { text: text("+", max), at: 0, align: "centre" },
            { text: "𝑑𝑥 0", at: 0.25, align: "centre" },
            { text: text("-", max), at: 0.5, align: "above" },
            { text: text("+", max), at: 0.5, align: "below" },
            { text: "𝑑𝑦 0", at: 0.75, align: "centre" },
            { text: text("-", max), at: 1, align: "centre" },
        ];
    }
    return [
        { text: text("+", max), at: 0, align: "centre" },
        { text: "0", at: 0.5, align: "centre" },
        { text: text("+", max), at: 1, align: "centre" },
    ];
}

// The data graph's scale column, top to bottom: the maximum, the values at
// 75 %, 50 % and 25 % between minimum and maximum, and the minimum, each
// times `scale`; empty while no value is visible (minimum above maximum).
function dataScaleLabels(min, max, scale) {
    if (!isFinite(min) || !isFinite(max) || min > max || Math.abs(min) > 1e300 || Math.abs(max) > 1e300)
        return ["", "", "", "", ""];
    return [1, 0.75, 0.5, 0.25, 0].map(function (f) { return WindowRules.shownValue(min + (max - min) * f, scale); });
}

// Label position of one scale label of height h in a column of `height`.
function labelY(at, align, h, height) {
    let y = at * height - (align === "above" ? h : (align === "below" ? 0 : h / 2));
    return Math.max(0, Math.min(height - h, y));
}

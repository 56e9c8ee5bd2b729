.pragma library

// Pure rules of the shared windows, kept apart from the QML items so that they
// are tested as tables.

// The tray message icon of `icon`: 0 none, 1 information, 2 warning,
// 3 critical, any other value none. Returns the index into
// [NoIcon, Information, Warning, Critical].
function trayMessageIconIndex(icon) {
    return (icon === 1 || icon === 2 || icon === 3) ? icon : 0;
}

// A resize step of one edge. `start` is the edge's fixed opposite and the
// proposed size; a size outside [minimum, maximum] is refused (null), else the
// new origin and size. For a left or top edge the origin moves with the
// pointer so that the opposite edge stays put.
function resizeFromLeading(origin, size, delta, minimum, maximum) {
    const newSize = size - delta;
    if (newSize < minimum || newSize > maximum)
        return null;
    return { origin: origin + delta, size: newSize };
}

function resizeFromTrailing(origin, size, delta, minimum, maximum) {
    const newSize = size + delta;
    if (newSize < minimum || newSize > maximum)
        return null;
    return { origin: origin, size: newSize };
}

// Half away from zero at `decimals` decimals, on the decimal text of the
// value (so 1.005 gives "1.01", which toFixed gives as "1.00").
function roundHalfUp(value, decimals) {
    if (!isFinite(value))
        return String(value);
    const sign = value < 0 ? -1 : 1;
    const shifted = Number(Math.abs(value) + "e" + decimals);
    const rounded = Number(Math.round(shifted) + "e-" + decimals) * sign;
    return rounded.toFixed(decimals);
}

// A value as the beam views show it: times its scale, at most two decimals
// (the hundredths rounded half away from zero), no trailing zeros; empty for
// a missing or non-finite value.
function shownValue(value, scale) {
    if (value === undefined || value === null || !isFinite(value * scale))
        return "";
    var rounded = Number(roundHalfUp(value * scale, 2));
    return String(rounded === 0 ? 0 : rounded);
}

// The scale and unit of a profile field on the data graph: lengths (fields 3
// to 13) in the view's length unit; the two areas (19, 24) in its square; the
// ellipse angle (14) in " 𝑟𝑎𝑑"; the others unscaled without a unit.
function dataFieldUnit(field, lengthScale, lengthUnit) {
    if (field >= 3 && field <= 13)
        return { scale: lengthScale, unit: lengthUnit };
    if (field === 19 || field === 24)
        return { scale: lengthScale * lengthScale, unit: lengthUnit + "²" };
    if (field === 14)
        return { scale: 1, unit: " 𝑟𝑎𝑑" };
    return { scale: 1, unit: "" };
}

import QtQuick 2.15
import QtTest 1.15
import "qrc:/ViewRules.js" as ViewRules

TestCase {
    name: "ViewRules"

    function indices(order) { return order.map(function (e) { return e.index; }); }

    function test_sheetOrder_data() {
        const all = Array.from({ length: 27 }, function (_, i) { return i; });
        const far = [1, 2, 3, 4, 5, 6, 25];
        return [
            { tag: "missing near", stored: undefined, field: 1, rows: all, expanded: [] },
            { tag: "missing far", stored: undefined, field: 2, rows: far, expanded: [] },
            { tag: "empty list", stored: [], field: 2, rows: far, expanded: [] },
            { tag: "text", stored: "bogus", field: 1, rows: all, expanded: [] },
            { tag: "kept with expand", stored: [{ index: 25, expand: true }, { index: 0, expand: false }], field: 2,
              rows: [25, 0], expanded: [25] },
            { tag: "expand as stored text", stored: [{ index: 7, expand: "true" }], field: 1, rows: [7], expanded: [7] },
            { tag: "index as stored text", stored: [{ index: "9", expand: false }], field: 1, rows: [9], expanded: [] },
            { tag: "bad entries dropped", stored: [{ index: 27 }, { index: -1 }, { index: 2.5 }, null, 4,
                                                   { index: 3 }, { index: 3, expand: true }], field: 1,
              rows: [3], expanded: [] },
            { tag: "nothing sound", stored: [{ index: 99 }, { expand: true }], field: 2, rows: far, expanded: [] },
        ];
    }
    function test_sheetOrder(data) {
        const order = ViewRules.sheetOrder(data.stored, data.field);
        compare(indices(order), data.rows);
        compare(order.filter(function (e) { return e.expand; }).map(function (e) { return e.index; }), data.expanded);
    }

    function test_imagingStatus_data() {
        return [
            { tag: "no camera", connected: false, streaming: false, text: "NO CAMERA SIGNAL", fills: true, live: false },
            { tag: "no camera, stale streaming flag", connected: false, streaming: true, text: "NO CAMERA SIGNAL",
              fills: true, live: false },
            { tag: "off stream", connected: true, streaming: false, text: "OFF STREAM", fills: false, live: false },
            { tag: "stream", connected: true, streaming: true, text: "STREAM", fills: false, live: true },
        ];
    }
    function test_imagingStatus(data) {
        compare(ViewRules.imagingStatus(data.connected, data.streaming),
                { text: data.text, fills: data.fills, live: data.live });
    }

    function test_imagingFigures_data() {
        return [
            { tag: "whole rate", fps: 40, exposure: 1000, gain: 0, texts: ["40.0Hz", "EXP 1000μs", "GAIN 0db"] },
            { tag: "half up", fps: 29.95, exposure: 2.5, gain: 11.5, texts: ["30.0Hz", "EXP 3μs", "GAIN 12db"] },
            { tag: "down", fps: 12.34, exposure: 99.49, gain: 3.2, texts: ["12.3Hz", "EXP 99μs", "GAIN 3db"] },
        ];
    }
    function test_imagingFigures(data) {
        compare(ViewRules.imagingFigures(data.fps, data.exposure, data.gain), data.texts);
    }

    function test_viewport_data() {
        return [
            { tag: "whole", v: [0, 0, 600, 400], s: [600, 400], zoomed: false, x: { from: 0, length: 1 } },
            { tag: "zoomed", v: [0, 0, 300, 400], s: [600, 400], zoomed: true, x: { from: 0, length: 0.5 } },
            { tag: "panned", v: [150, 0, 300, 400], s: [600, 400], zoomed: true, x: { from: 0.25, length: 0.5 } },
            { tag: "down only", v: [0, 10, 600, 390], s: [600, 400], zoomed: true, x: { from: 0, length: 1 } },
            { tag: "not yet drawn", v: [0, 0, 0, 0], s: [600, 400], zoomed: false, x: { from: 0, length: 1 } },
            { tag: "no source", v: [0, 0, 10, 10], s: [0, 0], zoomed: false, x: { from: 0, length: 1 } },
            { tag: "beyond the source", v: [500, 0, 300, 400], s: [600, 400], zoomed: true,
              x: { from: 500 / 600, length: 100 / 600 } },
        ];
    }
    function test_viewport(data) {
        compare(ViewRules.viewportZoomed(data.v[0], data.v[1], data.v[2], data.v[3], data.s[0], data.s[1]),
                data.zoomed);
        const span = ViewRules.viewportSpan(data.v[0], data.v[2], data.s[0]);
        fuzzyCompare(span.from, data.x.from, 1e-12);
        fuzzyCompare(span.length, data.x.length, 1e-12);
    }

    function test_errorScale_data() {
        return [
            { tag: "absolute", type: 0, max: 3, scale: 1, texts: ["+3", "0", "+3"], at: [0, 0.5, 1] },
            { tag: "absolute scaled", type: 0, max: 3, scale: 2.74, texts: ["+8.22", "0", "+8.22"], at: [0, 0.5, 1] },
            { tag: "one axis in thirds", type: 1, max: 3, scale: 1,
              texts: ["+3", "+2", "+1", "0", "-1", "-2", "-3"], at: [0, 1 / 6, 2 / 6, 0.5, 4 / 6, 5 / 6, 1] },
            { tag: "one axis rounding", type: 1, max: 1, scale: 1,
              texts: ["+1", "+0.67", "+0.33", "0", "-0.33", "-0.67", "-1"], at: [0, 1 / 6, 2 / 6, 0.5, 4 / 6, 5 / 6, 1] },
            { tag: "two axes", type: 2, max: 2.5, scale: 2,
              texts: ["+5", "𝑑𝑥 0", "-5", "+5", "𝑑𝑦 0", "-5"], at: [0, 0.25, 0.5, 0.5, 0.75, 1] },
        ];
    }
    function test_errorScale(data) {
        const labels = ViewRules.errorScaleLabels(data.type, data.max, data.scale);
        compare(labels.map(function (l) { return l.text; }), data.texts);
        compare(labels.map(function (l) { return l.at; }), data.at);
    }

    function test_dataScale_data() {
        return [
            { tag: "4 to 7", min: 4, max: 7, scale: 1, texts: ["7", "6.25", "5.5", "4.75", "4"] },
            { tag: "equal", min: 2, max: 2, scale: 1, texts: ["2", "2", "2", "2", "2"] },
            { tag: "scaled", min: -1, max: 1, scale: 2.74, texts: ["2.74", "1.37", "0", "-1.37", "-2.74"] },
            { tag: "nothing visible", min: Number.MAX_VALUE, max: -Number.MAX_VALUE, scale: 1,
              texts: ["", "", "", "", ""] },
        ];
    }
    function test_dataScale(data) {
        compare(ViewRules.dataScaleLabels(data.min, data.max, data.scale), data.texts);
    }

    function test_labelY_data() {
        return [
            { tag: "top centre clamps", at: 0, align: "centre", y: 0 },
            { tag: "middle", at: 0.5, align: "centre", y: 45 },
            { tag: "bottom clamps", at: 1, align: "centre", y: 90 },
            { tag: "above the middle", at: 0.5, align: "above", y: 40 },
            { tag: "below the middle", at: 0.5, align: "below", y: 50 },
        ];
    }
    function test_labelY(data) {
        compare(ViewRules.labelY(data.at, data.align, 10, 100), data.y);
    }
}

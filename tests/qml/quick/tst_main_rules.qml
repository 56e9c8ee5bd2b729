import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/MainRules.js" as MainRules

// The main window's and the canvas's rules as tables.
TestCase {
    name: "MainRules"

    function test_stepReadout_data() {
        // vertical: the direction flag is "up is negative" (sign false);
        // horizontal: "left is negative" (sign true).
        return [
            { tag: "zero", count: 0, vertical: true, negative: true, text: "" },
            { tag: "up negative, count negative", count: -12, vertical: true, negative: true, text: "↑12" },
            { tag: "up negative, count positive", count: 7, vertical: true, negative: true, text: "↓7" },
            { tag: "up positive, count negative", count: -3, vertical: true, negative: false, text: "↓3" },
            { tag: "up positive, count positive", count: 3, vertical: true, negative: false, text: "↑3" },
            { tag: "left negative, count negative", count: -5, vertical: false, negative: true, text: "←5" },
            { tag: "left negative, count positive", count: 5, vertical: false, negative: true, text: "→5" },
            { tag: "left positive, count negative", count: -5, vertical: false, negative: false, text: "→5" },
        ];
    }
    function test_stepReadout(data) {
        compare(MainRules.stepReadout(data.count, data.vertical, data.negative), data.text);
    }

    function test_warningLine_data() {
        const both = "Closing this notification WILL STOP auto-aligning process AND camera streaming.";
        const align = "Closing this notification WILL STOP auto-aligning process.";
        const stream = "Closing this notification WILL STOP camera streaming.";
        return [
            { tag: "both asked, both run", a: true, s: true, aligning: true, streaming: true, text: both },
            { tag: "both asked, only streaming runs", a: true, s: true, aligning: false, streaming: true, text: stream },
            { tag: "both asked, only aligning runs", a: true, s: true, aligning: true, streaming: false, text: align },
            { tag: "stream asked, nothing runs", a: false, s: true, aligning: false, streaming: false, text: "" },
            { tag: "nothing asked", a: false, s: false, aligning: true, streaming: true, text: "" },
        ];
    }
    function test_warningLine(data) {
        compare(MainRules.warningLine(data.a, data.s, data.aligning, data.streaming), data.text);
    }

    function test_offDesktop_data() {
        return [
            { tag: "inside", x: 100, y: 100, fixed: false },
            { tag: "right of it", x: 1921, y: 0, fixed: true },
            { tag: "below it", x: 0, y: 1081, fixed: true },
            { tag: "far left", x: -1921, y: 0, fixed: true },
            { tag: "far up", x: 0, y: -1081, fixed: true },
            { tag: "at the edge", x: 1920, y: 1080, fixed: false },
        ];
    }
    function test_offDesktop(data) {
        const r = MainRules.offDesktopCorrection(data.x, data.y, 1920, 1080);
        if (data.fixed)
            compare(r, { x: 0, y: 0, width: 960, height: 540 });
        else
            compare(r, null);
    }

    function test_storableVisibility_data() {
        return [
            { tag: "hidden", v: Window.Hidden, stored: Window.Windowed },
            { tag: "minimized", v: Window.Minimized, stored: Window.Windowed },
            { tag: "automatic", v: Window.AutomaticVisibility, stored: Window.Windowed },
            { tag: "windowed", v: Window.Windowed, stored: Window.Windowed },
            { tag: "maximized", v: Window.Maximized, stored: Window.Maximized },
            { tag: "full screen", v: Window.FullScreen, stored: Window.FullScreen },
        ];
    }
    function test_storableVisibility(data) {
        compare(MainRules.storableVisibility(data.v), data.stored);
    }

    function test_savedText_data() {
        const now = new Date(2026, 0, 1, 12, 0, 30);
        return [
            { tag: "never saved", saved: new Date(NaN), now: now, text: "" },
            { tag: "no time", saved: undefined, now: now, text: "" },
            { tag: "just now", saved: new Date(2026, 0, 1, 12, 0, 29, 600), now: now, text: "Saved: now" },
            { tag: "rounded up", saved: new Date(2026, 0, 1, 12, 0, 29, 400), now: now, text: "Saved: 1 secs ago" },
            { tag: "seconds", saved: new Date(2026, 0, 1, 12, 0, 0), now: now, text: "Saved: 30 secs ago" },
        ];
    }
    function test_savedText(data) {
        compare(MainRules.savedText(data.saved, data.now), data.text);
    }

    function test_layoutName_data() {
        return [
            { tag: "new", name: "bench", ok: true },
            { tag: "blank", name: "   ", ok: false },
            { tag: "empty", name: "", ok: false },
            { tag: "listed", name: "default", ok: false },
            { tag: "slash", name: "a/b", ok: false },
            { tag: "backslash", name: "a\\b", ok: false },
        ];
    }
    function test_layoutName(data) {
        compare(MainRules.layoutNameAcceptable(data.name, ["default", "night"]), data.ok);
    }

    function test_cascade_data() {
        return [
            { tag: "empty canvas", front: null, w: 200, h: 100, pos: { x: 0, y: 0 } },
            { tag: "fits", front: { x: 10, y: 20 }, w: 200, h: 100, pos: { x: 26, y: 36 } },
            { tag: "right edge", front: { x: 770, y: 20 }, w: 200, h: 100, pos: { x: 0, y: 0 } },
            { tag: "exactly fits", front: { x: 568, y: 368 }, w: 200, h: 100, pos: { x: 584, y: 384 } },
            { tag: "bottom edge", front: { x: 10, y: 369 }, w: 200, h: 100, pos: { x: 0, y: 0 } },
        ];
    }
    function test_cascade(data) {
        compare(MainRules.cascadePosition(data.front, data.w, data.h, 800, 500), data.pos);
    }

    function test_resize_data() {
        const limits = { minimumWidth: 100, minimumHeight: 100, maximumWidth: 1200, maximumHeight: 2000 };
        const inside = { x: 10, y: 10, width: 300, height: 300 };
        const outside = { x: 900, y: 10, width: 300, height: 300 };
        return [
            { tag: "grows inside", cur: inside, next: { x: 10, y: 10, width: 320, height: 300 }, limits: limits, ok: true },
            { tag: "past the right edge", cur: inside, next: { x: 10, y: 10, width: 1000, height: 300 }, limits: limits, ok: false },
            { tag: "past the left edge", cur: inside, next: { x: -5, y: 10, width: 315, height: 300 }, limits: limits, ok: false },
            { tag: "to 100 x 100", cur: inside, next: { x: 10, y: 10, width: 100, height: 100 }, limits: limits, ok: true },
            { tag: "below 100", cur: inside, next: { x: 10, y: 10, width: 99, height: 100 }, limits: limits, ok: false },
            { tag: "sheet past 1200", cur: { x: 0, y: 0, width: 1200, height: 300 }, next: { x: 0, y: 0, width: 1201, height: 300 },
              limits: limits, ok: false },
            { tag: "partly outside, brought back", cur: outside, next: { x: 880, y: 10, width: 300, height: 300 }, limits: limits, ok: true },
            { tag: "partly outside, too small", cur: outside, next: { x: 900, y: 10, width: 90, height: 300 }, limits: limits, ok: false },
        ];
    }
    function test_resize(data) {
        compare(MainRules.resizeAccepted(data.cur, data.next, 1000, 800, data.limits), data.ok);
    }

    function test_builtInLayouts_data() {
        // 1000 x 800 canvas: [label, x, y, w, h] in opening order.
        return [
            { tag: "All live", name: "All", history: false, list: [
                ["[Near] Image", 0, 0, 200, 400], ["[Far] Image", 0, 400, 200, 400],
                ["[Near] Position Plot", 200, 0, 200, 400], ["[Far] Position Plot", 200, 400, 200, 400],
                ["[Near] Profile Sheet", 400, 0, 300, 600], ["[Far] Profile Sheet", 400, 600, 300, 200],
                ["[Near] Error Plot", 700, 0, 300, 200], ["[Far] Error Plot", 700, 200, 300, 200],
                ["[Near] Profile Plot", 700, 400, 300, 200], ["[Far] Profile Plot", 700, 600, 300, 200]] },
            { tag: "All history", name: "All", history: true, list: [
                ["[Near] Position Plot", 0, 0, 200, 400], ["[Far] Position Plot", 0, 400, 200, 400],
                ["[Near] Profile Sheet", 200, 0, 300, 600], ["[Far] Profile Sheet", 200, 600, 300, 200],
                ["[Near] Error Plot", 500, 0, 500, 200], ["[Far] Error Plot", 500, 200, 500, 200],
                ["[Near] Profile Plot", 500, 400, 500, 200], ["[Far] Profile Plot", 500, 600, 500, 200]] },
            { tag: "Image", name: "Image", history: false, list: [
                ["[Near] Image", 0, 0, 500, 800], ["[Far] Image", 500, 0, 500, 800]] },
            { tag: "Position Plot", name: "Position Plot", history: true, list: [
                ["[Near] Position Plot", 0, 0, 500, 800], ["[Far] Position Plot", 500, 0, 500, 800]] },
            { tag: "Error Plot", name: "Error Plot", history: false, list: [
                ["[Near] Error Plot", 0, 0, 1000, 400], ["[Far] Error Plot", 0, 400, 1000, 400]] },
            { tag: "Profile Plot", name: "Profile Plot", history: false, list: [
                ["[Near] Profile Plot", 0, 0, 1000, 400], ["[Far] Profile Plot", 0, 400, 1000, 400]] },
            { tag: "Profile Sheet", name: "Profile Sheet", history: false, list: [
                ["[Near] Profile Sheet", 0, 0, 500, 800], ["[Far] Profile Sheet", 500, 0, 500, 800]] },
            { tag: "bogus", name: "bogus", history: false, list: [] },
        ];
    }
    function test_builtInLayouts(data) {
        compare(MainRules.builtInLayout(data.name, 1000, 800, data.history), data.list);
    }

    function test_trayTooltip() {
        compare(MainRules.trayTooltip(true, false, true, false),
                "ZANDEL Orvanta System\nCamera: Connected\nMount: Disconnected\nAuto-Align: On\ngRPC Server: Off");
    }
}

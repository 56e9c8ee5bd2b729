import QtQuick 2.15
import QtTest 1.15
import "qrc:/WindowRules.js" as WindowRules

TestCase {
    name: "WindowRules"

    function test_trayIcon_data() {
        return [
            { tag: "none", icon: 0, index: 0 }, { tag: "information", icon: 1, index: 1 },
            { tag: "warning", icon: 2, index: 2 }, { tag: "critical", icon: 3, index: 3 },
            { tag: "seven", icon: 7, index: 0 }, { tag: "negative", icon: -1, index: 0 },
        ];
    }
    function test_trayIcon(data) {
        compare(WindowRules.trayMessageIconIndex(data.icon), data.index);
    }

    function test_resize_data() {
        // origin, size, pointer delta, minimum 100, maximum 500.
        return [
            { tag: "left grows", leading: true, origin: 50, size: 200, delta: -30, result: { origin: 20, size: 230 } },
            { tag: "left shrinks", leading: true, origin: 50, size: 200, delta: 30, result: { origin: 80, size: 170 } },
            { tag: "left at minimum", leading: true, origin: 50, size: 100, delta: 1, result: null },
            { tag: "left past maximum", leading: true, origin: 50, size: 500, delta: -1, result: null },
            { tag: "right grows", leading: false, origin: 50, size: 200, delta: 30, result: { origin: 50, size: 230 } },
            { tag: "right at minimum", leading: false, origin: 50, size: 100, delta: -1, result: null },
            { tag: "right to maximum", leading: false, origin: 50, size: 400, delta: 100, result: { origin: 50, size: 500 } },
        ];
    }
    function test_resize(data) {
        const f = data.leading ? WindowRules.resizeFromLeading : WindowRules.resizeFromTrailing;
        compare(f(data.origin, data.size, data.delta, 100, 500), data.result);
    }

    function test_roundHalfUp_data() {
        return [
            { tag: "1.005", value: 1.005, decimals: 2, text: "1.01" },
            { tag: "2.675", value: 2.675, decimals: 2, text: "2.68" },
            { tag: "-0.125", value: -0.125, decimals: 2, text: "-0.13" },
            { tag: "0.5 to whole", value: 0.5, decimals: 0, text: "1" },
            { tag: "-0.001", value: -0.001, decimals: 2, text: "0.00" },
            { tag: "larger value", value: 123456.789, decimals: 1, text: "123456.8" },
        ];
    }
    function test_roundHalfUp(data) {
        compare(WindowRules.roundHalfUp(data.value, data.decimals), data.text);
        // toFixed alone gets the first two wrong: the table is not a restatement of it.
        if (data.tag === "1.005")
            compare((1.005).toFixed(2), "1.00");
    }
}

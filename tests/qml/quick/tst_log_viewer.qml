import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

Item {
    id: root
    width: 200
    height: 100

    LogViewer { id: window }

TestCase {
    name: "LogViewer"
    when: windowShown

    readonly property date stamp: new Date(2026, 11, 31, 9, 5, 7, 42)

    function init() { window.entries.clear(); }

    // 150 info messages leave the last 100, oldest first, also while hidden.
    function test_keepsLastHundred() {
        verify(!window.visible);
        for (let i = 0; i < 150; ++i)
            log.Emit(stamp, "INFO", "message " + i);
        compare(window.entries.count, 100);
        compare(window.entries.get(0).entry, "[09:05:07.042] message 50");
        compare(window.entries.get(99).entry, "[09:05:07.042] message 149");
    }

    function test_entries_data() {
        return [
            { tag: "info", type: "INFO", text: "[09:05:07.042] ready", color: Style.foreBackground },
            { tag: "critical", type: "ERROR", text: "[09:05:07.042] ERROR: ready", color: Style.red },
            { tag: "debug", type: "DEBUG", text: "[09:05:07.042] DEBUG: ready", color: Style.green },
        ];
    }
    function test_entries(data) {
        log.Emit(stamp, data.type, "ready");
        compare(window.entries.count, 1);
        compare(window.entries.get(0).entry, data.text);
        compare(window.entryColor(window.entries.get(0).type), data.color);
    }

    function test_warningsSkipped() {
        log.Emit(stamp, "WARNING", "skipped");
        compare(window.entries.count, 0);
    }

    function test_folderUrl_data() {
        return [
            { tag: "absolute", dir: "/var/log/orvanta", url: "file:///var/log/orvanta" },
            { tag: "drive", dir: "C:/logs", url: "file:///C:/logs" },
            { tag: "blank", dir: "/home/op/my logs", url: "file:///home/op/my%20logs" },
            { tag: "hash and percent", dir: "/data/run #2/100%", url: "file:///data/run%20%232/100%25" },
            { tag: "non-ASCII", dir: "/home/zoë/Zandel. Inc", url: "file:///home/zo%C3%AB/Zandel.%20Inc" },
        ];
    }
    function test_folderUrl(data) {
        compare(window.folderUrl(data.dir), data.url);
    }

    function test_shownList() {
        window.show();
        waitForRendering(window.contentItem);
        log.Emit(stamp, "INFO", "shown");
        verify(findChild(window.contentItem, "folderButton") !== null);
        compare(window.folderToolTip, "/var/log/orvanta/orvanta.log");
        compare(findChild(window.contentItem, "logList").count, 1);
        window.close();
    }
}
}

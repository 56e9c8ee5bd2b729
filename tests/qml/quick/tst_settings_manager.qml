import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/"

// The preset manager on the stub Backend: the current and loaded marks, the
// current item following every load, loading refused while aligning or
// optimising, "Remove" withheld from the loaded preset, and "Add Preset"
// adding only a named preset.
Item {
    id: root
    width: 600
    height: 700

    SettingsManagerDialog { id: dialog }

    TestCase {
        name: "SettingsManagerDialog"
        when: windowShown

        function item(name) {
            const found = findChild(dialog.contentItem, name);
            verify(found !== null, name);
            return found;
        }
        function callsNamed(name) {
            return backend.calls.filter(function (c) { return c[0] === name; });
        }
        function init() {
            backend.calls = [];
            backend.isAutoAligning = false;
            backend.isOptimizingCameraBrightness = false;
            backend.availableSettingsNameList = ["default", "bench", "night"];
            backend.loadedSettingsName = "bench";
            dialog.open();
            tryCompare(dialog, "opened", true);
        }
        function cleanup() {
            dialog.close();
            tryCompare(dialog, "visible", false);
        }

        function test_marks() {
            compare(dialog.width, 400);
            compare(dialog.height, root.height / 2);
            // On opening the loaded preset is the current item.
            compare(dialog.currentName, "bench");
            const loaded = item("preset_bench");
            compare(loaded.width, 360);
            compare(loaded.flat, false);
            compare(loaded.backgroundColor, Style.primary);
            compare(findChild(loaded, "currentMark").visible, true);
            compare(findChild(loaded, "currentMark").text, "Current");
            compare(findChild(loaded, "currentMark").color, Style.forePrimary);
            const other = item("preset_night");
            compare(other.backgroundColor, Style.background);
            compare(findChild(other, "currentMark").visible, false);
            mouseClick(other);
            compare(dialog.currentName, "night");
            compare(other.backgroundColor, Style.primary);
            compare(loaded.backgroundColor, Style.surfaceVariant);
            compare(findChild(loaded, "currentMark").color, Style.red);
            // A load made elsewhere moves the current item.
            backend.settingsLoaded("default");
            compare(dialog.currentName, "default");
            compare(callsNamed("LoadConfigSettings").length, 0);
        }

        function test_loadRefusedWhileBusy_data() {
            return [{ tag: "idle", aligning: false, optimizing: false, loads: 2 },
                    { tag: "aligning", aligning: true, optimizing: false, loads: 0 },
                    { tag: "optimising", aligning: false, optimizing: true, loads: 0 }];
        }
        function test_loadRefusedWhileBusy(data) {
            backend.isAutoAligning = data.aligning;
            backend.isOptimizingCameraBrightness = data.optimizing;
            compare(item("loadButton").enabled, data.loads > 0);
            mouseClick(item("preset_night"));
            mouseClick(item("loadButton"));
            mouseDoubleClickSequence(item("preset_default"));
            compare(callsNamed("LoadConfigSettings").length, data.loads);
            if (data.loads > 0)
                compare(callsNamed("LoadConfigSettings"), [["LoadConfigSettings", "night"],
                                                          ["LoadConfigSettings", "default"]]);
        }

        function test_removeWithheldFromTheLoadedPreset() {
            verify(!item("removeButton").enabled);
            mouseClick(item("preset_default"));
            verify(item("removeButton").enabled);
            mouseClick(item("removeButton"));
            compare(callsNamed("RemoveConfigSetting"), [["RemoveConfigSetting", "default"]]);
        }

        function test_addOnlyNamed_data() {
            return [{ tag: "empty", text: "", saved: [] },
                    { tag: "blanks", text: "   ", saved: [] },
                    { tag: "named", text: "evening", saved: [["SaveConfigSettings", "evening"]] }];
        }
        function test_addOnlyNamed(data) {
            mouseClick(item("addButton"));
            const add = findChild(dialog, "addPresetDialog");
            tryCompare(add, "opened", true);
            compare(add.width, 400);
            compare(add.height, 200);
            const field = findChild(add.contentItem, "presetNameField");
            compare(field.placeholderText, "Name of new preset");
            compare(field.width, 340);
            field.text = data.text;
            add.accept();
            tryCompare(add, "visible", false);
            compare(callsNamed("SaveConfigSettings"), data.saved);
            compare(field.text, "");
        }
    }
}

import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The scheme starts from the stored "darkMode" (the runner's stub backend).
TestCase {
    name: "Style"

    function test_startsFromTheStoredSetting() {
        const dark = storedDarkMode === true;
        compare(Style.darkMode, dark);
        compare(String(Style.background), dark ? "#1b1b1f" : "#fefbff");
        compare(String(Style.primary), dark ? "#b2c5ff" : "#3b5ba9");
        // The fixed colours do not follow the scheme.
        compare(String(Style.teal), "#00aba9");
    }

    function test_switchingChangesEveryColour() {
        const before = Style.darkMode;
        Style.darkMode = !before;
        compare(String(Style.surfaceVariant), Style.darkMode ? "#45464f" : "#e1e2ec");
        compare(String(Style.red), Style.darkMode ? "#ef6950" : "#a4262c");
        Style.darkMode = before;
    }
}

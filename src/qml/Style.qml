pragma Singleton
import QtQuick 2.15

// The colour scheme of every window: light or dark after `darkMode`, which
// starts from the system setting "darkMode" when it is stored.
QtObject {
    id: style

    property bool darkMode: false

    readonly property color primary: darkMode ? "#b2c5ff" : "#3b5ba9"
    readonly property color forePrimary: darkMode ? "#002b73" : "#ffffff"
    readonly property color primaryContainer: darkMode ? "#1f438f" : "#dae2ff"
    readonly property color forePrimaryContainer: darkMode ? "#dae2ff" : "#001848"
    readonly property color secondary: darkMode ? "#efc048" : "#775a00"
    readonly property color foreSecondary: darkMode ? "#3e2e00" : "#ffffff"
    readonly property color secondaryContainer: darkMode ? "#5a4300" : "#ffdf97"
    readonly property color foreSecondaryContainer: darkMode ? "#ffdf97" : "#251a00"
    readonly property color tertiary: darkMode ? "#e1bbdc" : "#735471"
    readonly property color foreTertiary: darkMode ? "#422741" : "#ffffff"
    readonly property color tertiaryContainer: darkMode ? "#5a3d59" : "#fed7f9"
    readonly property color foreTertiaryContainer: darkMode ? "#fed7f9" : "#2b122b"
    readonly property color error: darkMode ? "#ffb4ab" : "#ba1a1a"
    readonly property color foreError: darkMode ? "#690005" : "#ffffff"
    readonly property color errorContainer: darkMode ? "#93000a" : "#ffdad6"
    readonly property color foreErrorContainer: darkMode ? "#ffdad6" : "#410002"
    readonly property color background: darkMode ? "#1b1b1f" : "#fefbff"
    readonly property color foreBackground: darkMode ? "#e4e2e6" : "#1b1b1f"
    readonly property color surface: darkMode ? "#1b1b1f" : "#fefbff"
    readonly property color foreSurface: darkMode ? "#e4e2e6" : "#1b1b1f"
    readonly property color outline: darkMode ? "#8f909a" : "#757780"
    readonly property color surfaceVariant: darkMode ? "#45464f" : "#e1e2ec"
    readonly property color foreSurfaceVariant: darkMode ? "#c5c6d0" : "#45464f"
    readonly property color red: darkMode ? "#EF6950" : "#A4262C"
    readonly property color blue: darkMode ? "#409ae1" : "#0078d4"
    readonly property color yellow: darkMode ? "#FFC83D" : "#E3C800"
    readonly property color green: darkMode ? "#40C5AF" : "#407855"

    readonly property color lime: "#A4C400"
    readonly property color emerald: "#008A00"
    readonly property color teal: "#00ABA9"
    readonly property color cyan: "#1BA1E2"
    readonly property color cobalt: "#3E65FF"
    readonly property color indigo: "#6A00FF"
    readonly property color violet: "#AA00FF"
    readonly property color pink: "#F472D0"
    readonly property color magenta: "#D80073"
    readonly property color crimson: "#A20025"
    readonly property color orange: "#FA6800"
    readonly property color amber: "#F0A30A"
    readonly property color brown: "#825A2C"
    readonly property color olive: "#6D8764"
    readonly property color steel: "#647687"
    readonly property color mauve: "#76608A"
    readonly property color taupe: "#87794E"

    Component.onCompleted: {
        if (typeof backend === "undefined" || backend === null)
            return;
        const stored = backend.GetConfigSettingsRootValue("bool", "darkMode");
        if (stored !== undefined)
            darkMode = stored;
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.labs.platform 1.1 as Platform
import "WindowRules.js" as WindowRules

// A window without the platform's frame: its own title bar (logo, menu slot,
// minimize, maximize and close buttons), header, content and footer slots,
// 5-pixel resize borders and an optional tray icon.
ApplicationWindow {
    id: window

    property Component menuBar_
    property Component header_
    property Component content_
    property Component footer_
    readonly property alias contentItem_: contentLoader.item
    readonly property alias menuBarItem_: menuLoader.item
    property bool menuBarVisible: true
    property bool headerVisible: true
    property bool contentVisible: true
    property bool footerVisible: true

    property bool enableDefaultMinimizeButton: true
    property bool enableDefaultMaximizeButton: true
    property bool maximizeButtonVisible: true
    property bool enableDefaultCloseButton: true

    property bool trayIconAvailable: false
    property string trayIconTooltip: ""
    readonly property bool trayIconShown: trayIcon.visible

    readonly property bool onWayland: Qt.platform.pluginName.indexOf("wayland") === 0
    readonly property bool resizable: window.visibility !== Window.Maximized
                                      && window.visibility !== Window.FullScreen
    readonly property int titleBarHeight: 36

    signal minimizeButtonClicked
    signal maximizeButtonClicked
    signal closeButtonClicked

    function showTrayIconMessage(title, message, icon, msecs) {
        const icons = [Platform.SystemTrayIcon.NoIcon, Platform.SystemTrayIcon.Information,
                       Platform.SystemTrayIcon.Warning, Platform.SystemTrayIcon.Critical];
        trayIcon.showMessage(title, message, icons[WindowRules.trayMessageIconIndex(icon === undefined ? 0 : icon)],
                             msecs === undefined ? 5000 : msecs);
    }

    function showFromTray() {
        window.show();
        window.raise();
        window.requestActivate();
    }

    // One step of an edge drag from the geometry at the press; a step whose
    // size leaves the minimum or maximum is not applied.
    function resizeStep(edges, startGeometry, dx, dy) {
        var r;
        if (edges & Qt.LeftEdge) {
            r = WindowRules.resizeFromLeading(startGeometry.x, startGeometry.width, dx,
                                              window.minimumWidth, window.maximumWidth);
            if (r !== null)
                window.setGeometry(r.origin, window.y, r.size, window.height);
        }
        if (edges & Qt.RightEdge) {
            r = WindowRules.resizeFromTrailing(startGeometry.x, startGeometry.width, dx,
                                               window.minimumWidth, window.maximumWidth);
            if (r !== null)
                window.width = r.size;
        }
        if (edges & Qt.TopEdge) {
            r = WindowRules.resizeFromLeading(startGeometry.y, startGeometry.height, dy,
                                              window.minimumHeight, window.maximumHeight);
            if (r !== null)
                window.setGeometry(window.x, r.origin, window.width, r.size);
        }
        if (edges & Qt.BottomEdge) {
            r = WindowRules.resizeFromTrailing(startGeometry.y, startGeometry.height, dy,
                                               window.minimumHeight, window.maximumHeight);
            if (r !== null)
                window.height = r.size;
        }
    }

    function toggleMaximized() {
        if (window.visibility === Window.Windowed)
            window.showMaximized();
        else
            window.showNormal();
    }

    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    minimumWidth: 100
    minimumHeight: 100

    Universal.theme: Style.darkMode ? Universal.Dark : Universal.Light
    Universal.background: Style.background
    Universal.foreground: Style.foreBackground
    Universal.accent: Style.primary

    palette.alternateBase: Style.surfaceVariant
    palette.base: Style.background
    palette.brightText: Style.forePrimary
    palette.button: Style.surfaceVariant
    palette.buttonText: Style.foreSurfaceVariant
    palette.dark: Style.surfaceVariant
    palette.highlight: Style.primary
    palette.highlightedText: Style.forePrimary
    palette.light: Style.foreSurfaceVariant
    palette.link: Style.primary
    palette.linkVisited: Style.primary
    palette.mid: Style.foreSurface
    palette.midlight: Style.foreSurfaceVariant
    palette.shadow: "#000000"
    palette.text: Style.foreBackground
    palette.toolTipBase: Style.primary
    palette.toolTipText: Style.forePrimary
    palette.window: Style.background
    palette.windowText: Style.foreBackground

    // The frame, the title bar and its buttons take the window's Universal
    // colours (the Style's unless a window sets a theme of its own).
    Rectangle {
        id: frame
        anchors.fill: parent
        color: window.Universal.background
        border.width: 1
        border.color: Style.outline

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            Pane {
                id: titleBar
                objectName: "titleBar"
                Layout.fillWidth: true
                Layout.preferredHeight: window.titleBarHeight
                padding: 0
                background: Rectangle { color: window.Universal.background }

                // Pressing outside the menu slot and the buttons moves the
                // window; a double click toggles the maximized state.
                MouseArea {
                    id: dragArea
                    objectName: "titleBarDragArea"
                    anchors.fill: parent
                    property point pressPoint
                    onPressed: {
                        if (window.onWayland) {
                            window.startSystemMove();
                            return;
                        }
                        pressPoint = Qt.point(mouse.x, mouse.y);
                    }
                    onPositionChanged: {
                        if (window.onWayland || !pressed || window.visibility === Window.FullScreen)
                            return;
                        if (window.visibility === Window.Maximized)
                            window.showNormal();
                        window.x += mouse.x - pressPoint.x;
                        window.y += mouse.y - pressPoint.y;
                    }
                    onDoubleClicked: {
                        if (window.maximizeButtonVisible)
                            window.toggleMaximized();
                    }
                }

                RowLayout {
                    anchors.fill: parent
                    spacing: 0

                    Image {
                        objectName: "windowLogo"
                        Layout.preferredHeight: window.titleBarHeight - 8
                        Layout.preferredWidth: Layout.preferredHeight * 2.53846514
                        Layout.leftMargin: 8
                        fillMode: Image.PreserveAspectCrop
                        source: window.Universal.theme === Universal.Dark ? "qrc:/assets/logo-white.png"
                                                                          : "qrc:/assets/logo-color.png"
                        smooth: true
                        mipmap: true
                    }
                    Loader {
                        id: menuLoader
                        objectName: "menuBarSlot"
                        Layout.fillHeight: true
                        Layout.leftMargin: 8
                        visible: window.menuBarVisible
                        sourceComponent: window.menuBar_
                    }
                    Item { Layout.fillWidth: true }

                    WindowButton {
                        objectName: "minimizeButton"
                        text: "🗕"
                        onClicked: {
                            if (window.enableDefaultMinimizeButton)
                                window.showMinimized();
                            window.minimizeButtonClicked();
                        }
                    }
                    WindowButton {
                        objectName: "maximizeButton"
                        visible: window.maximizeButtonVisible
                        text: window.visibility === Window.Windowed ? "🗖" : "🗗"
                        onClicked: {
                            if (window.enableDefaultMaximizeButton)
                                window.toggleMaximized();
                            window.maximizeButtonClicked();
                        }
                    }
                    WindowButton {
                        objectName: "closeButton"
                        text: "✕"
                        danger: true
                        onClicked: {
                            if (window.enableDefaultCloseButton)
                                window.close();
                            window.closeButtonClicked();
                        }
                    }
                }
            }

            Loader {
                id: headerLoader
                objectName: "headerSlot"
                Layout.fillWidth: true
                visible: window.headerVisible
                active: window.header_ !== null
                sourceComponent: window.header_
            }
            Loader {
                id: contentLoader
                objectName: "contentSlot"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: window.contentVisible
                sourceComponent: window.content_
            }
            Loader {
                id: footerLoader
                objectName: "footerSlot"
                Layout.fillWidth: true
                visible: window.footerVisible
                active: window.footer_ !== null
                sourceComponent: window.footer_
            }
        }
    }

    component WindowButton: AbstractButton {
        id: windowButton
        // The close button hovers in the error colour with white text.
        property bool danger: false
        property color hoverColor: danger ? Style.error : "#000000"
        Layout.preferredWidth: 40
        Layout.fillHeight: true
        hoverEnabled: true
        contentItem: Text {
            text: windowButton.text
            color: windowButton.hovered && windowButton.danger ? "#ffffff" : window.Universal.foreground
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Item {
            Rectangle {
                anchors.fill: parent
                visible: windowButton.hovered
                color: windowButton.hoverColor
            }
            Rectangle {
                anchors.fill: parent
                color: window.Universal.background
                opacity: windowButton.pressed ? 0.5 : (windowButton.hovered ? 0.75 : 1.0)
            }
        }
    }

    // Edges and corners, 5 pixels, while neither maximized nor full screen.
    // The left and top handles move that edge: origin and size change together.
    component ResizeHandle: MouseArea {
        id: handle
        property int edges: 0
        property point pressGlobal
        property rect startGeometry
        enabled: window.resizable
        hoverEnabled: true
        onPressed: {
            if (window.onWayland) {
                window.startSystemResize(edges);
                return;
            }
            pressGlobal = mapToGlobal(mouse.x, mouse.y);
            startGeometry = Qt.rect(window.x, window.y, window.width, window.height);
        }
        onPositionChanged: {
            if (!pressed || window.onWayland)
                return;
            var pointer = mapToGlobal(mouse.x, mouse.y);
            window.resizeStep(edges, startGeometry, pointer.x - pressGlobal.x, pointer.y - pressGlobal.y);
        }
    }

    ResizeHandle { objectName: "resizeLeft"; edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor
        x: 0; y: 5; width: 5; height: window.height - 10 }
    ResizeHandle { objectName: "resizeRight"; edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor
        x: window.width - 5; y: 5; width: 5; height: window.height - 10 }
    ResizeHandle { objectName: "resizeTop"; edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor
        x: 5; y: 0; width: window.width - 10; height: 5 }
    ResizeHandle { objectName: "resizeBottom"; edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor
        x: 5; y: window.height - 5; width: window.width - 10; height: 5 }
    ResizeHandle { objectName: "resizeTopLeft"; edges: Qt.TopEdge | Qt.LeftEdge; cursorShape: Qt.SizeFDiagCursor
        x: 0; y: 0; width: 5; height: 5 }
    ResizeHandle { objectName: "resizeTopRight"; edges: Qt.TopEdge | Qt.RightEdge; cursorShape: Qt.SizeBDiagCursor
        x: window.width - 5; y: 0; width: 5; height: 5 }
    ResizeHandle { objectName: "resizeBottomLeft"; edges: Qt.BottomEdge | Qt.LeftEdge; cursorShape: Qt.SizeBDiagCursor
        x: 0; y: window.height - 5; width: 5; height: 5 }
    ResizeHandle { objectName: "resizeBottomRight"; edges: Qt.BottomEdge | Qt.RightEdge; cursorShape: Qt.SizeFDiagCursor
        x: window.width - 5; y: window.height - 5; width: 5; height: 5 }

    Platform.SystemTrayIcon {
        id: trayIcon
        visible: window.trayIconAvailable && available
        icon.source: "qrc:/assets/icon.ico"
        tooltip: window.trayIconTooltip
        onActivated: {
            if (reason === Platform.SystemTrayIcon.DoubleClick)
                window.showFromTray();
        }
        onMessageClicked: window.showFromTray()
        menu: Platform.Menu {
            Platform.MenuItem {
                text: "Open"
                onTriggered: window.showFromTray()
            }
            Platform.MenuItem {
                text: "Quit"
                onTriggered: window.close()
            }
        }
    }
}

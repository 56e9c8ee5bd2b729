import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.1
import "MainRules.js" as MainRules

// The operator's main window: menus, header, the canvas of the ten beam
// views, the status footer, the dialogs that answer the Backend, the tray and
// the closing sequence.
CustomWindow {
    id: mainWindow
    objectName: "mainWindow"

    property string statusMessage: ""
    property bool enabled: true
    property bool sidebarVisible: true
    readonly property bool mirrorMountLimit: mount.connected
                                             && (mount.nxLimit || mount.nyLimit || mount.fxLimit || mount.fyLimit)
    readonly property var views: ({
        nearImaging: nearImaging, farImaging: farImaging,
        nearPositionPlot: nearPositionPlot, farPositionPlot: farPositionPlot,
        nearErrorGraph: nearErrorGraph, farErrorGraph: farErrorGraph,
        nearDataGraph: nearDataGraph, farDataGraph: farDataGraph,
        nearCumulativeData: nearCumulativeData, farCumulativeData: farCumulativeData })
    property var rememberedVisibility: ({})
    // The windows of the other subsystems join here; absent ones are skipped.
    readonly property var windows: ({ descriptionWindow: descriptionWindow, mountWindow: mountWindow,
                                      advancedWindow: advancedWindow, cameraWindow: cameraWindow,
                                      logWindow: logWindow, settingsWindow: settingsWindow,
                                      historyWindow: historyWindow })
    readonly property bool closing: closingSequence.started

    readonly property real nearScale: backend.realMetric ? cam1.physicalPixelSize * backend.nearPixelScale : 1.0
    readonly property real farScale: backend.realMetric
                                     ? cam2.physicalPixelSize * backend.farPixelScale / backend.microMeterToMicroRadianDivideFactor
                                     : 1.0
    readonly property string nearUnit: backend.realMetric ? " 𝜇𝑚" : " 𝑝𝑥𝑙"
    readonly property string farUnit: backend.realMetric ? " 𝜇𝑟𝑎𝑑" : " 𝑝𝑥𝑙"

    signal saveLayoutPresetTriggered(string presetName)

    function openWindow(name) {
        const w = windows[name];
        if (w !== undefined)
            w.show();
    }
    function reopenWindow(name) {
        const w = windows[name];
        if (w === undefined)
            return;
        if (w.visible)
            w.close();
        w.show();
    }
    function toggleWindow(name) {
        const w = windows[name];
        if (w === undefined)
            return;
        if (w.visible)
            w.close();
        else
            w.show();
    }
    function openAbout() { aboutPopup.open(); }

    // Closes the other windows and hides to the tray; without a tray host
    // nothing could bring the window back, so it is minimised instead.
    function switchToTray() {
        for (const name in windows) {
            if (windows[name].visible)
                windows[name].close();
        }
        aboutPopup.close();
        if (trayIconShown)
            mainWindow.hide();
        else
            mainWindow.showMinimized();
    }

    function handleCloseButton() {
        switch (backend.appExitBehavior) {
        case 0: switchToTray(); break;
        case 1: mainWindow.close(); break;
        default: closeMenu.popup(mainWindow.width - closeMenu.width - 40, 40); break;
        }
    }

    // Hover linking over the six plots of both fields: each plot marks its
    // own point nearest the hovered time (its list need not hold the same
    // points as the hovered plot's).
    function linkHover(field, index, time) {
        for (const plot of [nearPositionPlot, nearErrorGraph, nearDataGraph, farPositionPlot, farErrorGraph, farDataGraph])
            plot.showHoveredTime(index < 0 ? null : time);
    }
    function clearHover() {
        for (const plot of [nearPositionPlot, nearErrorGraph, nearDataGraph, farPositionPlot, farErrorGraph, farDataGraph])
            plot.hoveredIndex = -1;
    }

    width: 1440
    height: 900
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    title: Qt.application.name
    enableDefaultMaximizeButton: false
    enableDefaultCloseButton: false
    trayIconAvailable: true
    trayIconTooltip: MainRules.trayTooltip(cam1.connected && cam2.connected, mount.connected, backend.isAutoAligning,
                                           server.running)

    onMaximizeButtonClicked: toggleMaximized()
    onCloseButtonClicked: handleCloseButton()

    // Window state in the platform's settings store; only a state that shows
    // a window is stored.
    Settings {
        id: windowSettings
        category: "GUI/MainWindow"
        property int visibility: Window.Windowed
        property alias headerVisible: mainWindow.headerVisible
        property alias sidebarVisible: mainWindow.sidebarVisible
    }
    // The window can be shown before its completion: nothing is stored
    // until the stored state has been read.
    property bool storedVisibilityRead: false
    onVisibilityChanged: {
        if (storedVisibilityRead && visibility !== Window.Hidden && visibility !== Window.Minimized)
            windowSettings.visibility = MainRules.storableVisibility(visibility);
    }

    onVisibleChanged: {
        const remembered = {};
        for (const name in views) {
            if (!visible) {
                remembered[name] = views[name].visible;
                views[name].visible = false;
            } else if (rememberedVisibility[name] !== undefined) {
                views[name].visible = rememberedVisibility[name];
            }
        }
        if (!visible)
            rememberedVisibility = remembered;
    }

    menuBar_: Component { MainMenuBar { enabled: mainWindow.enabled; appWindow: mainWindow } }
    header_: Component { MainHeader { enabled: mainWindow.enabled; appWindow: mainWindow } }
    content_: Component {
        MainSpace {
            id: mainSpace
            objectName: "mainSpace"
            enabled: mainWindow.enabled
            appWindow: mainWindow
            sidebarVisible: mainWindow.sidebarVisible
            Connections {
                target: mainWindow
                function onSaveLayoutPresetTriggered(presetName) { mainSpace.handleSavingLayoutPreset(presetName); }
            }
        }
    }
    footer_: Component { MainFooter { appWindow: mainWindow } }

    // The ten beam views live here, invisible, until the canvas takes them.
    Item {
        id: viewContainer
        objectName: "viewContainer"
        visible: false

        BeamImaging { id: nearImaging; objectName: "nearImaging"; index: 1; width: 510; height: 455
            beamUnitScale: mainWindow.nearScale; beamMetricString: mainWindow.nearUnit }
        BeamImaging { id: farImaging; objectName: "farImaging"; index: 2; width: 510; height: 455
            beamUnitScale: mainWindow.farScale; beamMetricString: mainWindow.farUnit }
        BeamPositionHistoryPlot { id: nearPositionPlot; objectName: "nearPositionPlot"; index: 1; width: 510; height: 455
            beamUnitScale: mainWindow.nearScale; beamMetricString: mainWindow.nearUnit
            onGraphMousePosChanged: mainWindow.linkHover(1, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamPositionHistoryPlot { id: farPositionPlot; objectName: "farPositionPlot"; index: 2; width: 510; height: 455
            beamUnitScale: mainWindow.farScale; beamMetricString: mainWindow.farUnit
            onGraphMousePosChanged: mainWindow.linkHover(2, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamErrorGraph { id: nearErrorGraph; objectName: "nearErrorGraph"; index: 1; width: 611; height: 390
            beamUnitScale: mainWindow.nearScale; beamMetricString: mainWindow.nearUnit
            onGraphMousePosChanged: mainWindow.linkHover(1, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamErrorGraph { id: farErrorGraph; objectName: "farErrorGraph"; index: 2; width: 611; height: 390
            beamUnitScale: mainWindow.farScale; beamMetricString: mainWindow.farUnit
            onGraphMousePosChanged: mainWindow.linkHover(2, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamDataGraph { id: nearDataGraph; objectName: "nearDataGraph"; index: 1; width: 611; height: 390
            beamUnitScale: mainWindow.nearScale
            onGraphMousePosChanged: mainWindow.linkHover(1, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamDataGraph { id: farDataGraph; objectName: "farDataGraph"; index: 2; width: 611; height: 390
            beamUnitScale: mainWindow.farScale
            onGraphMousePosChanged: mainWindow.linkHover(2, index, time); onGraphHoverLeaved: mainWindow.clearHover() }
        BeamCumulativeProfiledData { id: nearCumulativeData; objectName: "nearCumulativeData"; index: 1
            width: 500; height: 800
            beamUnitScale: mainWindow.nearScale; beamErrorScale: mainWindow.nearScale
            beamUnitString: backend.realMetric ? "𝜇𝑚" : "𝑝𝑥𝑙"; beamErrorString: backend.realMetric ? "𝜇𝑚" : "𝑝𝑥𝑙" }
        BeamCumulativeProfiledData { id: farCumulativeData; objectName: "farCumulativeData"; index: 2
            width: 500; height: 800
            beamUnitScale: mainWindow.farScale; beamErrorScale: mainWindow.farScale
            beamUnitString: backend.realMetric ? "𝜇𝑟𝑎𝑑" : "𝑝𝑥𝑙"; beamErrorString: backend.realMetric ? "𝜇𝑟𝑎𝑑" : "𝑝𝑥𝑙" }
    }

    BeamProfiledDataDescription { id: descriptionWindow; objectName: "descriptionWindow" }
    MirrorMountControllerWindow { id: mountWindow; enabled: mainWindow.enabled }
    AdvancedControllerWindow { id: advancedWindow; enabled: mainWindow.enabled }
    CameraControllerWindow { id: cameraWindow; objectName: "cameraWindow"; enabled: mainWindow.enabled }
    LogViewer { id: logWindow; objectName: "logWindow" }
    SystemSettingsWindow { id: settingsWindow; objectName: "settingsWindow"; enabled: mainWindow.enabled
        onOpenProfilesLogButtonClicked: mainWindow.reopenWindow("historyWindow") }
    DatabaseRecordViewerWindow { id: historyWindow; enabled: mainWindow.enabled; onRemoveRequested: function (start, end) { deleteHistoryDialog.ask(start, end); } }
    AboutPopup { id: aboutPopup; objectName: "aboutPopup" }

    Shortcut {
        sequence: "Ctrl+S"
        context: Qt.WindowShortcut
        onActivated: backend.SaveConfigSettings()
    }

    // Busy state: a half-transparent disc and a running indicator.
    Rectangle {
        objectName: "busyOverlay"
        visible: !mainWindow.enabled
        z: 100
        anchors.centerIn: parent
        width: Math.min(mainWindow.width, mainWindow.height) / 10
        height: width
        radius: width / 2
        color: Style.background
        opacity: 0.5
    }
    BusyIndicator {
        objectName: "busyIndicator"
        z: 101
        anchors.centerIn: parent
        width: Math.min(mainWindow.width, mainWindow.height) / 10
        height: width
        running: !mainWindow.enabled
        visible: running
    }

    component MessageDialog: Dialog {
        id: dialog
        property color headerColor: Style.error
        property color headerTextColor: Style.foreError
        property string body: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(520, mainWindow.width - 40)
        header: Rectangle {
            implicitHeight: 40
            color: dialog.headerColor
            Label {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 12
                text: dialog.title
                font.bold: true
                color: dialog.headerTextColor
            }
        }
        contentItem: ColumnLayout {
            SelectableText { text: dialog.body; Layout.fillWidth: true }
        }
    }

    MessageDialog {
        id: limitDialog
        objectName: "mountLimitDialog"
        title: "Mirror-Mount Limit Detected"
        standardButtons: Dialog.Ok
        onAboutToShow: {
            const lines = ["Some mirror-mount axis reached on limit position.", new Date().toLocaleString(Qt.locale())];
            if (mount.nyLimit) lines.push(" > Near field vertical axis");
            if (mount.nxLimit) lines.push(" > Near field horizontal axis");
            if (mount.fyLimit) lines.push(" > Far  field vertical axis");
            if (mount.fxLimit) lines.push(" > Far  field horizontal axis");
            if (backend.isAutoAligning) {
                lines.push("\nAuto aligning ends.");
                backend.StopAutoAligning();
            }
            limitDialog.body = lines.join("\n");
        }
    }
    MessageDialog {
        id: errorDialog
        objectName: "errorDialog"
        property bool askStopAligning: false
        property bool askStopStreaming: false
        title: "Error"
        standardButtons: Dialog.Close
        footer: ColumnLayout {
            Label {
                objectName: "errorWarningLine"
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: errorDialog.askStopAligning || errorDialog.askStopStreaming
                text: MainRules.warningLine(errorDialog.askStopAligning, errorDialog.askStopStreaming,
                                            backend.isAutoAligning, cam1.isStreaming || cam2.isStreaming)
                font.bold: true
                color: Style.red
            }
            DialogButtonBox {
                Layout.fillWidth: true
                standardButtons: Dialog.Close
                onRejected: errorDialog.close()
                onAccepted: errorDialog.close()
            }
        }
        // A new message while open adds its stop requests; none is dropped.
        function show(message, stopAligning, stopStreaming) {
            errorDialog.body = message;
            errorDialog.askStopAligning = errorDialog.askStopAligning || stopAligning;
            errorDialog.askStopStreaming = errorDialog.askStopStreaming || stopStreaming;
            errorDialog.open();
        }
        onAboutToHide: {
            if (askStopAligning)
                backend.StopAutoAligning();
            if (askStopStreaming)
                backend.StopCameraStreaming();
            askStopAligning = false;
            askStopStreaming = false;
        }
    }
    MessageDialog {
        id: noticeDialog
        objectName: "noticeDialog"
        title: "Notice"
        headerColor: Style.primary
        headerTextColor: Style.forePrimary
        standardButtons: Dialog.Close
    }
    MessageDialog {
        id: zeroDoneDialog
        objectName: "zeroPointDoneDialog"
        title: "Mirror-Mount Zero Point"
        headerColor: Style.green
        headerTextColor: "#ffffff"
        body: "Mirror-mount zero pointing is complete."
        standardButtons: Dialog.Ok
    }
    MessageDialog {
        id: zeroFailedDialog
        objectName: "zeroPointFailedDialog"
        title: "Mirror-Mount Zero Point"
        body: "Mirror-mount zero pointing is failed. Manually move the axis that reached the limit to get it out of the limit and try again."
        standardButtons: Dialog.Ok
    }
    MessageDialog {
        id: deleteHistoryDialog
        objectName: "deleteHistoryDialog"
        property var startTime
        property var endTime
        title: "Delete History"
        standardButtons: Dialog.Yes | Dialog.Cancel
        function ask(start, end) {
            deleteHistoryDialog.startTime = start;
            deleteHistoryDialog.endTime = end;
            deleteHistoryDialog.body = "Are you sure you want to delete this history?\nThis action cannot be undone.\nStart Time: "
                    + start.toLocaleString(Qt.locale(), Locale.LongFormat) + "\nEnd Time: "
                    + end.toLocaleString(Qt.locale(), Locale.LongFormat);
            deleteHistoryDialog.open();
        }
        onAccepted: backend.RemoveHistory(startTime, endTime)
    }
    CustomMenu {
        id: closeMenu
        objectName: "closeMenu"
        MenuItem { text: "Minimize to system tray"; onTriggered: mainWindow.switchToTray() }
        MenuItem { text: "Quit application"; onTriggered: mainWindow.close() }
    }

    Connections {
        target: backend
        function onDelegateQmlStartAutoAligning() {
            if (!backend.isAutoAligning)
                backend.StartAutoAligning(Qt.formatDateTime(new Date(), "yyMMddhhmmss"));
        }
        function onDelegateQmlStopAutoAligning() { backend.StopAutoAligning(); }
        function onDelegateQmlStartCameraStreaming() { backend.StartCameraStreaming(); }
        function onDelegateQmlStopCameraStreaming() { backend.StopCameraStreaming(); }
        function onErrorMessageInvoked(message, ask_stop_auto_aligning, ask_stop_camera_streaming) {
            errorDialog.show(message, ask_stop_auto_aligning, ask_stop_camera_streaming);
        }
        function onInfoMessageInvoked(message) { noticeDialog.body = message; noticeDialog.open(); }
        function onStartBusyWork(message) { mainWindow.enabled = false; mainWindow.statusMessage = message; }
        function onEndBusyWork(succeed, message) { mainWindow.enabled = true; mainWindow.statusMessage = ""; }
        function onMountZeroPointingFinished(succeed) { (succeed ? zeroDoneDialog : zeroFailedDialog).open(); }
        function onOpenExternalUrl(url) { Qt.openUrlExternally(url); }
    }
    Connections {
        target: mount
        function onLimitChanged() {
            if ((mount.nxLimit || mount.nyLimit || mount.fxLimit || mount.fyLimit) && !limitDialog.visible
                    && !backend.mountIsZeroPointing)
                limitDialog.open();
        }
    }

    // The closing sequence: stop what runs, save the arrangement, leave the
    // history view, then quit on the next turn.
    QtObject {
        id: closingSequence
        property bool started: false
        function run() {
            started = true;
            if (backend.isAutoAligning)
                backend.StopAutoAligning();
            if (cam1.isStreaming || cam2.isStreaming)
                backend.StopCameraStreaming();
            // The store refuses an empty name: nothing to save then.
            if (backend.loadedLayoutPreset !== "")
                mainWindow.saveLayoutPresetTriggered(backend.loadedLayoutPreset);
            if (backend.isHistoryViewMode)
                backend.SwitchAppToBeamProfiler(false, false);
            const history = windows["historyWindow"];
            if (history !== undefined)
                history.close();
            Qt.callLater(Qt.quit);
        }
    }
    onClosing: {
        if (!closingSequence.started)
            closingSequence.run();
    }

    Component.onCompleted: {
        Qt.callLater(backend.InitQml);
        const corrected = MainRules.offDesktopCorrection(x, y, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight);
        if (corrected !== null) {
            x = corrected.x; y = corrected.y; width = corrected.width; height = corrected.height;
        }
        // The stored state of the window (a Hidden or Minimized one left by
        // an older run shows the window windowed).
        if (windowSettings.visibility === Window.Maximized || windowSettings.visibility === Window.FullScreen)
            mainWindow.visibility = windowSettings.visibility;
        storedVisibilityRead = true;
        windowSettings.visibility = MainRules.storableVisibility(visibility);
        if (backend.GetConfigSettingsRootValue("bool", "startupBackground") === true) {
            Qt.callLater(mainWindow.switchToTray);
            showTrayIconMessage("ZANDEL Orvanta System", "The app has launched. Click here to open the window.", 0, 5000);
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamImageViewer 1.0

// The live beam image of one field with its status bar (camera state, rate,
// exposure and gain) and the options the streams read.
Pane {
    id: view

    property real beamUnitScale: 1.0
    property string beamMetricString: " 𝑝𝑥𝑙"
    property int index: 1
    readonly property var profiler: index === 1 ? profiler1 : (index === 2 ? profiler2 : null)
    readonly property var cam: index === 1 ? cam1 : (index === 2 ? cam2 : null)
    readonly property string pipeName: index === 1 ? "NearRes" : "FarRes"
    readonly property bool connected: cam !== null && cam.connected
    readonly property bool streaming: connected && cam.isStreaming

    // The view options (menu check boxes and combo boxes); the far field has
    // no diameter or intensity.
    property bool highlightIntensityLimitsVisible: true
    property bool centroidVisible: true
    property bool ipVisible: true
    property bool diameterVisible: index === 1
    property int diameterTypeIndex: 0
    property bool intensityVisible: index === 1
    property bool pixelUnitVisible: true
    property int colormapIndex: 2
    property bool brightnessOptimizing: false

    readonly property string keyPrefix: "BeamImaging/" + index

    function capture(path) { viewer.Capture(path); }

    function statusText() {
        if (!connected)
            return "NO CAMERA SIGNAL";
        if (!streaming)
            return "OFF STREAM";
        return "STREAM";
    }

    function loadOptions(name) {
        const stored = backend.GetConfigSettingsGUIValue(name, "bool", keyPrefix + "/centroidVisible");
        const fresh = stored === undefined;
        const readBool = function (suffix) {
            const v = fresh ? undefined : backend.GetConfigSettingsGUIValue(name, "bool", keyPrefix + suffix);
            return v === undefined ? true : v;
        };
        centroidVisible = readBool("/centroidVisible");
        ipVisible = readBool("/ipVisible");
        pixelUnitVisible = readBool("/pixelUnitVisible");
        highlightIntensityLimitsVisible = readBool("/highlightIntensityLimitsVisible");
        const colormap = fresh ? undefined : backend.GetConfigSettingsGUIValue(name, "int", keyPrefix + "/colormaptype");
        colormapIndex = colormap === undefined ? 2 : colormap;
        if (index === 1) {
            diameterVisible = readBool("/diameterVisible");
            intensityVisible = readBool("/intensityVisible");
            const type = fresh ? undefined : backend.GetConfigSettingsGUIValue(name, "int", keyPrefix + "/diameterType");
            diameterTypeIndex = type === undefined ? 0 : type;
        }
    }

    function saveOptions(name) {
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/centroidVisible", centroidVisible);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/ipVisible", ipVisible);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/pixelUnitVisible", pixelUnitVisible);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/highlightIntensityLimitsVisible",
                                             highlightIntensityLimitsVisible);
        backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/colormaptype", colormapIndex);
        if (index === 1) {
            backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/diameterVisible", diameterVisible);
            backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/intensityVisible", intensityVisible);
            backend.AddConfigSettingsGUIKeyValue(name, keyPrefix + "/diameterType", diameterTypeIndex);
        }
    }

    padding: 0
    background: Rectangle { color: Style.background }

    Connections {
        target: backend
        function onSettingsLoaded(name) { view.loadOptions(name); }
        function onSettingsSaved(name) { view.saveOptions(name); }
        function onStartExposureOptimization() { view.brightnessOptimizing = true; }
        function onEndExposureOptimization() { view.brightnessOptimizing = false; }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: brightnessBar
            objectName: "brightnessBar"
            visible: view.brightnessOptimizing
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            color: Style.yellow
            Label {
                anchors.centerIn: parent
                text: "BRIGHTNESS OPTIMIZATION"
                font.bold: true
                color: Style.red
                SequentialAnimation on opacity {
                    running: brightnessBar.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.3; to: 1; duration: 1000; easing.type: Easing.InOutExpo }
                }
            }
        }

        Rectangle {
            id: statusBar
            objectName: "imagingStatusBar"
            visible: !view.brightnessOptimizing
            Layout.fillWidth: true
            Layout.preferredHeight: view.connected ? 20 : -1
            Layout.fillHeight: !view.connected
            color: view.streaming ? Style.surfaceVariant : Style.yellow
            clip: true
            RowLayout {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                spacing: 8
                Label {
                    objectName: "imagingStatusText"
                    text: view.statusText()
                    font.bold: true
                    font.pointSize: view.connected ? 8 : 14
                    color: view.streaming ? Style.green : Style.red
                }
                Label {
                    visible: view.streaming
                    text: (view.profiler ? Math.round(view.profiler.realFps * 10) / 10 : 0) + "Hz"
                    font.pointSize: 8
                    color: Style.foreSurfaceVariant
                }
                Label {
                    visible: view.streaming
                    text: "EXP " + (view.cam ? Math.round(view.cam.exposure) : 0) + "μs"
                    font.pointSize: 8
                    color: Style.foreSurfaceVariant
                }
                Label {
                    visible: view.streaming
                    text: "GAIN " + (view.cam ? Math.round(view.cam.gain) : 0) + "db"
                    font.pointSize: 8
                    color: Style.foreSurfaceVariant
                }
            }
        }

        BeamImageViewer {
            id: viewer
            objectName: "imagingViewer"
            visible: view.connected
            Layout.fillWidth: true
            Layout.fillHeight: view.connected
            image: view.profiler ? view.profiler.image : null
            drawCentroid: view.centroidVisible
            drawIp: view.ipVisible
            drawPxUnit: view.pixelUnitVisible
            drawDiameter: view.diameterVisible
            drawDistribution: view.intensityVisible
            diameterType: view.diameterTypeIndex
            highlightIntensityLimits: view.highlightIntensityLimitsVisible
            colormap: view.colormapIndex
            pixelScale: view.beamUnitScale
            unitString: backend.realMetric ? (view.index === 1 ? "micrometer" : "microradian") : "pixel"

            ToolTip.visible: view.streaming && hoverHandler.hovered && !optionsMenu.visible
            ToolTip.text: "𝑥: " + (viewer.mousePosX * view.beamUnitScale).toFixed(2) + view.beamMetricString + "\n𝑦: "
                          + (viewer.mousePosY * view.beamUnitScale).toFixed(2) + view.beamMetricString
            HoverHandler { id: hoverHandler }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: {
                    viewer.acceptHoverEvent = false;
                    optionsMenu.popup();
                }
            }
        }
    }

    // The view options; the far field has no diameter or intensity.
    CustomMenu {
        id: optionsMenu
        objectName: "imagingOptionsMenu"
        onClosed: viewer.acceptHoverEvent = true
        CustomMenu {
            title: "Change Target"
            MenuItem {
                text: "Set Current Beam Position as Target"
                enabled: !backend.isAutoAligning
                onTriggered: view.profiler.setInterestPoint(view.profiler.model.centroidX, view.profiler.model.centroidY)
            }
            MenuItem {
                text: "Set Target as Here"
                enabled: !backend.isAutoAligning
                onTriggered: view.profiler.setInterestPoint(viewer.mousePosX, viewer.mousePosY)
            }
        }
        MenuItem {
            contentItem: RowLayout {
                Label { text: "Color Map" }
                ComboBox {
                    objectName: "colormapCombo"
                    Layout.preferredWidth: 150
                    model: ["None", "Jet", "Turbo", "Rainbow-Short", "Rainbow-Long", "Thermal", "Cool-Warm", "Viridis"]
                    currentIndex: view.colormapIndex
                    onActivated: view.colormapIndex = index
                }
            }
        }
        MenuItem { text: "Highlight Intensity Limits"; checkable: true; checked: view.highlightIntensityLimitsVisible
            onTriggered: view.highlightIntensityLimitsVisible = checked }
        MenuItem { text: "Show Centroid"; checkable: true; checked: view.centroidVisible
            onTriggered: view.centroidVisible = checked }
        MenuItem { text: "Show Target Point"; checkable: true; checked: view.ipVisible
            onTriggered: view.ipVisible = checked }
        MenuItem { text: "Show Unit"; checkable: true; checked: view.pixelUnitVisible
            onTriggered: view.pixelUnitVisible = checked }
        Component.onCompleted: {
            // The near field adds its diameter and intensity entries.
            if (view.index !== 1)
                return;
            optionsMenu.insertItem(5, diameterItem.createObject(optionsMenu));
            optionsMenu.insertItem(6, diameterTypeItem.createObject(optionsMenu));
            optionsMenu.insertItem(7, intensityItem.createObject(optionsMenu));
        }
    }
    Component {
        id: diameterItem
        MenuItem { objectName: "showDiameterItem"; text: "Show Diameter"; checkable: true; checked: view.diameterVisible
            enabled: !(view.profiler && view.profiler.firstOrderMomentOnly)
            onTriggered: view.diameterVisible = checked }
    }
    Component {
        id: diameterTypeItem
        MenuItem {
            objectName: "diameterTypeItem"
            enabled: view.diameterVisible && !(view.profiler && view.profiler.firstOrderMomentOnly)
            contentItem: RowLayout {
                Label { text: "Diameter Type" }
                ComboBox {
                    model: ["D4σ", "FWHM", "1/e²"]
                    currentIndex: view.diameterTypeIndex
                    onActivated: view.diameterTypeIndex = index
                }
            }
        }
    }
    Component {
        id: intensityItem
        MenuItem { objectName: "showIntensityItem"; text: "Show Intensity"; checkable: true; checked: view.intensityVisible
            enabled: !(view.profiler && view.profiler.firstOrderMomentOnly)
            onTriggered: view.intensityVisible = checked }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import BeamImageViewer 1.0
import "WindowRules.js" as WindowRules
import "ViewRules.js" as ViewRules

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
    property bool pointerInside: false
    readonly property var cameraStatus: ViewRules.imagingStatus(connected, streaming)
    readonly property var figures: ViewRules.imagingFigures(profiler ? profiler.realFps : 0, cam ? cam.exposure : 0,
                                                            cam ? cam.gain : 0)

    readonly property string keyPrefix: "BeamImaging/" + index

    function capture(path) { viewer.Capture(path); }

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
            Layout.preferredHeight: view.cameraStatus.fills ? -1 : 20
            Layout.fillHeight: view.cameraStatus.fills
            color: view.cameraStatus.live ? Style.surfaceVariant : Style.yellow
            clip: true
            RowLayout {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                spacing: 8
                Label {
                    objectName: "imagingStatusText"
                    text: view.cameraStatus.text
                    font.bold: true
                    font.pointSize: view.cameraStatus.fills ? 14 : 8
                    color: view.cameraStatus.live ? Style.green : Style.red
                }
                Repeater {
                    model: view.cameraStatus.live ? view.figures : []
                    Label {
                        objectName: "imagingStatusFigure" + index
                        text: modelData
                        font.pointSize: 8
                        color: Style.foreSurfaceVariant
                    }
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

            onMousePosChanged: view.pointerInside = true
            onHoverLeaved: view.pointerInside = false
            onVisibleChanged: if (!visible) view.pointerInside = false
            ToolTip.visible: view.streaming && view.pointerInside && !optionsMenu.visible
            ToolTip.text: "𝑥: " + WindowRules.shownValue(viewer.mousePosX, view.beamUnitScale) + view.beamMetricString
                          + "\n𝑦: " + WindowRules.shownValue(viewer.mousePosY, view.beamUnitScale) + view.beamMetricString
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

    // Where the zoomed or panned viewport lies on the whole image.
    ViewportIndicator {
        objectName: "imagingViewportIndicator"
        x: 8
        y: 28
        width: view.width * 0.2
        height: viewer.imageWidth > 0 ? width * viewer.imageHeight / viewer.imageWidth : 0
        viewer: viewer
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
            objectName: "colormapRow"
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

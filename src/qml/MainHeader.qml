import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15
import "MainRules.js" as MainRules

// The tool bar under the title bar: streaming, target, alignment, presets,
// the statistics window and the unit.
Rectangle {
    id: header
    objectName: "mainHeader"

    property var appWindow
    readonly property bool history: backend.isHistoryViewMode
    readonly property bool bothConnected: cam1.connected && cam2.connected
    readonly property bool eitherStreaming: cam1.isStreaming || cam2.isStreaming
    readonly property bool bothStreaming: cam1.isStreaming && cam2.isStreaming
    readonly property bool limit: appWindow ? appWindow.mirrorMountLimit : false
    property string savedText: ""

    implicitHeight: row.implicitHeight + 8
    color: Style.surfaceVariant

    function refreshSaved() { savedText = MainRules.savedText(backend.loadedPresetLastSavedTime, new Date()); }
    Timer {
        interval: 500
        repeat: true
        running: header.visible
        triggeredOnStart: true
        onTriggered: header.refreshSaved()
    }

    component HeaderButton: Button {
        property string tip: ""
        property color tint: "transparent"
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        font.bold: true
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        spacing: 6

        HeaderButton {
            objectName: "unloadProfilesLogButton"
            visible: header.history
            highlighted: true
            text: "Unload Profiles Log"
            onClicked: backend.SwitchAppToBeamProfiler(true, false)
        }
        HeaderButton {
            objectName: "streamButton"
            visible: !header.history
            enabled: !backend.isOptimizingCameraBrightness && !backend.isAutoAligning && header.bothConnected
            text: header.eitherStreaming ? "OFF STREAM" : "ON STREAM"
            highlighted: !header.eitherStreaming
            Universal.accent: Style.red
            tip: header.eitherStreaming ? "Stop camera streaming." : "Start camera streaming."
            onClicked: header.eitherStreaming ? backend.StopCameraStreaming() : backend.StartCameraStreaming()
        }
        HeaderButton {
            objectName: "targetButton"
            visible: !header.history
            highlighted: true
            enabled: header.bothConnected && header.bothStreaming && !backend.mountIsZeroPointing
                     && !backend.isAutoAligning && !header.limit
            text: "TARGET"
            tip: "Set current beam position as target point."
            onClicked: {
                profiler1.setInterestPoint(profiler1.model.centroidX, profiler1.model.centroidY);
                profiler2.setInterestPoint(profiler2.model.centroidX, profiler2.model.centroidY);
            }
        }
        HeaderButton {
            objectName: "alignButton"
            visible: !header.history
            highlighted: true
            Universal.accent: Style.red
            text: backend.isAutoAligning ? "STOP" : "START"
            tip: backend.isAutoAligning ? "Stop auto aligning." : "Start auto aligning."
            enabled: !backend.isOptimizingCameraBrightness && (mount.connected || backend.autoAlignPolicy === 0)
                     && header.bothConnected && header.bothStreaming && !backend.mountIsZeroPointing
                     && (backend.isAutoAligning || !header.limit)
            onClicked: {
                if (backend.isAutoAligning)
                    backend.StopAutoAligning();
                else
                    backend.StartAutoAligning(Qt.formatDateTime(new Date(), "yyMMddhhmmss"));
            }
        }
        Item { Layout.preferredWidth: 8 }
        Label { text: "Preset:" }
        ComboBox {
            id: presetCombo
            objectName: "presetCombo"
            Layout.preferredWidth: 180
            enabled: !backend.isAutoAligning && !backend.isOptimizingCameraBrightness
            model: backend.availableSettingsNameList
            currentIndex: model.indexOf(backend.loadedSettingsName)
            onActivated: backend.LoadConfigSettings(textAt(index))
            Connections {
                target: backend
                function onSettingsLoaded(name) { presetCombo.currentIndex = presetCombo.model.indexOf(name); }
                function onSettingsSaved(name) {
                    presetCombo.currentIndex = presetCombo.model.indexOf(backend.loadedSettingsName);
                }
            }
        }
        HeaderButton {
            objectName: "savePresetButton"
            text: "SAVE"
            highlighted: true
            Universal.accent: Style.green
            onClicked: backend.SaveConfigSettings()
        }
        Label {
            objectName: "savedLabel"
            text: header.savedText
            font.weight: Font.Light
        }
        Item { Layout.fillWidth: true }

        GridLayout {
            columns: 2
            columnSpacing: 6
            rowSpacing: 2
            RowLayout {
                Label { text: "Plot & Stats" }
                ComboBox {
                    id: rangeCombo
                    objectName: "timeRangeCombo"
                    Layout.minimumWidth: 112
                    // Wide enough for its longest entry and the indicator.
                    Layout.preferredWidth: Math.max(112, rangeProbe.width + leftPadding + rightPadding
                                                         + (indicator ? indicator.width : 0) + 8)
                    enabled: !header.history
                    model: ["last 30 secs", "last 5 mins", "last 15 mins", "last 30 mins", "last 1 hour",
                            "last 3 hours", "last 6 hours", "last 12 hours", "last 24 hours"]
                    currentIndex: backend.modelTimeRangeIndex
                    onActivated: backend.modelTimeRangeIndex = index
                    TextMetrics { id: rangeProbe; font: rangeCombo.font; text: "last 12 hours" }
                }
                HeaderButton {
                    objectName: "resetButton"
                    visible: !header.history
                    text: "RESET"
                    tip: "Initializes accumulated data."
                    onClicked: backend.ResetAllModelData()
                }
            }
            HeaderButton {
                objectName: "unitButton"
                text: backend.realMetric ? "𝜇𝑚" : "𝑝𝑥𝑙"
                tip: "Switch data unit(micrometer ↔ pixel)."
                onClicked: backend.realMetric = !backend.realMetric
            }
        }
    }
}

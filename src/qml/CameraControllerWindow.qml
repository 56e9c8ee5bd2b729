import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Camera control: trigger, frame rate, exposure and gain of both fields,
// connection, streaming and PTP. Every control shows a property of backend,
// cam1 or cam2; spin boxes write on the operator's edit and sliders on
// release only, so a value that merely follows its property is never
// rounded and written back.
CustomWindow {
    id: window

    // Trigger activations offered (the level ones are not).
    readonly property var triggerActivations: [0, 1, 2]
    readonly property var triggerActivationNames: ["Rising Edge", "Falling Edge", "Any Edge"]
    readonly property bool anyStreaming: cam1.isStreaming || cam2.isStreaming
    readonly property bool anyConnected: cam1.connected || cam2.connected
    readonly property bool busyControl: backend.isAutoAligning || backend.isOptimizingCameraBrightness
    property bool enabled: true

    // "Saved: now" below half a second, else the rounded seconds.
    function savedText(savedTime, nowTime) {
        const seconds = Math.round((nowTime - savedTime) / 1000);
        return seconds === 0 ? "Saved: now" : "Saved: " + seconds + " secs ago";
    }
    function open() { window.show(); }

    width: 800
    height: 800
    minimumWidth: 800
    minimumHeight: 390
    maximumWidth: 1280
    maximumHeight: 1080
    maximizeButtonVisible: false
    enableDefaultMaximizeButton: false
    visible: false
    title: "Camera Control"
    menuBar_: Component { Label { text: "Camera Control"; font.bold: true; verticalAlignment: Text.AlignVCenter } }

    Shortcut { sequence: "Ctrl+S"; onActivated: backend.SaveConfigSettings() }

    CameraSelectionDialog { id: nearDialog; objectName: "nearSelectionDialog"; cameraIndex: 1; label: "Select Near Field Camera" }
    CameraSelectionDialog { id: farDialog; objectName: "farSelectionDialog"; cameraIndex: 2; label: "Select Far Field Camera" }
    SettingsManagerDialog { id: presetDialog; objectName: "presetDialog" }

    Dialog {
        id: ptpDialog
        objectName: "ptpDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.Cancel
        header: Rectangle {
            implicitHeight: 40
            color: Style.error
            Label { anchors.centerIn: parent; text: "Change Camera PTP Mode"; font.bold: true; color: Style.foreError }
        }
        Label {
            objectName: "ptpText"
            text: backend.cameraPtpEnabled ? "Are you sure you want to disable the PTP mode?\n"
                                           : "Are you sure you want to enable the PTP mode?\n"
        }
        onAccepted: backend.cameraPtpEnabled = !backend.cameraPtpEnabled
    }

    header_: Component {
        Rectangle {
            implicitHeight: 48
            color: Style.surfaceVariant
            enabled: window.enabled
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                Label { text: "Preset:"; color: Style.foreSurfaceVariant }
                ComboBox {
                    id: presetBox
                    objectName: "presetBox"
                    Layout.preferredWidth: 180
                    model: backend.availableSettingsNameList
                    enabled: !window.busyControl
                    currentIndex: model.indexOf(backend.loadedSettingsName)
                    onActivated: backend.LoadConfigSettings(textAt(index))
                    Connections {
                        target: backend
                        function onSettingsLoaded(name) { presetBox.currentIndex = presetBox.model.indexOf(name); }
                        function onSettingsSaved(name) {
                            presetBox.currentIndex = presetBox.model.indexOf(backend.loadedSettingsName);
                        }
                    }
                }
                Button {
                    objectName: "saveButton"
                    text: "SAVE"
                    highlighted: true
                    palette.button: Style.green
                    palette.buttonText: "white"
                    contentItem: Label { text: "SAVE"; color: "white"; font.bold: true; horizontalAlignment: Text.AlignHCenter }
                    background: Rectangle { implicitWidth: 70; implicitHeight: 32; color: Style.green; radius: 3 }
                    onClicked: backend.SaveConfigSettings()
                }
                Label {
                    id: savedLabel
                    objectName: "savedLabel"
                    font.weight: Font.Light
                    color: Style.foreSurfaceVariant
                    text: window.savedText(backend.loadedPresetLastSavedTime, new Date())
                    Timer {
                        objectName: "savedTimer"
                        interval: 500
                        repeat: true
                        running: window.visible
                        onTriggered: savedLabel.text = window.savedText(backend.loadedPresetLastSavedTime, new Date())
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: manageButton
                    objectName: "managePresetsButton"
                    text: "Manage Presets"
                    flat: true
                    enabled: window.enabled
                    contentItem: Label {
                        text: manageButton.text
                        color: manageButton.hovered ? (Style.darkMode ? Qt.lighter(Style.primary, 1.7) : Qt.darker(Style.primary, 1.7))
                                                    : Style.primary
                    }
                    onClicked: presetDialog.open()
                }
            }
        }
    }

    // One field's exposure and gain controls.
    component CameraRow: RowLayout {
        id: row
        property var cam
        property string fieldName
        property bool near: false
        readonly property bool controlsEnabled: !window.busyControl && cam.connected
        readonly property bool optimizeEnabled: cam1.connected
                                                && (backend.isOptimizingCameraBrightness
                                                    || (!backend.isAutoAligning && cam1.isStreaming))
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Label { text: row.fieldName + " Exposure"; font.bold: true }
            RowLayout {
                FloatSpinBox {
                    objectName: "exposureBox"
                    decimal: 1
                    editable: true
                    enabled: row.controlsEnabled
                    from: Math.round(row.cam.exposureMin * 10)
                    to: Math.round(row.cam.exposureMax * 10)
                    stepSize: 100
                    value: Math.round(row.cam.exposure * 10)
                    onValueModified: row.cam.exposure = realValue
                }
                Label { text: "μs" }
            }
            Slider {
                objectName: "exposureSlider"
                Layout.fillWidth: true
                enabled: row.controlsEnabled
                from: row.cam.exposureMin
                to: row.cam.exposureMax
                stepSize: 0.5
                snapMode: Slider.SnapAlways
                value: row.cam.exposure
                onPressedChanged: if (!pressed) row.cam.exposure = Math.round(value * 10) / 10
            }
            Label { text: "Maximum: " + row.cam.exposureMax.toFixed(1) + "μs"; font.weight: Font.Light }
            Button {
                objectName: "autoExposureButton"
                visible: row.near
                enabled: row.optimizeEnabled
                text: backend.isOptimizingCameraBrightness ? "Stop Auto Brightness" : "Auto Exposure Once"
                onClicked: backend.isOptimizingCameraBrightness ? backend.StopBrightnessOptimized()
                                                                : backend.StartExposureOptimized()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Label { text: row.fieldName + " Gain"; font.bold: true }
            RowLayout {
                FloatSpinBox {
                    objectName: "gainBox"
                    decimal: 1
                    editable: true
                    enabled: row.controlsEnabled
                    from: Math.round(row.cam.gainMin * 10)
                    to: Math.round(row.cam.gainMax * 10)
                    stepSize: 5
                    value: Math.round(row.cam.gain * 10)
                    onValueModified: row.cam.gain = realValue
                }
                Label { text: "db" }
            }
            Slider {
                objectName: "gainSlider"
                Layout.fillWidth: true
                enabled: row.controlsEnabled
                from: row.cam.gainMin
                to: row.cam.gainMax
                stepSize: 0.5
                snapMode: Slider.SnapAlways
                value: row.cam.gain
                onPressedChanged: if (!pressed) row.cam.gain = Math.round(value * 10) / 10
            }
            Label { text: "Maximum: " + row.cam.gainMax.toFixed(1) + "db"; font.weight: Font.Light }
            Button {
                objectName: "autoGainButton"
                visible: row.near
                enabled: row.optimizeEnabled
                text: backend.isOptimizingCameraBrightness ? "Stop Auto Brightness" : "Auto Gain Once"
                onClicked: backend.isOptimizingCameraBrightness ? backend.StopBrightnessOptimized()
                                                                : backend.StartGainOptimized()
            }
        }
    }

    // One field's line of the connection grid.
    component CameraStatus: RowLayout {
        id: status
        property var cam
        property int index
        property string fieldName
        Label { Layout.preferredWidth: 90; text: status.fieldName; font.bold: true }
        Label {
            Layout.preferredWidth: 120
            text: status.cam.connected ? "CONNECTED" : "DISCONNECTED"
            color: status.cam.connected ? Style.green : Style.red
        }
        Label { Layout.fillWidth: true; text: "S/N: " + status.cam.userName; elide: Text.ElideRight }
        Label { Layout.preferredWidth: 160; text: "PTP Stat.: " + status.cam.ptpStatus }
        Button {
            objectName: "connectionButton"
            Layout.preferredWidth: 110
            text: status.cam.connected ? "Disconnect" : "Connect..."
            enabled: !backend.isOptimizingCameraBrightness && !backend.isHistoryViewMode && !backend.isAutoAligning
            onClicked: {
                if (status.cam.connected)
                    backend.DisconnectCamera(status.index);
                else
                    (status.index === 1 ? nearDialog : farDialog).open();
            }
        }
    }

    content_: Component {
        Item {
            ColumnLayout {
                anchors.fill: parent
                enabled: window.enabled
                spacing: 0
                ScrollView {
                    id: scroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: availableWidth
                    ColumnLayout {
                        width: scroll.availableWidth - 20
                        x: 10
                        spacing: 14
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            // The trigger column takes a third of the width
                            // (of the page's, which no layout here changes).
                            ColumnLayout {
                                Layout.fillWidth: false
                                Layout.preferredWidth: (scroll.availableWidth - 20) / 3
                                Layout.alignment: Qt.AlignTop
                                Label { text: "Acquisition Trigger"; font.bold: true }
                                CheckBox {
                                    objectName: "autoTriggerBox"
                                    text: "Auto"
                                    checked: !backend.userTrigger
                                    enabled: !window.anyStreaming && window.anyConnected
                                    onToggled: backend.userTrigger = !checked
                                }
                                CheckBox {
                                    objectName: "externalTriggerBox"
                                    text: "External Trigger"
                                    checked: backend.userTrigger
                                    enabled: !window.anyStreaming && window.anyConnected
                                    onToggled: backend.userTrigger = checked
                                }
                                Label {
                                    objectName: "streamingTriggerNote"
                                    visible: window.anyStreaming
                                    text: "* Triggers cannot be changed while the camera is streaming."
                                    font.weight: Font.Light
                                    wrapMode: Text.WordWrap
                                    Layout.fillWidth: true
                                }
                            }
                            ColumnLayout {
                                objectName: "activationPane"
                                visible: backend.userTrigger
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                Label { text: "Trigger Activation"; font.bold: true }
                                ComboBox {
                                    objectName: "activationBox"
                                    Layout.minimumWidth: 300
                                    model: window.triggerActivationNames
                                    enabled: backend.userTrigger && window.anyConnected
                                    currentIndex: window.triggerActivations.indexOf(backend.triggerActivation)
                                    onActivated: backend.triggerActivation = window.triggerActivations[index]
                                }
                            }
                            ColumnLayout {
                                objectName: "fpsPane"
                                visible: !backend.userTrigger
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                Label { text: "FPS"; font.bold: true }
                                RowLayout {
                                    FloatSpinBox {
                                        objectName: "fpsBox"
                                        decimal: 1
                                        editable: true
                                        enabled: fpsSlider.enabled
                                        from: Math.round(fpsSlider.from * 10)
                                        to: Math.round(fpsSlider.to * 10)
                                        stepSize: 10
                                        value: Math.round(backend.cameraHz * 10)
                                        onValueModified: backend.cameraHz = realValue
                                    }
                                    Label { text: "Hz" }
                                }
                                Slider {
                                    id: fpsSlider
                                    objectName: "fpsSlider"
                                    Layout.fillWidth: true
                                    from: backend.cameraHzMin
                                    to: Math.floor(backend.cameraHzMax)
                                    stepSize: 1
                                    snapMode: Slider.SnapAlways
                                    value: backend.cameraHz
                                    enabled: !backend.isOptimizingCameraBrightness && !backend.userTrigger && window.anyConnected
                                    onPressedChanged: if (!pressed) backend.cameraHz = value
                                }
                                Label { text: "Maximum: " + fpsSlider.to; font.weight: Font.Light }
                                Label { text: "* Actual fps may be lower depending on system conditions."; font.weight: Font.Light }
                            }
                        }
                        CameraRow { objectName: "nearRow"; Layout.fillWidth: true; cam: cam1; fieldName: "Near Field"; near: true }
                        CameraRow { objectName: "farRow"; Layout.fillWidth: true; cam: cam2; fieldName: "Far Field" }
                        Label { text: "* Digital gain starting from 25."; font.weight: Font.Light }
                    }
                }
                Pane {
                    Layout.fillWidth: true
                    background: Rectangle { color: Style.background; border.color: Style.outline; border.width: 1 }
                    ColumnLayout {
                        anchors.fill: parent
                        Button {
                            objectName: "reconnectButton"
                            Layout.fillWidth: true
                            text: "Reconnect All Cameras"
                            enabled: !backend.isOptimizingCameraBrightness && !backend.isHistoryViewMode && !backend.isAutoAligning
                            onClicked: backend.ReconnectAllCameras()
                        }
                        Button {
                            id: streamButton
                            objectName: "cameraStreamButton"
                            Layout.fillWidth: true
                            text: window.anyStreaming ? "Stop Stream" : "Start Stream"
                            enabled: !backend.isOptimizingCameraBrightness && !backend.isAutoAligning
                                     && cam1.connected && cam2.connected && !backend.isHistoryViewMode
                            contentItem: Label {
                                text: streamButton.text
                                horizontalAlignment: Text.AlignHCenter
                                color: window.anyStreaming ? Style.foreSurfaceVariant : "white"
                                opacity: streamButton.enabled ? 1.0 : 0.5
                            }
                            background: Rectangle {
                                implicitHeight: 36
                                color: window.anyStreaming ? Style.surfaceVariant : Style.red
                                opacity: streamButton.enabled ? 1.0 : 0.5
                            }
                            onClicked: window.anyStreaming ? backend.StopCameraStreaming() : backend.StartCameraStreaming()
                        }
                        CameraStatus { objectName: "nearStatus"; Layout.fillWidth: true; cam: cam1; index: 1; fieldName: "Near Field" }
                        CameraStatus { objectName: "farStatus"; Layout.fillWidth: true; cam: cam2; index: 2; fieldName: "Far Field" }
                        Button {
                            objectName: "ptpButton"
                            Layout.fillWidth: true
                            text: backend.cameraPtpEnabled ? "Disable PTP" : "Enable PTP"
                            enabled: !backend.isAutoAligning && !window.anyStreaming
                            onClicked: ptpDialog.open()
                        }
                    }
                }
            }
            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                running: !window.enabled
                visible: running
                width: Math.min(window.width, window.height) / 10
                height: width
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15

// The "Advanced Control" window: the preset row with the preset manager,
// and the noise-reduction and beam-control pages.
CustomWindow {
    id: window
    objectName: "advancedControllerWindow"

    // The preset manager dialog: anything with open().
    property var settingsManager: settingsManagerDialog
    property int pageIndex: 1

    signal settingsManagerRequested

    function open(index) {
        if (index !== undefined)
            setIndex(index);
        window.show();
        window.raise();
        window.requestActivate();
    }
    function openWithSettingsManager() {
        open();
        openSettingsManager();
    }
    function openSettingsManager() {
        if (settingsManager)
            settingsManager.open();
        settingsManagerRequested();
    }
    function getIndex() {
        return pageIndex;
    }
    function setIndex(index) {
        if (index === 0 || index === 1)
            pageIndex = index;
    }
    // "now" below one second (rounded) since the last save, else the seconds.
    function savedText() {
        const saved = backend.loadedPresetLastSavedTime;
        if (!saved || isNaN(saved.getTime()))
            return "Saved: ";
        const seconds = Math.round((Date.now() - saved.getTime()) / 1000);
        return seconds < 1 ? "Saved: now" : "Saved: " + seconds + " secs ago";
    }

    // The main window binds it to its own busy state: while false the
    // window's controls are disabled and a busy indicator turns.
    property bool enabled: true

    title: "Advanced Control"
    width: 860
    height: 720
    minimumWidth: 860
    minimumHeight: 500
    maximumWidth: 1200
    maximumHeight: 900
    maximizeButtonVisible: false
    enableDefaultMaximizeButton: false

    SettingsManagerDialog {
        id: settingsManagerDialog
        objectName: "settingsManagerDialog"
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: backend.SaveConfigSettings()
    }

    menuBar_: Component {
        Label {
            objectName: "windowTitle"
            text: "Advanced Control"
            verticalAlignment: Text.AlignVCenter
            color: Style.foreBackground
        }
    }

    header_: Component {
        RowLayout {
            enabled: window.enabled
            spacing: 8
            Label {
                text: "Preset:"
                Layout.leftMargin: 10
            }
            ComboBox {
                id: presetBox
                objectName: "presetBox"
                Layout.preferredWidth: 180
                model: backend.availableSettingsNameList
                enabled: !backend.isAutoAligning && !backend.isOptimizingCameraBrightness
                function follow() {
                    currentIndex = find(backend.loadedSettingsName);
                }
                Component.onCompleted: follow()
                onModelChanged: follow()
                // The operator's choice only: following the loaded preset never reloads it.
                onActivated: backend.LoadConfigSettings(textAt(index))
                Connections {
                    target: backend
                    function onSettingsLoaded() {
                        presetBox.follow();
                    }
                    function onSettingsSaved() {
                        presetBox.follow();
                    }
                }
            }
            Button {
                objectName: "saveButton"
                text: "SAVE"
                highlighted: true
                // A highlighted button is drawn in the accent colour.
                Universal.accent: Style.green
                palette.buttonText: "white"
                onClicked: backend.SaveConfigSettings()
            }
            Label {
                id: savedLabel
                objectName: "savedLabel"
                opacity: 0.7
                text: window.savedText()
                Timer {
                    interval: 500
                    repeat: true
                    running: window.visible
                    onTriggered: savedLabel.text = window.savedText()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                id: manageButton
                objectName: "managePresetsButton"
                text: "Manage Presets"
                flat: true
                Layout.rightMargin: 10
                palette.buttonText: manageButton.hovered
                                    ? (Style.darkMode ? Qt.lighter(Style.primary, 1.3) : Qt.darker(Style.primary, 1.3))
                                    : Style.primary
                onClicked: window.openSettingsManager()
            }
        }
    }

    content_: Component {
        Item {
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

                ScrollView {
                    Layout.preferredWidth: 180
                    Layout.fillHeight: true
                    ColumnLayout {
                        width: 180
                        Repeater {
                            model: ["Noise Reduction", "Beam Control"]
                            ObjectLabelButton {
                                objectName: "pageButton" + index
                                text: modelData
                                backgroundColor: window.pageIndex === index ? Style.primary : Style.background
                                foregroundColor: window.pageIndex === index ? Style.forePrimary : Style.foreBackground
                                onClicked: window.setIndex(index)
                            }
                        }
                    }
                }

                StackLayout {
                    objectName: "pageStack"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: window.pageIndex
                    NoiseReductionOptions {
                        enabled: !backend.isHistoryViewMode && window.enabled
                    }
                    BeamControlOptions {
                        enabled: !backend.isHistoryViewMode && window.enabled
                    }
                }
            }

            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                width: Math.min(window.width, window.height) / 10
                height: width
                running: !window.enabled
                visible: running
            }
        }
    }
}

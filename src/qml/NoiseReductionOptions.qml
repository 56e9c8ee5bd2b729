import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The "Noise Reduction" page: the averaging of both profilers and their four
// noise-reduction stages, near field on the left and far field on the right.
// Every control shows the live property of `backend`, `profiler1` or
// `profiler2` and writes only on the operator's own edit, toggle or drag, so
// showing the page never rounds a stored value (a factor 0.0123 shown as
// 1.2 % stays 0.0123 until the operator changes it).
ScrollView {
    id: page
    objectName: "noiseReductionOptions"

    // The stages stay as they are while a run or an optimisation relies on them.
    readonly property bool locked: backend.isAutoAligning || backend.isOptimizingCameraBrightness
    readonly property real columnWidth: (page.availableWidth - 20) / 2

    // The hint under "Profiles to Average".
    function averageHint(count) {
        return count === 1 ? "* The measured profile is output immediately."
                           : "* The average of " + count
                             + " consecutive profiles becomes the final profile data, including error.";
    }

    contentWidth: availableWidth
    clip: true

    component OptionPane: Pane {
        Layout.fillWidth: true
        Layout.preferredWidth: page.columnWidth
        background: Rectangle {
            color: Style.background
            border.color: Style.outline
            border.width: 1
        }
    }

    // A stage's on/off switch, labelled on two lines.
    component StageSwitch: Switch {
        property bool stageEnabled
        signal edited(bool on)
        enabled: !page.locked
        onToggled: edited(checked)
        Binding on checked {
            value: stageEnabled
        }
    }

    // A slider of percent in 0.1 steps that writes the percent / 100 when the
    // operator moves it; following the property writes nothing.
    component PercentSlider: Slider {
        property real fraction
        signal edited(real fraction)
        Layout.fillWidth: true
        to: 100
        stepSize: 0.1
        snapMode: Slider.SnapAlways
        onMoved: edited(Math.round(value * 10) / 1000)
        Binding on value {
            value: fraction * 100
        }
    }

    component LowpassPane: OptionPane {
        id: lowpass
        property string name
        property string title
        property var profiler
        StageSwitch {
            objectName: lowpass.name + "LowpassSwitch"
            text: lowpass.title + "\nLow-pass Filter"
            stageEnabled: lowpass.profiler.lowpassFilterEnabled
            onEdited: lowpass.profiler.lowpassFilterEnabled = on
        }
    }

    component BackgroundPane: OptionPane {
        id: removal
        property string name
        property string title
        property var profiler
        readonly property bool editable: !page.locked && profiler.backgroundRemovalEnabled
        ColumnLayout {
            anchors.fill: parent
            StageSwitch {
                objectName: removal.name + "BackgroundSwitch"
                text: removal.title + "\nBackground Removal"
                stageEnabled: removal.profiler.backgroundRemovalEnabled
                onEdited: removal.profiler.backgroundRemovalEnabled = on
            }
            RowLayout {
                enabled: removal.editable
                Label { text: "Offset"; Layout.fillWidth: true }
                FloatSpinBox {
                    objectName: removal.name + "BackgroundOffsetBox"
                    decimal: 1
                    from: 1
                    to: 1000
                    onValueModified: removal.profiler.backgroundRemovalFactor = value / 1000
                    Binding on value {
                        value: Math.round(removal.profiler.backgroundRemovalFactor * 1000)
                    }
                }
                Label { text: "%" }
            }
            PercentSlider {
                objectName: removal.name + "BackgroundSlider"
                enabled: removal.editable
                from: 0.1
                fraction: removal.profiler.backgroundRemovalFactor
                onEdited: removal.profiler.backgroundRemovalFactor = fraction
            }
            Label {
                Layout.alignment: Qt.AlignRight
                text: "Maximum: 100%"
            }
        }
    }

    component MedianPane: OptionPane {
        id: median
        property string name
        property string title
        property var profiler
        ColumnLayout {
            anchors.fill: parent
            StageSwitch {
                objectName: median.name + "MedianSwitch"
                text: median.title + "\nMedian Filter"
                stageEnabled: median.profiler.medianFilterEnabled
                onEdited: median.profiler.medianFilterEnabled = on
            }
            RowLayout {
                enabled: !page.locked && median.profiler.medianFilterEnabled
                Label { text: "Kernel Size"; Layout.fillWidth: true }
                // The profiler makes an even size odd; the box then shows its choice.
                IntSpinBox {
                    objectName: median.name + "KernelSizeBox"
                    from: 3
                    to: 21
                    onValueModified: median.profiler.medianFilterKernelSize = value
                    Binding on value {
                        value: median.profiler.medianFilterKernelSize
                    }
                }
            }
        }
    }

    component ThresholdPane: OptionPane {
        id: threshold
        property string name
        property string title
        property var profiler
        readonly property bool editable: !page.locked && profiler.thresholdEnabled
        ColumnLayout {
            anchors.fill: parent
            StageSwitch {
                objectName: threshold.name + "ThresholdSwitch"
                text: threshold.title + "\nThreshold"
                stageEnabled: threshold.profiler.thresholdEnabled
                onEdited: threshold.profiler.thresholdEnabled = on
            }
            RowLayout {
                enabled: threshold.editable
                Label { text: "Gaussian Filter Sigma"; Layout.fillWidth: true }
                FloatSpinBox {
                    objectName: threshold.name + "SigmaBox"
                    decimal: 1
                    from: 0
                    to: 30
                    onValueModified: threshold.profiler.thresholdGaussianSigma = realValue
                    Binding on value {
                        value: Math.round(threshold.profiler.thresholdGaussianSigma * 10)
                    }
                }
            }
            RowLayout {
                enabled: threshold.editable
                Label { text: "Threshold"; Layout.fillWidth: true }
                FloatSpinBox {
                    objectName: threshold.name + "ThresholdBox"
                    decimal: 1
                    from: 0
                    to: 1000
                    onValueModified: threshold.profiler.sensorThreshold = value / 1000
                    Binding on value {
                        value: Math.round(threshold.profiler.sensorThreshold * 1000)
                    }
                }
                Label { text: "%" }
            }
            PercentSlider {
                objectName: threshold.name + "ThresholdSlider"
                enabled: threshold.editable
                from: 0
                fraction: threshold.profiler.sensorThreshold
                onEdited: threshold.profiler.sensorThreshold = fraction
            }
            Label {
                Layout.alignment: Qt.AlignRight
                text: "Maximum: 100%"
            }
        }
    }

    GridLayout {
        width: page.availableWidth - 10
        columns: 2
        columnSpacing: 10
        rowSpacing: 8

        Button {
            objectName: "resetNoiseReductionButton"
            // A reset changes the stages the run relies on: locked with them.
            enabled: !page.locked
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignRight
            text: "Reset to Default"
            highlighted: true
            palette.buttonText: Style.darkMode ? "black" : "white"
            onClicked: resetDialog.open()
        }

        OptionPane {
            Layout.columnSpan: 2
            ColumnLayout {
                anchors.fill: parent
                RowLayout {
                    enabled: !backend.isAutoAligning
                    Label { text: "Profiles to Average"; font.bold: true; Layout.fillWidth: true }
                    IntSpinBox {
                        objectName: "averageCountBox"
                        from: 1
                        to: 10
                        onValueModified: backend.profilingAverageCount = value
                        Binding on value {
                            value: backend.profilingAverageCount
                        }
                    }
                }
                Label {
                    objectName: "averageCountHint"
                    Layout.alignment: Qt.AlignRight
                    font.pixelSize: 11
                    font.weight: Font.Light
                    text: page.averageHint(backend.profilingAverageCount)
                }
            }
        }

        LowpassPane { name: "near"; title: "Near Field"; profiler: profiler1 }
        LowpassPane { name: "far"; title: "Far Field"; profiler: profiler2 }
        BackgroundPane { name: "near"; title: "Near Field"; profiler: profiler1 }
        BackgroundPane { name: "far"; title: "Far Field"; profiler: profiler2 }
        MedianPane { name: "near"; title: "Near Field"; profiler: profiler1 }
        MedianPane { name: "far"; title: "Far Field"; profiler: profiler2 }
        ThresholdPane { name: "near"; title: "Near Field"; profiler: profiler1 }
        ThresholdPane { name: "far"; title: "Far Field"; profiler: profiler2 }

        Label {
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignRight
            font.pixelSize: 11
            font.weight: Font.Light
            text: "* If you do not want to do a Gaussian filter, set Sigma to 0."
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetNoiseReductionDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        header: Label {
            text: "Reset to Default"
            font.bold: true
            padding: 10
            color: Style.forePrimary
            background: Rectangle { color: Style.primary }
        }
        Label {
            objectName: "resetNoiseReductionText"
            text: "Are you sure you want to reset noise reduction settings?"
        }
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: backend.ResetNoiseReductionSettings()
    }
}

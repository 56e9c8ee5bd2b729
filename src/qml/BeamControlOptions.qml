import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The "Beam Control" page: targets, dead zones, error and control scalings,
// the near field's tracking mode and clip level. Every control shows the
// live value and writes only on the operator's own edit.
ScrollView {
    id: page
    objectName: "beamControlOptions"

    readonly property bool aligning: backend.isAutoAligning

    // A length in pixels as micrometres, one decimal.
    function metric(pixels, camera, scale) {
        return (pixels * camera.physicalPixelSize * scale).toFixed(1);
    }

    contentWidth: availableWidth
    clip: true

    component OptionPane: Pane {
        // Half the page each: the two columns share it evenly.
        Layout.fillWidth: true
        Layout.preferredWidth: (page.availableWidth - 20) / 2
        background: Rectangle {
            color: Style.background
            border.color: Style.outline
            border.width: 1
        }
    }

    // One field's target: x and y in pixels, its metric reading, and the
    // button that takes the current beam position.
    component TargetPane: OptionPane {
        id: target
        property string title
        property var profiler
        property var camera
        property real pixelScale
        property string name

        enabled: !page.aligning
        ColumnLayout {
            anchors.fill: parent
            Label { text: target.title; font.bold: true }
            GridLayout {
                columns: 2
                Label { text: "𝑥" }
                Label { text: "𝑦" }
                FloatSpinBox {
                    objectName: target.name + "TargetX"
                    decimal: 1
                    from: -12240
                    to: 12240
                    onValueModified: target.profiler.ipX = realValue
                    Binding on value {
                        value: Math.round(target.profiler.ipX * 10)
                    }
                }
                FloatSpinBox {
                    objectName: target.name + "TargetY"
                    decimal: 1
                    from: -10240
                    to: 10240
                    onValueModified: target.profiler.ipY = realValue
                    Binding on value {
                        value: Math.round(target.profiler.ipY * 10)
                    }
                }
            }
            Label {
                objectName: target.name + "TargetMetric"
                text: "Metric(𝜇𝑚): " + page.metric(target.profiler.ipX, target.camera, target.pixelScale) + " , "
                      + page.metric(target.profiler.ipY, target.camera, target.pixelScale)
            }
            Button {
                objectName: target.name + "SetTargetButton"
                Layout.fillWidth: true
                text: "Set Current Beam Position as Target"
                onClicked: target.profiler.setInterestPoint(target.profiler.model.centroidX,
                                                            target.profiler.model.centroidY)
            }
        }
    }

    component DeadZonePane: OptionPane {
        id: zone
        property string title
        property string name
        property int margin
        property var camera
        property real pixelScale
        signal edited(int value)

        enabled: !page.aligning
        ColumnLayout {
            anchors.fill: parent
            Label { text: zone.title; font.bold: true }
            IntSpinBox {
                objectName: zone.name + "DeadZone"
                from: 0
                to: 2448
                onValueModified: zone.edited(value)
                Binding on value {
                    value: zone.margin
                }
            }
            Label {
                objectName: zone.name + "DeadZoneMetric"
                text: "Metric(𝜇𝑚): " + page.metric(zone.margin, zone.camera, zone.pixelScale)
            }
        }
    }

    // A scaling from 0.01 to 1.00, two decimals.
    component ScalingBox: FloatSpinBox {
        property real scaling
        signal edited(real value)
        decimal: 2
        from: 1
        to: 100
        onValueModified: edited(realValue)
        Binding on value {
            value: Math.round(scaling * 100)
        }
    }

    GridLayout {
        width: page.availableWidth - 10
        columns: 2
        columnSpacing: 10
        rowSpacing: 8

        Button {
            objectName: "resetBeamControlButton"
            // A reset moves the targets and dead zones a run steers by: locked with them.
            enabled: !page.aligning
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignRight
            text: "Reset to Default"
            highlighted: true
            palette.buttonText: Style.darkMode ? "black" : "white"
            onClicked: resetDialog.open()
        }

        Label { text: "Error Handling"; font.bold: true }
        Label {
            Layout.alignment: Qt.AlignRight
            font.pixelSize: 11
            opacity: 0.7
            text: "* Error control flow: Error Input -> Dead Zone -> Error Scaling -> Calculate Control Value -> Control Scaling -> Control Output -> Move Mount"
            wrapMode: Text.WordWrap
            Layout.preferredWidth: (page.availableWidth - 20) / 2
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
        }

        TargetPane {
            name: "near"
            title: "Near Field Target Position(𝑝𝑥𝑙)"
            profiler: profiler1
            camera: cam1
            pixelScale: backend.nearPixelScale
        }
        TargetPane {
            name: "far"
            title: "Far Field Target Position(𝑝𝑥𝑙)"
            profiler: profiler2
            camera: cam2
            pixelScale: backend.farPixelScale
        }

        DeadZonePane {
            name: "near"
            title: "Near Field Dead Zone(𝑝𝑥𝑙)"
            margin: backend.autoAlignNearMarginOfError
            camera: cam1
            pixelScale: backend.nearPixelScale
            onEdited: backend.autoAlignNearMarginOfError = value
        }
        DeadZonePane {
            name: "far"
            title: "Far Field Dead Zone(𝑝𝑥𝑙)"
            margin: backend.autoAlignFarMarginOfError
            camera: cam2
            pixelScale: backend.farPixelScale
            onEdited: backend.autoAlignFarMarginOfError = value
        }

        OptionPane {
            Layout.columnSpan: 2
            enabled: !page.aligning
            RowLayout {
                anchors.fill: parent
                Label { text: "Error Scaling"; font.bold: true; Layout.fillWidth: true }
                ScalingBox {
                    objectName: "errorScalingBox"
                    scaling: backend.autoAlignErrorScaling
                    onEdited: backend.autoAlignErrorScaling = value
                }
                Slider {
                    objectName: "errorScalingSlider"
                    from: 0.01
                    to: 1.0
                    stepSize: 0.01
                    snapMode: Slider.SnapAlways
                    onMoved: backend.autoAlignErrorScaling = Math.round(value * 100) / 100
                    Binding on value {
                        value: backend.autoAlignErrorScaling
                    }
                }
            }
        }
        OptionPane {
            enabled: !page.aligning
            ColumnLayout {
                anchors.fill: parent
                Label { text: "Near Field Control Scaling"; font.bold: true; Layout.fillWidth: true }
                ScalingBox {
                    objectName: "nearStepScalingBox"
                    scaling: backend.autoAlignNearStepScaling
                    onEdited: backend.autoAlignNearStepScaling = value
                }
            }
        }
        OptionPane {
            enabled: !page.aligning
            ColumnLayout {
                anchors.fill: parent
                Label { text: "Far Field Control Scaling"; font.bold: true; Layout.fillWidth: true }
                ScalingBox {
                    objectName: "farStepScalingBox"
                    scaling: backend.autoAlignFarStepScaling
                    onEdited: backend.autoAlignFarStepScaling = value
                }
            }
        }

        Label { text: "Near Field Profiling"; font.bold: true; Layout.columnSpan: 2 }
        OptionPane {
            ColumnLayout {
                anchors.fill: parent
                Label { text: "Tracking Mode"; font.bold: true }
                ComboBox {
                        id: trackingMode
                        objectName: "trackingModeBox"
                        Layout.minimumWidth: 250
                        model: ["Position Only", "Full Profile"]
                        currentIndex: profiler1.firstOrderMomentOnly ? 0 : 1
                        onActivated: profiler1.firstOrderMomentOnly = index === 0
                }
                Label {
                    objectName: "trackingModeHint"
                    font.pixelSize: 11
                    opacity: 0.7
                    text: trackingMode.currentIndex === 0 ? "* First order moment without integration."
                                                          : "* First & Second order moment."
                }
            }
        }
        OptionPane {
            enabled: !profiler1.firstOrderMomentOnly
            ColumnLayout {
                anchors.fill: parent
                RowLayout {
                    Label { text: "Clip-Level"; font.bold: true; Layout.fillWidth: true }
                    FloatSpinBox {
                        objectName: "clipLevelBox"
                        decimal: 1
                        from: 0
                        to: 1000
                        onValueModified: profiler1.clipLevel = value / 1000
                        Binding on value {
                            value: Math.round(profiler1.clipLevel * 1000)
                        }
                    }
                    Label { text: "%" }
                }
                RowLayout {
                    Slider {
                        objectName: "clipLevelSlider"
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        stepSize: 0.1
                        snapMode: Slider.SnapAlways
                        onMoved: profiler1.clipLevel = Math.round(value * 10) / 1000
                        Binding on value {
                            value: profiler1.clipLevel * 100
                        }
                    }
                    Label { text: "Maximum: 100%" }
                }
            }
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetBeamControlDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        header: Label {
            text: "Reset to Default"
            font.bold: true
            padding: 10
            color: Style.forePrimary
            background: Rectangle { color: Style.primary }
        }
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: backend.ResetBeamControlSettings()
    }
}

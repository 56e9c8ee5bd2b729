import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "MainRules.js" as MainRules

// The status line: remote access, lost devices, the alignment's step
// readouts, mount limits, the mode and the busy-work message.
Rectangle {
    id: footer
    objectName: "mainFooter"

    property var appWindow
    property string nearVertical: ""
    property string nearHorizontal: ""
    property string farVertical: ""
    property string farHorizontal: ""
    readonly property bool aligning: backend.isAutoAligning
    readonly property bool history: backend.isHistoryViewMode
    readonly property string message: appWindow ? appWindow.statusMessage : ""

    implicitHeight: 30
    color: Style.surfaceVariant

    component Pulsing: Label {
        font.bold: true
        SequentialAnimation on opacity {
            running: visible
            loops: Animation.Infinite
            NumberAnimation { from: 0.3; to: 1; duration: 1000; easing.type: Easing.InOutExpo }
        }
    }

    Connections {
        target: mount
        function onNyCumulativeStepsChanged() { footer.nearVertical = MainRules.stepReadout(mount.nyCumulativeSteps, true, !mount.nySign); }
        function onNxCumulativeStepsChanged() { footer.nearHorizontal = MainRules.stepReadout(mount.nxCumulativeSteps, false, mount.nxSign); }
        function onFyCumulativeStepsChanged() { footer.farVertical = MainRules.stepReadout(mount.fyCumulativeSteps, true, !mount.fySign); }
        function onFxCumulativeStepsChanged() { footer.farHorizontal = MainRules.stepReadout(mount.fxCumulativeSteps, false, mount.fxSign); }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        Pulsing {
            objectName: "remoteAccessLabel"
            visible: server.running
            text: "REMOTE ACCESS ACTIVATED"
            color: Style.green
        }
        RowLayout {
            objectName: "lostConnectionGroup"
            visible: !footer.history && (!cam1.connected || !cam2.connected || !mount.connected)
            spacing: 6
            Label { objectName: "lostCaption"; text: "LOST CONNECTION:"; font.bold: true; color: Style.red }
            Label { objectName: "lostNear"; visible: !cam1.connected; text: "NF-CAMERA"; color: Style.red }
            Label { objectName: "lostFar"; visible: !cam2.connected; text: "FF-CAMERA"; color: Style.red }
            Label { objectName: "lostMount"; visible: !mount.connected; text: "MOUNT"; color: Style.red }
        }
        RowLayout {
            objectName: "stepReadoutGroup"
            visible: footer.aligning && backend.autoAlignPolicy !== 0
            spacing: 4
            Label { text: "NF" }
            Label { objectName: "nearVerticalReadout"; text: footer.nearVertical }
            Label { objectName: "nearHorizontalReadout"; text: footer.nearHorizontal }
            Label { text: "|" }
            Label { text: "FF" }
            Label { objectName: "farVerticalReadout"; text: footer.farVertical }
            Label { objectName: "farHorizontalReadout"; text: footer.farHorizontal }
        }
        RowLayout {
            objectName: "mountLimitGroup"
            visible: footer.appWindow ? footer.appWindow.mirrorMountLimit : false
            spacing: 6
            Label { objectName: "limitCaption"; text: "MOUNT LIMIT:"; font.bold: true; color: Style.red }
            Label { objectName: "limitNy"; visible: mount.nyLimit; text: "NF-⬍"; color: Style.red }
            Label { objectName: "limitNx"; visible: mount.nxLimit; text: "NF-⬌"; color: Style.red }
            Label { objectName: "limitFy"; visible: mount.fyLimit; text: "FF-⬍"; color: Style.red }
            Label { objectName: "limitFx"; visible: mount.fxLimit; text: "FF-⬌"; color: Style.red }
        }
        Pulsing {
            objectName: "aligningLabel"
            visible: footer.aligning && !(footer.appWindow && footer.appWindow.mirrorMountLimit)
            text: backend.autoAlignPolicy === 0 ? "PROFILING" : "AUTO ALIGNING"
            color: Style.red
        }
        Pulsing {
            objectName: "historyLabel"
            visible: footer.history && footer.message === ""
            text: "VIEWING PROFILES LOG"
            color: Style.green
        }
        Pulsing {
            objectName: "zeroPointingLabel"
            visible: backend.mountIsZeroPointing && !footer.history && footer.message === ""
            text: "MOUNT ZERO POINTING"
            color: Style.red
        }
        Item { Layout.fillWidth: true }
        Pulsing {
            objectName: "statusMessageLabel"
            visible: footer.message !== ""
            text: footer.message
            color: Style.foreSurfaceVariant
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.platform 1.1 as Platform

// The remote access page: the gRPC server, the two outgoing image streams,
// their auto-run switches, the SDP file of a stream and the warning that none
// of these paths is protected. Every control shows the live value of `server`,
// `pipes` or `backend`; the stream fields write on the operator's edit only,
// so showing the page, or a change made elsewhere, writes nothing back.
ScrollView {
    id: page

    // The SDP file proposed for each pipe.
    readonly property var sdpFileNames: ({ NearRes: "file:///near_stream", FarRes: "file:///far_stream" })

    // Opens the SDP dialog for pipe `name`; an unknown name is told on the
    // console and opens nothing.
    function openSdpDialog(name) {
        const proposal = page.sdpFileNames[name];
        if (proposal === undefined) {
            console.log("saveSdpDialog.saveopen() failed: type named " + name + " is unknown");
            return false;
        }
        saveSdpDialog.pipeName = name;
        saveSdpDialog.currentFile = proposal;
        saveSdpDialog.open();
        // A dialog made on opening takes the proposal only once it is shown.
        saveSdpDialog.currentFile = proposal;
        return true;
    }
    function streamPane(name) {
        return name === "NearRes" ? nearPane : (name === "FarRes" ? farPane : null);
    }

    // The page takes its size from where it is placed; a fixed implicit size
    // (not one following the width, as the content's does) lets a layout
    // around it settle in one pass.
    implicitWidth: 400
    implicitHeight: 300
    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Connections {
        target: pipes
        function onStarted(name) {
            const pane = page.streamPane(name);
            if (pane)
                pane.running = true;
        }
        function onStopped(name) {
            const pane = page.streamPane(name);
            if (pane)
                pane.running = false;
        }
    }

    component Framed: Pane {
        background: Rectangle { color: Style.background; border.color: Style.outline; border.width: 1 }
    }

    component FieldLabel: Label { Layout.preferredWidth: 90 }

    // Ports and packet sizes are shown as plain digits, without the locale's
    // group separators.
    component NumberBox: IntSpinBox {
        textFromValue: function (value, locale) { return String(value); }
    }

    // One outgoing stream: address, port, mtu, scale, the SDP file, start and
    // auto-run. `running` follows the manager's started and stopped signals.
    component StreamPane: Framed {
        id: pane
        property string title
        property string pipeName
        property var camera
        property string autoRunProperty
        property bool running: false

        // A change of the manager's values for this pipe, made elsewhere.
        Connections {
            target: pipes
            function onIpChanged(name, ip) {
                if (name === pane.pipeName && ipField.text !== ip)
                    ipField.text = ip;
            }
            function onPortChanged(name, port) {
                if (name === pane.pipeName)
                    portBox.value = port;
            }
            function onMtuChanged(name, mtu) {
                if (name === pane.pipeName)
                    mtuBox.value = mtu;
            }
            function onSourceDownscaleLevelChanged(name, downscale) {
                if (name === pane.pipeName)
                    scaleBox.currentIndex = downscale;
            }
        }
        Component.onCompleted: {
            ipField.text = pipes.GetNetworkIpAddress(pane.pipeName);
            portBox.value = pipes.GetNetworkPort(pane.pipeName);
            mtuBox.value = pipes.GetNetworkMtu(pane.pipeName);
            pane.running = pipes.IsRunning(pane.pipeName);
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            Label { text: pane.title; font.bold: true }
            RowLayout {
                FieldLabel { text: "IP Address" }
                TextField {
                    id: ipField
                    objectName: "streamIpField"
                    Layout.fillWidth: true
                    selectByMouse: true
                    enabled: !pane.running
                    onTextEdited: pipes.SetNetworkIpAddress(pane.pipeName, text)
                }
            }
            RowLayout {
                FieldLabel { text: "Port" }
                NumberBox {
                    id: portBox
                    objectName: "streamPortBox"
                    from: 1
                    to: 65535
                    enabled: !pane.running
                    onValueModified: pipes.SetNetworkPort(pane.pipeName, value)
                }
            }
            RowLayout {
                FieldLabel { text: "MTU" }
                NumberBox {
                    id: mtuBox
                    objectName: "streamMtuBox"
                    from: 512
                    to: 1500
                    enabled: !pane.running
                    onValueModified: pipes.SetNetworkMtu(pane.pipeName, value)
                }
            }
            RowLayout {
                FieldLabel { text: "Image Scale" }
                ComboBox {
                    id: scaleBox
                    objectName: "streamScaleBox"
                    Layout.fillWidth: true
                    textRole: "text"
                    valueRole: "value"
                    enabled: !pane.running
                    model: [{ text: "No scale", value: 1 }, { text: "1/2", value: 2 }, { text: "1/4", value: 4 },
                            { text: "1/8", value: 8 }, { text: "1/16", value: 16 }]
                    onActivated: pipes.SetSourceDownscaleLevel(pane.pipeName, index)
                }
            }
            Button {
                objectName: "saveSdpButton"
                Layout.fillWidth: true
                text: "Save SDP File"
                onClicked: page.openSdpDialog(pane.pipeName)
            }
            Button {
                objectName: "streamStartButton"
                Layout.fillWidth: true
                text: pane.running ? "Stop" : "Start"
                enabled: pane.camera.isStreaming
                onClicked: {
                    if (pipes.IsRunning(pane.pipeName))
                        pipes.Stop(pane.pipeName);
                    else
                        pipes.Start(pane.pipeName, ipField.text, portBox.value);
                }
            }
            RowLayout {
                FieldLabel { text: "Auto Run" }
                CheckBox {
                    objectName: "streamAutoRunBox"
                    checked: backend[pane.autoRunProperty]
                    onToggled: backend[pane.autoRunProperty] = checked
                }
            }
        }
    }

    GridLayout {
        id: grid
        width: page.availableWidth - 20
        x: 10
        columns: 2
        rowSpacing: 10
        columnSpacing: 10

        Button {
            objectName: "resetButton"
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 10
            id: resetButton
            text: "Reset to Default"
            highlighted: true
            contentItem: Label {
                text: resetButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Style.darkMode ? "black" : "white"
            }
            onClicked: resetDialog.open()
        }

        Framed {
            objectName: "securityWarning"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Label {
                    objectName: "securityWarningTitle"
                    Layout.fillWidth: true
                    text: "SECURITY WARNING"
                    horizontalAlignment: Text.AlignHCenter
                    font.bold: true
                    color: Style.red
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "securityWarningText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "The Programmatic Access and Image Stream features do not support TLS/SSL encryption and have no authentication mechanisms. It is strognly recommended to use these features only within internal networks."
                }
            }
        }

        Framed {
            objectName: "serverPane"
            Layout.preferredWidth: grid.width / 2
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                Label { text: "Programmatic Access (gRPC)"; font.bold: true }
                RowLayout {
                    FieldLabel { text: "IP Address" }
                    TextField {
                        id: serverIpField
                        objectName: "serverIpField"
                        Layout.fillWidth: true
                        selectByMouse: true
                        text: server.ip
                        enabled: !server.running
                    }
                }
                RowLayout {
                    FieldLabel { text: "Port" }
                    NumberBox {
                        id: serverPortBox
                        objectName: "serverPortBox"
                        from: 1
                        to: 65535
                        value: server.port
                        enabled: !server.running
                    }
                }
                Button {
                    objectName: "serverStartButton"
                    Layout.fillWidth: true
                    text: server.running ? "Stop" : "Start"
                    onClicked: {
                        if (server.running)
                            server.Stop();
                        else
                            server.Start(serverIpField.text, serverPortBox.value);
                    }
                }
                RowLayout {
                    FieldLabel { text: "Auto Run" }
                    CheckBox {
                        objectName: "serverAutoRunBox"
                        checked: backend.serverAutoRun
                        onToggled: backend.serverAutoRun = checked
                    }
                }
            }
        }
        Pane {
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: null
        }

        StreamPane {
            id: nearPane
            objectName: "nearStreamPane"
            Layout.preferredWidth: grid.width / 2
            Layout.alignment: Qt.AlignTop
            title: "Near Field Image Stream (RTP)"
            pipeName: "NearRes"
            camera: cam1
            autoRunProperty: "externalStreamNearAutoRun"
        }
        StreamPane {
            id: farPane
            objectName: "farStreamPane"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Far Field Image Stream (RTP)"
            pipeName: "FarRes"
            camera: cam2
            autoRunProperty: "externalStreamFarAutoRun"
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        standardButtons: Dialog.Yes | Dialog.Cancel
        header: Pane {
            background: Rectangle { color: Style.primary }
            Label { text: "Reset to Default"; font.bold: true; color: Style.forePrimary }
        }
        Label {
            objectName: "resetQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            text: "Reset the server and image stream addresses, ports and auto-run switches to their defaults?"
        }
        onAccepted: backend.ResetRemoteAccessSettings()
    }

    Platform.FileDialog {
        id: saveSdpDialog
        objectName: "saveSdpDialog"
        property string pipeName: "NearRes"
        fileMode: Platform.FileDialog.SaveFile
        title: "Save sdp file as..."
        defaultSuffix: "sdp"
        onAccepted: backend.SaveExternalStreamSdpFile(saveSdpDialog.pipeName, saveSdpDialog.file)
    }
}

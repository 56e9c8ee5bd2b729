import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The remote access page on the stub server and stream manager: the warning,
// the server pane (fields locked while running, Start with the edited
// values), the stream panes (every keystroke and step reaching the manager,
// nothing written by showing, the pane following started and stopped from
// elsewhere), the SDP dialog's proposals and the reset confirmation.
Item {
    id: root
    width: 860
    height: 900

    Component {
        id: pageComponent
        ProgrammaticAccessOptions { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "ProgrammaticAccessOptions"
        when: windowShown

        property var page: null

        function item(name, within) {
            const found = findChild(within === undefined ? page : within, name);
            verify(found !== null, name);
            return found;
        }
        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }
        function pane(field) { return item(field === 1 ? "nearStreamPane" : "farStreamPane"); }
        function paneItem(field, name) { return item(name, pane(field)); }
        function callsNamed(target, name) {
            return target.calls.filter(function (c) { return c[0] === name; });
        }
        function init() {
            pipes.calls = [];
            server.calls = [];
            backend.calls = [];
            cam1.isStreaming = false;
            cam2.isStreaming = false;
            page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
            waitForRendering(page);
        }

        function test_warningTexts() {
            compare(item("securityWarningTitle").text, "SECURITY WARNING");
            compare(item("securityWarningTitle").color, Style.red);
            compare(item("securityWarningText").text,
                    "The Programmatic Access and Image Stream features do not support TLS/SSL encryption and have no authentication mechanisms. It is strognly recommended to use these features only within internal networks.");
        }

        // Creating the page shows the manager's values and writes none back.
        function test_showingWritesNothing() {
            compare(paneItem(1, "streamIpField").text, "127.0.0.1");
            compare(paneItem(1, "streamPortBox").value, 24576);
            compare(paneItem(2, "streamPortBox").value, 24578);
            compare(paneItem(1, "streamMtuBox").value, 1316);
            compare(paneItem(1, "streamScaleBox").currentText, "No scale");
            compare(pipes.calls.length, 0);
            compare(server.calls.length, 0);
            compare(backend.calls.length, 0);
            // Changes from elsewhere are shown, and not written back either.
            pipes.SetNetworkMtu("FarRes", 1400);
            pipes.SetNetworkPort("NearRes", 30000);
            pipes.SetSourceDownscaleLevel("NearRes", 2);
            pipes.SetNetworkIpAddress("FarRes", "10.0.0.7");
            compare(paneItem(2, "streamMtuBox").value, 1400);
            compare(paneItem(1, "streamMtuBox").value, 1316);
            compare(paneItem(1, "streamPortBox").value, 30000);
            compare(paneItem(1, "streamScaleBox").currentText, "1/4");
            compare(paneItem(2, "streamScaleBox").currentText, "No scale");
            compare(paneItem(2, "streamIpField").text, "10.0.0.7");
            compare(pipes.calls.length, 4);
            pipes.SetNetworkMtu("FarRes", 1316);
            pipes.SetNetworkPort("NearRes", 24576);
            pipes.SetSourceDownscaleLevel("NearRes", 1);
            pipes.SetNetworkIpAddress("FarRes", "127.0.0.1");
        }

        function test_serverPane() {
            const ip = item("serverIpField");
            const port = item("serverPortBox");
            const button = item("serverStartButton");
            compare(ip.text, server.ip);
            compare(port.value, server.port);
            compare(button.text, "Start");
            verify(ip.enabled && port.enabled);
            // Edit both, then Start: the edited values, not the stored ones.
            ip.forceActiveFocus();
            ip.selectAll();
            typeText("127.0.0.2");
            port.contentItem.forceActiveFocus();
            port.contentItem.selectAll();
            typeText("50061");
            keyClick(Qt.Key_Return);
            compare(server.ip, "127.0.0.1");
            compare(server.port, 50051);
            mouseClick(button);
            compare(callsNamed(server, "Start"), [["Start", "127.0.0.2", 50061]]);
            compare(server.ip, "127.0.0.2");
            compare(server.port, 50061);
            compare(button.text, "Stop");
            verify(!ip.enabled && !port.enabled);
            mouseClick(button);
            compare(callsNamed(server, "Stop").length, 1);
            compare(button.text, "Start");
            verify(ip.enabled && port.enabled);
            // Started elsewhere (auto-run): the pane follows.
            server.SetRunningFromElsewhere(true);
            compare(button.text, "Stop");
            verify(!ip.enabled);
            server.SetRunningFromElsewhere(false);
            server.ip = "127.0.0.1";
            server.port = 50051;
            compare(ip.text, "127.0.0.1");
            // The auto-run box writes only on the operator's toggle.
            backend.serverAutoRun = true;
            compare(item("serverAutoRunBox").checked, true);
            mouseClick(item("serverAutoRunBox"));
            compare(backend.serverAutoRun, false);
        }

        // Typed ports outside 1..65535 and mtus outside 512..1500 are refused.
        function test_boxesRefuseOutOfRange_data() {
            return [
                { tag: "port 0", box: "streamPortBox", text: "0", expected: 24576 },
                { tag: "port 70000", box: "streamPortBox", text: "70000", expected: 24576 },
                { tag: "port 1", box: "streamPortBox", text: "1", expected: 1 },
                { tag: "mtu 511", box: "streamMtuBox", text: "511", expected: 1316 },
                { tag: "mtu 1501", box: "streamMtuBox", text: "1501", expected: 1316 },
                { tag: "mtu 512", box: "streamMtuBox", text: "512", expected: 512 },
            ];
        }
        function test_boxesRefuseOutOfRange(data) {
            const box = paneItem(1, data.box);
            box.contentItem.forceActiveFocus();
            box.contentItem.selectAll();
            typeText(data.text);
            keyClick(Qt.Key_Return);
            compare(box.value, data.expected);
            const setter = data.box === "streamPortBox" ? "GetNetworkPort" : "GetNetworkMtu";
            compare(pipes[setter]("NearRes"), data.expected);
            pipes.SetNetworkPort("NearRes", 24576);
            pipes.SetNetworkMtu("NearRes", 1316);
        }

        function test_streamPaneEdits() {
            const ip = paneItem(2, "streamIpField");
            ip.forceActiveFocus();
            ip.selectAll();
            typeText("10.1");
            // One call per keystroke, each with the text so far.
            compare(callsNamed(pipes, "SetNetworkIpAddress"),
                    [["SetNetworkIpAddress", "FarRes", "1"], ["SetNetworkIpAddress", "FarRes", "10"],
                     ["SetNetworkIpAddress", "FarRes", "10."], ["SetNetworkIpAddress", "FarRes", "10.1"]]);
            const mtu = paneItem(2, "streamMtuBox");
            mtu.contentItem.forceActiveFocus();
            keyClick(Qt.Key_Down);
            compare(callsNamed(pipes, "SetNetworkMtu"), [["SetNetworkMtu", "FarRes", 1315]]);
            const scale = paneItem(2, "streamScaleBox");
            compare(scale.count, 5);
            const texts = ["No scale", "1/2", "1/4", "1/8", "1/16"];
            for (let i = 0; i < 5; ++i) {
                compare(scale.textAt(i), texts[i]);
                compare(scale.valueAt(i), Math.pow(2, i));
            }
            scale.activated(3);
            compare(callsNamed(pipes, "SetSourceDownscaleLevel"), [["SetSourceDownscaleLevel", "FarRes", 3]]);
            pipes.SetNetworkIpAddress("FarRes", "127.0.0.1");
            pipes.SetNetworkMtu("FarRes", 1316);
            pipes.SetSourceDownscaleLevel("FarRes", 1);
        }

        function test_streamStartAndStop() {
            const start = paneItem(1, "streamStartButton");
            compare(start.text, "Start");
            verify(!start.enabled);
            verify(!paneItem(2, "streamStartButton").enabled);
            cam1.isStreaming = true;
            verify(start.enabled);
            verify(!paneItem(2, "streamStartButton").enabled);
            const port = paneItem(1, "streamPortBox");
            port.contentItem.forceActiveFocus();
            keyClick(Qt.Key_Up);
            mouseClick(start);
            compare(callsNamed(pipes, "Start"), [["Start", "NearRes", "127.0.0.1", 24577]]);
            compare(start.text, "Stop");
            for (const name of ["streamIpField", "streamPortBox", "streamMtuBox", "streamScaleBox"]) {
                verify(!paneItem(1, name).enabled, name);
                verify(paneItem(2, name).enabled, name);
            }
            mouseClick(start);
            compare(callsNamed(pipes, "Stop"), [["Stop", "NearRes"]]);
            compare(start.text, "Start");
            verify(paneItem(1, "streamIpField").enabled);
            // Started elsewhere (the remote API or auto-run): the far pane follows.
            pipes.StartPipe("FarRes");
            compare(paneItem(2, "streamStartButton").text, "Stop");
            verify(!paneItem(2, "streamMtuBox").enabled);
            compare(start.text, "Start");
            pipes.Stop("FarRes");
            compare(paneItem(2, "streamStartButton").text, "Start");
            verify(paneItem(2, "streamMtuBox").enabled);
            pipes.SetNetworkPort("NearRes", 24576);
        }

        function test_autoRunBoxes() {
            backend.externalStreamFarAutoRun = true;
            compare(paneItem(2, "streamAutoRunBox").checked, true);
            compare(paneItem(1, "streamAutoRunBox").checked, false);
            mouseClick(paneItem(1, "streamAutoRunBox"));
            compare(backend.externalStreamNearAutoRun, true);
            mouseClick(paneItem(2, "streamAutoRunBox"));
            compare(backend.externalStreamFarAutoRun, false);
            backend.externalStreamNearAutoRun = false;
        }

        function test_sdpDialog() {
            const dialog = item("saveSdpDialog");
            compare(dialog.title, "Save sdp file as...");
            compare(dialog.defaultSuffix, "sdp");
            compare(dialog.pipeName, "NearRes");
            verify(!page.openSdpDialog("Other"));
            verify(!dialog.visible);
            mouseClick(paneItem(2, "saveSdpButton"));
            compare(dialog.pipeName, "FarRes");
            // The proposal, which the dialog may show with its default suffix.
            verify(String(dialog.currentFile).indexOf("file:///far_stream") === 0, dialog.currentFile);
            dialog.close();
            verify(page.openSdpDialog("NearRes"));
            verify(String(dialog.currentFile).indexOf("file:///near_stream") === 0, dialog.currentFile);
            dialog.accept();
            const saves = callsNamed(backend, "SaveExternalStreamSdpFile");
            compare(saves.length, 1);
            compare(saves[0][1], "NearRes");
            compare(String(saves[0][2]), String(dialog.file));
        }

        function test_resetOnlyAfterYes() {
            const dialog = item("resetDialog");
            mouseClick(item("resetButton"));
            tryVerify(function () { return dialog.opened; });
            dialog.reject();
            compare(callsNamed(backend, "ResetRemoteAccessSettings").length, 0);
            mouseClick(item("resetButton"));
            tryVerify(function () { return dialog.opened; });
            dialog.accept();
            compare(callsNamed(backend, "ResetRemoteAccessSettings").length, 1);
        }
    }
}

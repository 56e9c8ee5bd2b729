import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/"

// The header's enablement and the footer's captions on recording stubs, for
// the states the bench reaches only for a moment (a limit while aligning, a
// busy message over zero-pointing, one camera streaming), and the calls the
// header's controls make.
TestCase {
    id: testCase
    name: "MainHeaderFooter"
    when: windowShown
    width: 1400
    height: 200

    QtObject {
        id: appStub
        property bool mirrorMountLimit: false
        property string statusMessage: ""
    }
    // The header and footer in a window of their own (the test case itself
    // is not shown).
    Window {
        id: stage
        width: 1400
        height: 200
        visible: true
        MainHeader { id: header; appWindow: appStub; width: 1400 }
        MainFooter { id: footer; appWindow: appStub; width: 1400; y: 120 }
    }

    readonly property var base: ({
        backend: { isAutoAligning: false, isOptimizingCameraBrightness: false, isHistoryViewMode: false,
                   mountIsZeroPointing: false, autoAlignPolicy: 1, realMetric: false, modelTimeRangeIndex: 0 },
        cam1: { connected: true, isStreaming: true },
        cam2: { connected: true, isStreaming: true },
        mount: { connected: true, nxLimit: false, nyLimit: false, fxLimit: false, fyLimit: false },
        app: { mirrorMountLimit: false, statusMessage: "" },
        server: false
    })

    function targets() { return { backend: backend, cam1: cam1, cam2: cam2, mount: mount, app: appStub }; }
    // The stubs are shared with the other test files: they get their values
    // back at the end.
    property var saved: ({})
    function initTestCase() {
        const t = targets(), out = {};
        for (const group in t) {
            out[group] = {};
            for (const key in base[group])
                out[group][key] = t[group][key];
        }
        out.mount.nySign = mount.nySign;
        out.mount.fxSign = mount.fxSign;
        saved = out;
    }
    function cleanupTestCase() {
        const t = targets();
        for (const group in saved)
            for (const key in saved[group])
                t[group][key] = saved[group][key];
        mount.nyCumulativeSteps = 0;
        mount.fxCumulativeSteps = 0;
        server.SetRunningFromElsewhere(false);
    }

    function apply(state) {
        backend.calls = [];
        const targets = testCase.targets();
        for (const group in targets) {
            const values = Object.assign({}, base[group], state[group] || {});
            for (const key in values)
                targets[group][key] = values[key];
        }
        server.SetRunningFromElsewhere(state.server === true);
    }

    // Each shown control's text, in parentheses when disabled; the combo
    // boxes as "preset" and "range".
    function headerText() {
        const shown = [];
        for (const name of ["unloadProfilesLogButton", "streamButton", "targetButton", "alignButton",
                            "presetCombo", "timeRangeCombo", "resetButton", "unitButton"]) {
            const item = findChild(header, name);
            verify(item !== null, name);
            if (!item.visible)
                continue;
            let text = name === "presetCombo" ? "preset" : name === "timeRangeCombo" ? "range" : item.text;
            shown.push(item.enabled ? text : "(" + text + ")");
        }
        return shown.join(" | ");
    }
    // The shown, non-empty label texts in order, the step readouts left out.
    function labels(item, out) {
        if (!item.visible || item.objectName.endsWith("Readout"))
            return out;
        if (item.text !== undefined && typeof item.text === "string" && item.text !== ""
                && item.children.length === 0)
            out.push(item.text);
        for (let i = 0; i < item.children.length; ++i)
            labels(item.children[i], out);
        return out;
    }
    function footerText() { return labels(footer, []).join(" "); }

    function test_states_data() {
        const tail = " | range | RESET | 𝑝𝑥𝑙";
        return [
            { tag: "both streaming", state: {}, header: "OFF STREAM | TARGET | START | preset" + tail, footer: "" },
            { tag: "only the near camera streams", state: { cam2: { isStreaming: false } },
              header: "OFF STREAM | (TARGET) | (START) | preset" + tail, footer: "" },
            { tag: "the far camera lost while the near one streams",
              state: { cam2: { connected: false, isStreaming: false } },
              header: "(OFF STREAM) | (TARGET) | (START) | preset" + tail, footer: "LOST CONNECTION: FF-CAMERA" },
            { tag: "aligning, a limit arrives: STOP stays",
              state: { backend: { isAutoAligning: true }, mount: { nyLimit: true }, app: { mirrorMountLimit: true } },
              header: "(OFF STREAM) | (TARGET) | STOP | (preset)" + tail, footer: "NF | FF MOUNT LIMIT: NF-⬍" },
            { tag: "recording only, all four limits",
              state: { backend: { isAutoAligning: true, autoAlignPolicy: 0 },
                       mount: { nxLimit: true, nyLimit: true, fxLimit: true, fyLimit: true },
                       app: { mirrorMountLimit: true } },
              header: "(OFF STREAM) | (TARGET) | STOP | (preset)" + tail,
              footer: "MOUNT LIMIT: NF-⬍ NF-⬌ FF-⬍ FF-⬌" },
            { tag: "optimising while aligning: STOP disabled too",
              state: { backend: { isAutoAligning: true, isOptimizingCameraBrightness: true } },
              header: "(OFF STREAM) | (TARGET) | (STOP) | (preset)" + tail, footer: "NF | FF AUTO ALIGNING" },
            { tag: "zero-pointing under a busy message",
              state: { backend: { mountIsZeroPointing: true }, app: { statusMessage: "Load settings..." } },
              header: "OFF STREAM | (TARGET) | (START) | preset" + tail, footer: "Load settings..." },
            { tag: "the history view hides the lost devices and zero-pointing",
              state: { backend: { isHistoryViewMode: true, mountIsZeroPointing: true },
                       cam1: { connected: false, isStreaming: false }, cam2: { connected: false, isStreaming: false },
                       mount: { connected: false } },
              header: "Unload Profiles Log | preset | (range) | 𝑝𝑥𝑙", footer: "VIEWING PROFILES LOG" },
            { tag: "recording only without the mount",
              state: { backend: { autoAlignPolicy: 0 }, mount: { connected: false } },
              header: "OFF STREAM | TARGET | START | preset" + tail, footer: "LOST CONNECTION: MOUNT" },
            { tag: "remote access with micrometres",
              state: { backend: { realMetric: true }, server: true },
              header: "OFF STREAM | TARGET | START | preset | range | RESET | 𝜇𝑚", footer: "REMOTE ACCESS ACTIVATED" },
        ];
    }
    function test_states(data) {
        apply(data.state);
        compare(headerText(), data.header);
        compare(footerText(), data.footer);
    }

    function callsSince(count) { return backend.calls.slice(count).map(function (c) { return c[0]; }); }

    function test_clicks_data() {
        return [
            { tag: "ON STREAM", state: { cam1: { isStreaming: false }, cam2: { isStreaming: false } },
              button: "streamButton", calls: ["StartCameraStreaming"] },
            { tag: "OFF STREAM", state: {}, button: "streamButton", calls: ["StopCameraStreaming"] },
            { tag: "START", state: {}, button: "alignButton", calls: ["StartAutoAligning"] },
            { tag: "STOP", state: { backend: { isAutoAligning: true } }, button: "alignButton",
              calls: ["StopAutoAligning"] },
            { tag: "RESET", state: {}, button: "resetButton", calls: ["ResetAllModelData"] },
            { tag: "Unload Profiles Log", state: { backend: { isHistoryViewMode: true } },
              button: "unloadProfilesLogButton", calls: ["SwitchAppToBeamProfiler"] },
            { tag: "disabled TARGET", state: { cam2: { isStreaming: false } }, button: "targetButton", calls: [] },
        ];
    }
    function test_clicks(data) {
        apply(data.state);
        waitForRendering(header);
        const before = backend.calls.length;
        mouseClick(findChild(header, data.button));
        compare(callsSince(before), data.calls);
        const last = backend.calls[backend.calls.length - 1];
        if (data.tag === "START")
            verify(/^\d{12}$/.test(last[1]), "the run is named by the local time yyMMddhhmmss: " + last[1]);
        if (data.tag === "Unload Profiles Log")
            compare(last.slice(1), [true, false]);
    }

    function test_unitButtonToggles() {
        apply({});
        const unit = findChild(header, "unitButton");
        mouseClick(unit);
        compare(backend.realMetric, true);
        compare(unit.text, "𝜇𝑚");
        mouseClick(unit);
        compare(backend.realMetric, false);
        compare(unit.text, "𝑝𝑥𝑙");
    }

    function test_stepReadoutsFollowTheSignals() {
        apply({ backend: { isAutoAligning: true } });
        mount.nySign = false;
        mount.nyCumulativeSteps = -12;
        compare(findChild(footer, "nearVerticalReadout").text, "↑12");
        mount.fxSign = true;
        mount.fxCumulativeSteps = 5;
        compare(findChild(footer, "farHorizontalReadout").text, "→5");
        mount.fxCumulativeSteps = 0;
        compare(findChild(footer, "farHorizontalReadout").text, "");
    }
}

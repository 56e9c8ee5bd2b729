// Node access of LucidCamera through the camera layer on the simulated bench:
// every setter and getter with its clamps and read-back rules, as a table;
// then the error paths (missing node, lost device, not connected).
#include <gtest/gtest.h>

#include <QVariant>
#include <cmath>
#include <functional>

#include "bench_rig.h"
#include "log_capture.h"
#include "signal_recorder.h"

namespace camera_test {
namespace {
using zandel_sdk::LucidCamera;

// Bench sensor 256 x 192, minimum size 64, step 8, 24 Hz at full height.
constexpr double kMaxRate = 24.0;
// Part of each frame period that cannot be used for exposure. The longest exposure is the period
// less this margin: 1000000 / 24 - 50, about 41616.67 us, at 24 Hz, and 200000 - 50 = 199950 us at
// 5 Hz.
constexpr double kReadoutMarginUs = 50.0;
double ExposureMaxAt(double rate) { return 1.0e6 / rate - kReadoutMarginUs; }
// Writes a number with up to ten significant digits, as the recorded signal texts have it: 20
// stays "20" and the exposure limit at 24 Hz becomes "41616.66667". A different precision would
// break the comparisons of whole strings.
QString N(double v) { return QString::number(v, 'g', 10); }

// State handed to the three steps of a case. The members are destroyed in reverse order, so the
// recorder goes before the camera it listens to and before the rig. Nodes() needs a connected
// camera.
struct Fixture {
  BenchRig rig;
  std::shared_ptr<LucidCamera> cam;
  LogCapture log;
  // Null until the arrange step is over, so an arrange function must not use it.
  std::unique_ptr<SignalRecorder> rec;
  zandel_sdk::CameraLayerNodeMap &Nodes() { return rig.Nodes(cam); }
};

// One row of the table. The steps run in the order arrange, act, check on a newly connected
// camera, and every row has a rig of its own, so no row depends on another.
struct NodeCase {
  const char *name;
  std::function<void(Fixture &)> arrange;  // before recording starts
  std::function<void(Fixture &)> act;
  std::function<void(Fixture &)> check;
};

// Fills a step that has nothing to do. An empty std::function would throw when called, so the rows
// name this one instead.
void Nothing(Fixture &) {}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores. Most checks read the nodes through the layer, which shows what the device holds
// even where a getter of the camera would report something else.
const NodeCase kCases[] = {
    {"ConfigureWritesStartSettings", Nothing, Nothing,
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("ExposureAuto"), "Off");
       EXPECT_EQ(f.Nodes().GetString("GainAuto"), "Off");
       EXPECT_EQ(f.Nodes().GetString("PixelFormat"), "Mono8");
       EXPECT_EQ(f.Nodes().GetString("AcquisitionMode"), "Continuous");
       EXPECT_FALSE(f.Nodes().GetBool("PtpEnable"));
       // The stream settings live in a node map apart from the device's, so Nodes() does not reach
       // them.
       auto &s = f.cam->GetDevice()->StreamNodeMap();
       EXPECT_TRUE(s.GetBool("StreamAutoNegotiatePacketSize"));
       EXPECT_TRUE(s.GetBool("StreamPacketResendEnable"));
       EXPECT_EQ(s.GetString("StreamBufferHandlingMode"), "NewestOnly");
       EXPECT_TRUE(f.cam->connected());
     }},
    {"ExposureAboveMaxWritesMax", Nothing, [](Fixture &f) { f.cam->SetExposure(1e9); },
     [](Fixture &f) {
       EXPECT_NEAR(f.Nodes().GetFloat("ExposureTime"), ExposureMaxAt(kMaxRate), 1e-6);
       // The signal carries the value after clamping, not the 1e9 that was asked for. The single
       // entry also shows that writing an exposure does not announce a range.
       EXPECT_EQ(f.rec->Events(), QStringList{"exposureChanged(" + N(ExposureMaxAt(kMaxRate)) + ")"});
     }},
    {"ExposureBelowMinWritesMin", Nothing, [](Fixture &f) { f.cam->SetExposure(-5); },
     [](Fixture &f) {
       // The bench's shortest exposure. A negative request is raised to it and not rejected.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("ExposureTime"), 20.0);
       EXPECT_EQ(f.rec->Events(), QStringList{"exposureChanged(20)"});
     }},
    {"ExposureInRangeTurnsAutoOff", [](Fixture &f) { f.Nodes().SetString("ExposureAuto", "Continuous"); },
     [](Fixture &f) { f.cam->SetExposure(3000); },
     [](Fixture &f) {
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("ExposureTime"), 3000.0);
       // The arrange step switched auto exposure on at the node. Setting a value by hand has to
       // switch it off, or the device would go on choosing the exposure itself.
       EXPECT_EQ(f.Nodes().GetString("ExposureAuto"), "Off");
       EXPECT_DOUBLE_EQ(f.cam->GetExposure(), 3000.0);
     }},
    {"GainAboveMaxWritesMax", Nothing, [](Fixture &f) { f.cam->SetGain(100); },
     [](Fixture &f) {
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("Gain"), 48.0);
       // Gain follows the same rule as exposure: 100 is cut to the maximum of 48, and the signal
       // gives the cut value.
       EXPECT_EQ(f.rec->Events(), QStringList{"gainChanged(48)"});
     }},
    {"GainBelowMinWritesMin", [](Fixture &f) { f.Nodes().SetFloat("Gain", 6.0); },
     [](Fixture &f) { f.cam->SetGain(-1); },
     [](Fixture &f) { EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("Gain"), 0.0); }},
    {"GainInRangeTurnsAutoOff", [](Fixture &f) { f.Nodes().SetString("GainAuto", "Continuous"); },
     [](Fixture &f) { f.cam->SetGain(12.5); },
     [](Fixture &f) {
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("Gain"), 12.5);
       // As with exposure, a gain set by hand ends the automatic mode that the arrange step had
       // switched on at the node.
       EXPECT_EQ(f.Nodes().GetString("GainAuto"), "Off");
       EXPECT_DOUBLE_EQ(f.cam->GetGain(), 12.5);
     }},
    {"NotANumberReachesNeitherTheCameraNorTheSignal",
     [](Fixture &f) {
       // Set through the nodes to known values with both automatic modes on. A setter that wrote
       // anything, even just the switch to Off, would therefore show up in the check.
       f.Nodes().SetFloat("ExposureTime", 3000.0);
       f.Nodes().SetFloat("Gain", 6.0);
       f.Nodes().SetString("ExposureAuto", "Continuous");
       f.Nodes().SetString("GainAuto", "Continuous");
     },
     [](Fixture &f) {
       // Every ordered comparison with NaN is false, so it would pass a clamp made of "below
       // minimum" and "above maximum" tests. The setters must catch it before any write. The gain
       // gets a NaN of the other sign.
       f.cam->SetExposure(std::nan(""));
       f.cam->SetGain(-std::nan(""));
     },
     [](Fixture &f) {
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("ExposureTime"), 3000.0);
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("Gain"), 6.0);
       // Nothing written at all: the auto modes are as they were.
       EXPECT_EQ(f.Nodes().GetString("ExposureAuto"), "Continuous");
       EXPECT_EQ(f.Nodes().GetString("GainAuto"), "Continuous");
       EXPECT_TRUE(f.rec->Events().isEmpty()) << f.rec->Events().join(", ").toStdString();
       // One warning for each setter: the call is ignored but not silently.
       EXPECT_EQ(
           f.log.Count("WARNING", "LucidCamera::SetExposure error: the value is not a number; ignored."), 1);
       EXPECT_EQ(f.log.Count("WARNING", "LucidCamera::SetGain error: the value is not a number; ignored."),
                 1);
     }},
    {"FrameRateEnablesRateControlAndMovesExposureMax",
     [](Fixture &f) { EXPECT_FALSE(f.Nodes().GetBool("AcquisitionFrameRateEnable")); },
     [](Fixture &f) { f.cam->SetFrameRate(5.0); },
     [](Fixture &f) {
       // The arrange step confirmed that rate control was off, so it is SetFrameRate that switched
       // it on. Without it the rate node would not govern the acquisition.
       EXPECT_TRUE(f.Nodes().GetBool("AcquisitionFrameRateEnable"));
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), 5.0);
       // A slower rate leaves more time for each frame, so the exposure limit grows from about
       // 41616.67 to 199950 us. The new range is announced after the rate it depends on.
       EXPECT_EQ(f.rec->Events(),
                 (QStringList{"fpsChanged(5)", "exposureRangeChanged(20," + N(ExposureMaxAt(5.0)) + ")"}));
       EXPECT_DOUBLE_EQ(f.cam->GetMaxExposure(), ExposureMaxAt(5.0));
     }},
    {"FrameRateJustAboveMinWritesMin", [](Fixture &f) { f.cam->SetFrameRate(10.0); },
     [](Fixture &f) { f.cam->SetFrameRate(1.05); },
     [](Fixture &f) {
       // The request of 1.05 lies just above the minimum of 1 and is written as the minimum.
       // Starting from 10 makes sure that the 1 comes from this call.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), 1.0);
       // value(0) gives an empty string when nothing was recorded, so a missing signal fails the
       // comparison instead of reading past the end of the list.
       EXPECT_EQ(f.rec->Events().value(0), "fpsChanged(1)");
     }},
    {"FrameRateWithinMarginOfCurrentWritesNothingButAnnounces", [](Fixture &f) { f.cam->SetFrameRate(10.0); },
     [](Fixture &f) { f.cam->SetFrameRate(10.05); },
     [](Fixture &f) {
       // The request differs from the current rate by 0.05, too little to be written. The device
       // stays at 10 while the signal still carries the requested 10.05, so the signal is no proof
       // of a write here.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), 10.0);
       EXPECT_EQ(f.rec->Events().value(0), "fpsChanged(10.05)");
     }},
    {"FrameRateAboveMaxWritesMax", Nothing, [](Fixture &f) { f.cam->SetFrameRate(1000.0); },
     [](Fixture &f) {
       // The request is cut to the rate limit of the full height, which is 24, and the signal
       // reports 24 and not 1000.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), kMaxRate);
       EXPECT_EQ(f.rec->Events().value(0), "fpsChanged(24)");
     }},
    {"FrameRateMaxFollowsHeight", [](Fixture &f) { f.cam->SetHeight(96); },
     [](Fixture &f) { f.cam->SetFrameRate(1000.0); },
     [](Fixture &f) { EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), kMaxRate * 192 / 96); }},
    {"FrameRateInPtpSyncWithTriggerIsRefused",
     [](Fixture &f) {
       f.cam->SetPtpEnable(true);
       f.cam->SetTriggerMode(true);
       // Written last and straight to the node. With PTP on, SetTriggerMode sets the start mode
       // itself, so an earlier PTPSync would not survive turning the trigger on.
       f.Nodes().SetString("AcquisitionStartMode", "PTPSync");
     },
     [](Fixture &f) { f.cam->SetFrameRate(5.0); },
     [](Fixture &f) {
       EXPECT_TRUE(f.rec->Events().isEmpty());
       // This is the rate that enabling PTP had set, so the refused call did not write its 5.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), kMaxRate);
       EXPECT_EQ(f.log.Count("WARNING", "SetFrameRate warning: When trigger mode, ptp fps is not writable."),
                 1);
     }},
    {"FrameRateInPtpSyncSetsSyncRateBelow",
     [](Fixture &f) {
       f.cam->SetPtpEnable(true);
       // Start mode 2 stands for "PTPSync", and the trigger is off in this case, so the rate may
       // be changed.
       f.cam->SetAcquisitionStartMode(2);
     },
     [](Fixture &f) { f.cam->SetFrameRate(8.0); },
     [](Fixture &f) {
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), 8.0);
       // The sync rate is held 0.02 below the acquisition rate: 8 - 0.02 = 7.98. The comparison
       // allows for rounding in that subtraction.
       EXPECT_NEAR(f.Nodes().GetFloat("PTPSyncFrameRate"), 7.98, 1e-9);
     }},
    {"WidthBelowMinWritesMin", Nothing, [](Fixture &f) { f.cam->SetWidth(10); },
     [](Fixture &f) {
       // The request of 10 is raised to the sensor's minimum width of 64, and the signal below
       // reports the width in effect.
       EXPECT_EQ(f.Nodes().GetInteger("Width"), 64);
       EXPECT_EQ(f.rec->Events(), QStringList{"roiWidthChanged(64)"});
     }},
    {"WidthAboveMaxWritesMax", [](Fixture &f) { f.cam->SetWidth(128); },
     [](Fixture &f) { f.cam->SetWidth(100000); },
     [](Fixture &f) {
       // The arrange step narrowed the image to 128 first. At the full width of 256 the check
       // would pass even if nothing had been written.
       EXPECT_EQ(f.Nodes().GetInteger("Width"), 256);
       EXPECT_EQ(f.cam->GetWidth(), 256);
     }},
    {"HeightClampsBothWays", Nothing,
     [](Fixture &f) {
       // One call beyond each end: 1 is raised to 64 and 5000 is cut to 192. Both are announced in
       // turn, so the two signals show both clamps even though the node holds only the last one.
       f.cam->SetHeight(1);
       f.cam->SetHeight(5000);
     },
     [](Fixture &f) {
       EXPECT_EQ(f.rec->Events(), (QStringList{"roiHeightChanged(64)", "roiHeightChanged(192)"}));
       EXPECT_EQ(f.Nodes().GetInteger("Height"), 192);
       EXPECT_EQ(f.cam->GetMinHeight(), 64);
       EXPECT_EQ(f.cam->GetMaxHeight(), 192);
     }},
    {"NegativeOffsetWritesZero",
     [](Fixture &f) {
       // Narrowing comes first, because at full width there is no room to move the image. At 128
       // the offset may go up to 256 - 128 = 128, so 64 is a valid start.
       f.cam->SetWidth(128);
       f.Nodes().SetInteger("OffsetX", 64);
     },
     [](Fixture &f) { f.cam->SetOffsetX(-3); },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetInteger("OffsetX"), 0);
       // Unlike the width and height, an offset has no announcement among the recorded signals.
       EXPECT_TRUE(f.rec->Events().isEmpty());
     }},
    {"OffsetAboveMaxWritesMax",
     [](Fixture &f) {
       // Width and height leave the same room on purpose: 256 - 128 and 192 - 64 both give 128.
       // The limit of an offset is what the current image size leaves free, not a fixed number.
       f.cam->SetWidth(128);
       f.cam->SetHeight(64);
     },
     [](Fixture &f) {
       f.cam->SetOffsetX(1000);
       f.cam->SetOffsetY(1000);
     },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetInteger("OffsetX"), 128);
       EXPECT_EQ(f.Nodes().GetInteger("OffsetY"), 128);
       EXPECT_EQ(f.cam->GetOffsetX(), 128);
       EXPECT_EQ(f.cam->GetMaxOffsetX(), 128);
     }},
    {"TriggerModeOnTwiceLeavesDeviceAlone",
     [](Fixture &f) {
       EXPECT_TRUE(f.cam->SetTriggerMode(true));
       // Switched off at the node without the camera's knowledge. If the second
       // SetTriggerMode(true) wrote anything or decided by reading the node, it would turn back to
       // On. It must go by what the camera remembers and still return true.
       f.Nodes().SetString("TriggerMode", "Off");
     },
     [](Fixture &f) { EXPECT_TRUE(f.cam->SetTriggerMode(true)); },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("TriggerMode"), "Off");
       EXPECT_TRUE(f.rec->Events().isEmpty());
     }},
    {"TriggerModeOffWhenOffReturnsFalse", Nothing,
     [](Fixture &f) { EXPECT_FALSE(f.cam->SetTriggerMode(false)); },
     [](Fixture &f) { EXPECT_TRUE(f.rec->Events().isEmpty()); }},
    {"TriggerModeWithPtpSwitchesStartMode",
     [](Fixture &f) {
       // PTP and start mode 2 are needed beforehand, since the case is about how the trigger moves
       // the start mode while PTP is on.
       f.cam->SetPtpEnable(true);
       f.cam->SetAcquisitionStartMode(2);
     },
     [](Fixture &f) {
       EXPECT_TRUE(f.cam->SetTriggerMode(true));
       EXPECT_EQ(f.Nodes().GetString("TriggerMode"), "On");
       // Turning the trigger on leaves the synchronised start mode, and turning it off again
       // restores PTPSync. This half is checked here because the check step sees only the final
       // state.
       EXPECT_EQ(f.Nodes().GetString("AcquisitionStartMode"), "Normal");
       EXPECT_TRUE(f.cam->SetTriggerMode(false));
     },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("TriggerMode"), "Off");
       EXPECT_EQ(f.Nodes().GetString("AcquisitionStartMode"), "PTPSync");
       // The switch of the start mode is not announced; only the two trigger changes are.
       EXPECT_EQ(f.rec->Events(), (QStringList{"triggerModeChanged(1)", "triggerModeChanged(0)"}));
     }},
    {"TriggerSourceWritten", Nothing,
     [](Fixture &f) { f.cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_LINE2); },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("TriggerSource"), "Line2");
       EXPECT_EQ(f.cam->GetTriggerSource(), LucidCamera::TRIGGERSOURCE_LINE2);
       // The signal carries the camera's own number for the source, 3 for Line2, and not the name
       // that is written to the node. Receivers rely on these numbers.
       EXPECT_EQ(f.rec->Events(), QStringList{"triggerSourceChanged(3)"});
     }},
    {"TriggerSourceUnchangedDoesNothing", Nothing,
     [](Fixture &f) { f.cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_LINE0); },
     [](Fixture &f) { EXPECT_TRUE(f.rec->Events().isEmpty()); }},
    {"TriggerSourceRefusedSilentlyWithPtp", [](Fixture &f) { f.cam->SetPtpEnable(true); },
     [](Fixture &f) { f.cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_SOFTWARE); },
     [](Fixture &f) {
       // With PTP on, the source stays as it was, and neither a signal nor an error tells the
       // caller so. The next case shows that the activation can still be changed with PTP on.
       EXPECT_EQ(f.Nodes().GetString("TriggerSource"), "Line0");
       EXPECT_TRUE(f.rec->Events().isEmpty());
       // Every text contains the empty string, so this counts all messages of level ERROR.
       EXPECT_EQ(f.log.CountContaining("ERROR", ""), 0);
     }},
    {"TriggerActivationWrittenWithPtp", [](Fixture &f) { f.cam->SetPtpEnable(true); },
     [](Fixture &f) { f.cam->SetTriggerActivation(LucidCamera::TRIGGERACTIVATION_ANYEDGE); },
     [](Fixture &f) {
       // PTP alone does not lock the activation; it takes the PTPSync start mode as well, as a
       // later case shows.
       EXPECT_EQ(f.Nodes().GetString("TriggerActivation"), "AnyEdge");
       EXPECT_EQ(f.rec->Events(), QStringList{"triggerActivationChanged(2)"});
     }},
    {"TriggerSourceOutsideTableIsRefusedByDevice", Nothing, [](Fixture &f) { f.cam->SetTriggerSource(7); },
     [](Fixture &f) {
       // No entry of the table has the number 7, so the device refuses the write and keeps Line0.
       // The signal is sent all the same with the requested 7, so a receiver cannot take it as
       // proof that the source changed.
       EXPECT_EQ(f.Nodes().GetString("TriggerSource"), "Line0");
       EXPECT_EQ(f.log.CountContaining("ERROR", "Camera SetNodeValue 'TriggerSource' failed"), 1);
       EXPECT_EQ(f.rec->Events(), QStringList{"triggerSourceChanged(7)"});
     }},
    {"TriggerReadsZeroAndIsLockedInPtpSync",
     [](Fixture &f) {
       // The activation must be set before PTPSync, which locks it. FallingEdge then serves as a
       // mark that the locked setter below did not overwrite it.
       f.cam->SetTriggerActivation(LucidCamera::TRIGGERACTIVATION_FALLINGEDGE);
       f.cam->SetPtpEnable(true);
       f.cam->SetAcquisitionStartMode(2);
     },
     [](Fixture &f) {
       f.cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_LINE3);
       f.cam->SetTriggerActivation(LucidCamera::TRIGGERACTIVATION_LEVELLOW);
     },
     [](Fixture &f) {
       // In PTPSync both getters answer 0 whatever the nodes hold. The nodes are read below to
       // show that Line0 and FallingEdge are still in place, so 0 is not the device's setting.
       EXPECT_EQ(f.cam->GetTriggerSource(), 0);
       EXPECT_EQ(f.cam->GetTriggerActivation(), 0);
       EXPECT_EQ(f.Nodes().GetString("TriggerSource"), "Line0");
       EXPECT_EQ(f.Nodes().GetString("TriggerActivation"), "FallingEdge");
       EXPECT_TRUE(f.rec->Events().isEmpty());
     }},
    {"StartModeUndefinedRefused", Nothing, [](Fixture &f) { f.cam->SetAcquisitionStartMode(5); },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("AcquisitionStartMode"), "Normal");
       // Count needs the exact text, including the two spaces before the number. The refusal
       // happens in the camera, and the node keeps Normal.
       EXPECT_EQ(f.log.Count("ERROR", "Acquisition Start Mode  5 is not defined."), 1);
     }},
    {"StartModeMapsBothWays", Nothing, [](Fixture &f) { f.cam->SetAcquisitionStartMode(1); },
     [](Fixture &f) {
       // The number 1 is written as "LowLatency" and read back as 1, so the setter and the getter
       // have to agree on the same mapping.
       EXPECT_EQ(f.Nodes().GetString("AcquisitionStartMode"), "LowLatency");
       EXPECT_EQ(f.cam->GetAcquisitionStartMode(), 1);
     }},
    {"PtpEnableRunsFreeAtMaxRate", [](Fixture &f) { f.cam->SetFrameRate(5.0); },
     [](Fixture &f) { f.cam->SetPtpEnable(true); },
     [](Fixture &f) {
       EXPECT_TRUE(f.Nodes().GetBool("PtpEnable"));
       EXPECT_TRUE(f.Nodes().GetBool("AcquisitionFrameRateEnable"));
       // The rate was 5 before. Enabling PTP switches rate control on and raises the rate to the
       // maximum of 24, so a rate chosen earlier is lost. No signal tells receivers about it.
       EXPECT_DOUBLE_EQ(f.Nodes().GetFloat("AcquisitionFrameRate"), kMaxRate);
       EXPECT_TRUE(f.cam->GetPtpEnable());
       EXPECT_TRUE(f.rec->Events().isEmpty());
     }},
    {"PtpStatusRunsThroughItsSequence", Nothing,
     [](Fixture &f) {
       EXPECT_EQ(f.cam->GetPtpStatus(), "Disabled");
       f.cam->SetPtpEnable(true);
     },
     [](Fixture &f) {
       // Steps in milliseconds of simulated time, each counted from the one before: the states are
       // read 500, 2000, 3000 and 4000 ms after PTP was enabled.
       const std::pair<int64_t, const char *> steps[] = {
           {500, "Initializing"}, {1500, "Listening"}, {1000, "Uncalibrated"}, {1000, "Master"}};
       for (const auto &s : steps) {
         // The clock advances in nanoseconds, so 500 ms becomes 500 * 1000000. No real time
         // passes, which keeps the sequence exact.
         f.rig.clock->Advance(s.first * 1000000);
         EXPECT_EQ(f.cam->GetPtpStatus(), s.second);
       }
     }},
    {"FrameRateRangeWithPtpAndTriggerWarns",
     [](Fixture &f) {
       f.cam->SetPtpEnable(true);
       f.cam->SetTriggerMode(true);
     },
     [](Fixture &f) {
       // The limits are still returned, 1 and 24, although each call warns that the rate is not
       // readable in this state. A caller has to expect a usable value together with a warning.
       EXPECT_DOUBLE_EQ(f.cam->GetMinFrameRate(), 1.0);
       EXPECT_DOUBLE_EQ(f.cam->GetMaxFrameRate(), kMaxRate);
     },
     [](Fixture &f) {
       EXPECT_EQ(f.log.Count("WARNING",
                             "Camera GetMinFrameRate warning: When trigger mode, ptp fps is not readable."),
                 1);
       EXPECT_EQ(f.log.Count("WARNING",
                             "Camera GetMaxFrameRate warning: When trigger mode, ptp fps is not readable."),
                 1);
     }},
    {"PacketSizeAndDelays", Nothing,
     [](Fixture &f) {
       // Three different values, so that a setter or getter tied to a neighbour's node would show
       // up in the check.
       f.cam->SetStreamChannelPacketSize(9000);
       f.cam->SetStreamChannelPacketDelay(13200);
       f.cam->SetStreamChannelFrameTransmissionDelay(500);
     },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetInteger("GevSCPSPacketSize"), 9000);
       EXPECT_EQ(f.Nodes().GetInteger("GevSCPD"), 13200);
       EXPECT_EQ(f.Nodes().GetInteger("GevSCFTD"), 500);
       EXPECT_EQ(f.cam->GetStreamChannelPacketSize(), 9000);
       EXPECT_EQ(f.cam->GetStreamChannelPacketDelay(), 13200);
       EXPECT_EQ(f.cam->GetStreamChannelFrameTransmissionDelay(), 500);
     }},
    {"PixelFormatReadBack", Nothing,
     [](Fixture &f) {
       f.cam->SetPixelFormat(LucidCamera::PIXELFORMAT_MONO12);
       EXPECT_EQ(f.cam->pixelFormat(), 1);
       // The number 7 names no pixel format. It has to leave the Mono12 chosen just before in
       // place, both in the node and in the number read back.
       f.cam->SetPixelFormat(7);
     },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("PixelFormat"), "Mono12");
       EXPECT_EQ(f.cam->GetPixelFormat(), 1);
     }},
    {"UserNameWrittenAndAnnounced", Nothing, [](Fixture &f) { f.cam->SetUserName("NF-7"); },
     [](Fixture &f) {
       EXPECT_EQ(f.Nodes().GetString("DeviceUserID"), "NF-7");
       EXPECT_EQ(f.cam->GetUserName(), "NF-7");
       EXPECT_EQ(f.rec->Events(), QStringList{"userNameChanged(NF-7)"});
       // The quotes and the double space are part of the text: QDebug puts a QString in quotes and
       // separates its items with a space.
       EXPECT_EQ(f.log.Count("DEBUG", "SetUserName  \"NF-7\" called"), 1);
     }},
    {"IdentityGetters", Nothing, Nothing,
     [](Fixture &f) {
       EXPECT_EQ(f.cam->GetSerialNumber(), "BN0001");
       EXPECT_EQ(f.cam->GetModelName(), "Bench GigE 5.0MP Mono");
       // The address is given as the decimal digits of its number, not as pairs of hexadecimal
       // digits.
       EXPECT_EQ(f.cam->GetMacAddress(), QString::number(0x1C0FAF000001LL));
       EXPECT_DOUBLE_EQ(f.cam->GetPhysicalPixelSize(), 3.45);
       EXPECT_EQ(f.cam->GetUserName(), "NearField");
     }},
    {"SoftwareTriggerNeedsTriggerMode", Nothing, [](Fixture &f) { f.cam->SoftwareTrigger(); },
     [](Fixture &f) {
       // With the trigger mode off the device refuses the command. The camera does not check this
       // beforehand, so the refusal shows up as a logged error and not as an exception.
       EXPECT_EQ(f.log.CountContaining("ERROR", "Camera ExecuteNode 'TriggerSoftware' failed"), 1);
     }},
    {"SoftwareTriggerInTriggerMode",
     [](Fixture &f) {
       // The counterpart of the case above: with the mode on and the software source chosen, the
       // same command must leave no error at all.
       f.cam->SetTriggerMode(true);
       f.cam->SetTriggerSource(LucidCamera::TRIGGERSOURCE_SOFTWARE);
     },
     [](Fixture &f) { f.cam->SoftwareTrigger(); },
     [](Fixture &f) { EXPECT_EQ(f.log.CountContaining("ERROR", ""), 0); }},
    {"DeviceResetAnnouncesLossOnce", Nothing,
     [](Fixture &f) {
       // Called twice on purpose: a reset counts as the loss of the device, and a loss is
       // announced once per connection.
       f.cam->DeviceReset();
       f.cam->DeviceReset();
     },
     [](Fixture &f) { EXPECT_EQ(f.rec->Events(), QStringList{"deviceLostExceptionThrown()"}); }},
    {"DeviceResetAnnouncesLossWhenTheCommandFails",
     [](Fixture &f) { f.rig.layer->Camera(0).RemoveNode("DeviceReset"); },
     [](Fixture &f) { f.cam->DeviceReset(); },
     [](Fixture &f) {
       // The loss is announced although the command never reached the device. The caller gets both
       // the signal and the logged error.
       EXPECT_EQ(f.rec->Events(), QStringList{"deviceLostExceptionThrown()"});
       EXPECT_EQ(f.log.CountContaining("ERROR", "Camera ExecuteNode 'DeviceReset' failed"), 1);
     }},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const NodeCase &c, std::ostream *os) { *os << c.name; }

class NodeAccess : public ::testing::TestWithParam<NodeCase> {};

// Runs one row. Connecting comes first, since the arrange step already needs the nodes; a failed
// connection ends the test before any step runs.
TEST_P(NodeAccess, ThroughTheLayer) {
  Fixture f;
  f.cam = f.rig.near_cam;
  ASSERT_TRUE(f.rig.Connect(f.cam, "BN0001"));
  GetParam().arrange(f);
  // Clearing the log and creating the recorder only now keeps out whatever the connection and the
  // arrange step caused, so the check sees the messages and signals of the act step alone.
  f.log.Clear();
  f.rec = std::make_unique<SignalRecorder>(*f.cam);
  GetParam().act(f);
  GetParam().check(f);
}

INSTANTIATE_TEST_SUITE_P(Camera, NodeAccess, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NodeCase> &i) {
                           return std::string(i.param.name);
                         });

TEST(NodeAccessSensor, ZoomRoiCentresAStepOfTheMinimumWidth) {
  // The usual bench is too small to show the rounding, so this one has a sensor of 2448 x 2048.
  BenchRig rig(BenchRig::SmallOptions(2448, 2048));
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  rig.near_cam->ZoomRoi(2);
  auto &n = rig.Nodes(rig.near_cam);
  // 2448 / 2 = 1224, raised to the next step of 64 above the minimum: 1280.
  EXPECT_EQ(n.GetInteger("Width"), 1280);
  // Only the width is narrowed. The height stays at the full 2048, which leaves no room above or
  // below, so the vertical offset is 0.
  EXPECT_EQ(n.GetInteger("Height"), 2048);
  EXPECT_EQ(n.GetInteger("OffsetX"), 576);  // (2448 - 1280) / 2 = 584, lowered to a step of 64
  EXPECT_EQ(n.GetInteger("OffsetY"), 0);
}

TEST(NodeAccessSensor, ZoomRoiWithoutReadableMinimumDoesNotDivideByZero) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  LogCapture log;
  // The minimum width serves as the step for rounding. Without the node it reads as the default 0,
  // and an integer division by it would crash, so ZoomRoi has to stop and log instead.
  rig.layer->Camera(0).RemoveNode("Width");
  rig.near_cam->ZoomRoi(2);
  EXPECT_EQ(log.Count("ERROR", "LucidCamera::ZoomRoi error: minimum width or height not readable"), 1);
}

TEST(NodeAccessSensor, ZoomRoiIgnoresFactorZeroAndDisconnectedCamera) {
  BenchRig rig;
  rig.near_cam->ZoomRoi(2);  // not connected: nothing, no message
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  // A width other than the full 256 makes a change visible: a zoom that ran with factor 0 would
  // have to touch it, while a call that is ignored leaves 128.
  rig.near_cam->SetWidth(128);
  rig.near_cam->ZoomRoi(0);
  EXPECT_EQ(rig.Nodes(rig.near_cam).GetInteger("Width"), 128);
}

// ---- error paths --------------------------------------------------------------

TEST(NodeAccessErrors, MissingNodeLogsAndGivesDefault) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*rig.near_cam);
  rig.layer->Camera(0).RemoveNode("ExposureTime");
  EXPECT_EQ(rig.near_cam->GetExposure(), 0.0);
  // The node's name appears twice, once from the camera's own message and once from the layer's
  // error behind it. The failure is turned into a log line and a default value; nothing is thrown
  // to the caller.
  EXPECT_EQ(log.Count("ERROR", "Camera GetNodeValue 'ExposureTime' failed: Node not found: ExposureTime"), 1);
  // The maximum is a separate access with its own message, so the two failures can be told apart
  // in the log.
  EXPECT_EQ(rig.near_cam->GetMaxExposure(), 0.0);
  EXPECT_EQ(log.Count("ERROR", "Camera GetNodeMax 'ExposureTime' failed: Node not found: ExposureTime"), 1);
  rig.layer->Camera(0).RemoveNode("DeviceUserID");
  EXPECT_EQ(rig.near_cam->GetUserName(), QString());
  rig.layer->Camera(0).RemoveNode("PtpEnable");
  EXPECT_FALSE(rig.near_cam->GetPtpEnable());
  rig.layer->Camera(0).RemoveNode("Width");
  EXPECT_EQ(rig.near_cam->GetWidth(), 0);
  // GetWidth reads the value only. A message about the minimum would mean that it had also asked
  // for the limits.
  EXPECT_EQ(log.Count("ERROR", "Camera GetNodeMin 'Width' failed: Node not found: Width"), 0);
  // A missing node is not a lost device.
  EXPECT_EQ(rec.Count("deviceLostExceptionThrown"), 0);
  EXPECT_TRUE(rig.near_cam->connected());
}

TEST(NodeAccessErrors, WrongValueIsRefusedByTheDeviceAndLogged) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  LogCapture log;
  // The name has 30 characters, more than the device accepts. It is refused as a whole and not cut
  // short, so the old name stays.
  rig.near_cam->SetUserName("a name far longer than sixteen");
  EXPECT_EQ(log.CountContaining("ERROR", "Camera SetNodeValue 'DeviceUserID' failed"), 1);
  EXPECT_EQ(rig.Nodes(rig.near_cam).GetString("DeviceUserID"), "NearField");
}

TEST(NodeAccessErrors, LostDeviceLogsEveryAccessAndAnnouncesOncePerConnection) {
  BenchRig rig;
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  LogCapture log;
  SignalRecorder rec(*rig.near_cam);
  rig.layer->Camera(0).InjectDeviceLoss();
  EXPECT_EQ(rig.near_cam->GetExposure(), 0.0);
  EXPECT_EQ(rig.near_cam->GetGain(), 0.0);
  // A write on a lost device is logged like the two reads before it. The three failures give three
  // messages but one announcement, so a loss handler is not called again for every access that
  // follows.
  rig.near_cam->SetExposure(100.0);
  EXPECT_EQ(log.Count("ERROR", "Camera GetNodeValue 'ExposureTime' failed: Device connection lost"), 1);
  EXPECT_EQ(log.Count("ERROR", "Camera GetNodeValue 'Gain' failed: Device connection lost"), 1);
  EXPECT_EQ(log.Count("ERROR", "Camera SetNodeValue 'ExposureTime' failed: Device connection lost"), 1);
  EXPECT_EQ(rec.Count("deviceLostExceptionThrown"), 1);

  // The application's loss handler releases the camera; once the camera is
  // back, a new connection arms the announcement again.
  EXPECT_TRUE(rig.system->DisconnectDevice(rig.near_cam));
  rig.layer->Camera(0).Replug();
  // The recorder stays attached to the same camera object throughout, so its count goes on from 1.
  // Two more failed reads on the new connection add a single announcement, which makes 2.
  ASSERT_TRUE(rig.Connect(rig.near_cam, "BN0001"));
  rig.layer->Camera(0).InjectDeviceLoss();
  rig.near_cam->GetExposure();
  rig.near_cam->GetExposure();
  EXPECT_EQ(rec.Count("deviceLostExceptionThrown"), 2);
}

// QVariant lets getters of different types share one table.
struct DisconnectedGetter {
  const char *name;
  std::function<QVariant(LucidCamera &)> get;
  QVariant expected;
};

TEST(NodeAccessErrors, EveryGetterGivesItsDefaultWhileDisconnectedWithoutMessage) {
  // Created without a camera system, so it has never had a device. These are the values a display
  // would show before the first connection.
  LucidCamera cam;
  LogCapture log;
  // Numbers default to 0 and texts to empty, with exceptions that callers must know: the choices
  // for trigger and start mode give -1, because 0 is a valid answer there; the address gives "0",
  // being a number turned into text; the pixel size gives 2.74.
  const DisconnectedGetter getters[] = {
      {"ModelName", [](LucidCamera &c) { return QVariant(c.GetModelName()); }, QVariant(QString())},
      {"SerialNumber", [](LucidCamera &c) { return QVariant(c.GetSerialNumber()); }, QVariant(QString())},
      {"UserName", [](LucidCamera &c) { return QVariant(c.GetUserName()); }, QVariant(QString())},
      {"MacAddress", [](LucidCamera &c) { return QVariant(c.GetMacAddress()); }, QVariant(QString("0"))},
      {"Exposure", [](LucidCamera &c) { return QVariant(c.GetExposure()); }, QVariant(0.0)},
      {"MinExposure", [](LucidCamera &c) { return QVariant(c.GetMinExposure()); }, QVariant(0.0)},
      {"MaxExposure", [](LucidCamera &c) { return QVariant(c.GetMaxExposure()); }, QVariant(0.0)},
      {"Gain", [](LucidCamera &c) { return QVariant(c.GetGain()); }, QVariant(0.0)},
      {"MinGain", [](LucidCamera &c) { return QVariant(c.GetMinGain()); }, QVariant(0.0)},
      {"MaxGain", [](LucidCamera &c) { return QVariant(c.GetMaxGain()); }, QVariant(0.0)},
      {"FrameRate", [](LucidCamera &c) { return QVariant(c.GetFrameRate()); }, QVariant(0.0)},
      {"MinFrameRate", [](LucidCamera &c) { return QVariant(c.GetMinFrameRate()); }, QVariant(0.0)},
      {"MaxFrameRate", [](LucidCamera &c) { return QVariant(c.GetMaxFrameRate()); }, QVariant(0.0)},
      {"Width", [](LucidCamera &c) { return QVariant(c.GetWidth()); }, QVariant(0)},
      {"MaxWidth", [](LucidCamera &c) { return QVariant(c.GetMaxWidth()); }, QVariant(0)},
      {"MinWidth", [](LucidCamera &c) { return QVariant(c.GetMinWidth()); }, QVariant(0)},
      {"Height", [](LucidCamera &c) { return QVariant(c.GetHeight()); }, QVariant(0)},
      {"OffsetX", [](LucidCamera &c) { return QVariant(c.GetOffsetX()); }, QVariant(0)},
      {"MaxOffsetY", [](LucidCamera &c) { return QVariant(c.GetMaxOffsetY()); }, QVariant(0)},
      {"TriggerSource", [](LucidCamera &c) { return QVariant(c.GetTriggerSource()); }, QVariant(-1)},
      {"TriggerActivation", [](LucidCamera &c) { return QVariant(c.GetTriggerActivation()); }, QVariant(-1)},
      {"AcquisitionStartMode", [](LucidCamera &c) { return QVariant(c.GetAcquisitionStartMode()); },
       QVariant(-1)},
      {"PtpEnable", [](LucidCamera &c) { return QVariant(c.GetPtpEnable()); }, QVariant(false)},
      {"PtpStatus", [](LucidCamera &c) { return QVariant(c.GetPtpStatus()); }, QVariant(QString())},
      {"PacketSize", [](LucidCamera &c) { return QVariant(c.GetStreamChannelPacketSize()); }, QVariant(0)},
      {"PacketDelay", [](LucidCamera &c) { return QVariant(c.GetStreamChannelPacketDelay()); }, QVariant(0)},
      {"FrameDelay", [](LucidCamera &c) { return QVariant(c.GetStreamChannelFrameTransmissionDelay()); },
       QVariant(0)},
      {"PhysicalPixelSize", [](LucidCamera &c) { return QVariant(c.GetPhysicalPixelSize()); },
       QVariant(2.74)},
      {"IsStreaming", [](LucidCamera &c) { return QVariant(c.GetIsStreaming()); }, QVariant(false)},
  };
  for (const auto &g : getters) EXPECT_EQ(g.get(cam), g.expected) << g.name;
  // Being disconnected is a normal state, not a failure, so reading from it must not fill the log.
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join("\n").toStdString();
}

TEST(NodeAccessErrors, SettersWhileDisconnectedWriteNothingButStillAnnounce) {
  LucidCamera cam;
  SignalRecorder rec(cam);
  cam.SetExposure(1000);
  cam.SetGain(3);
  cam.SetWidth(500);
  cam.SetUserName("NF");
  // Exposure, gain and width are announced with what can be read back, which is 0 without a
  // device, and not with the 1000, 3 and 500 that were asked for. The user name is the exception:
  // its signal carries the requested text.
  EXPECT_EQ(rec.Events(), (QStringList{"exposureChanged(0)", "gainChanged(0)", "roiWidthChanged(0)",
                                       "userNameChanged(NF)"}));
}

}  // namespace
}  // namespace camera_test

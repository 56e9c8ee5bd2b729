// LucidCamera: guarded node access, getters, setters and the connect-time set-up.
#include "lucid_camera.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace zandel_sdk {
namespace {

// Pairs a number used by this class with the text the device node uses for it. The tables below
// are read in both directions, by TextOf for writes and by ValueOf for reads.
struct EnumText {
  int value;
  const char *text;
};
// The texts are written to the node and compared with what it returns, so spelling and case must
// match the device's names exactly. The numbers have gaps, for example Line2 is 3 and no entry has
// 2, so the table has to be searched by value and cannot be indexed.
constexpr EnumText kTriggerSources[] = {
    {LucidCamera::TRIGGERSOURCE_SOFTWARE, "Software"}, {LucidCamera::TRIGGERSOURCE_LINE0, "Line0"},
    {LucidCamera::TRIGGERSOURCE_LINE2, "Line2"},       {LucidCamera::TRIGGERSOURCE_LINE3, "Line3"},
    {LucidCamera::TRIGGERSOURCE_ACTION0, "Action0"},
};
constexpr EnumText kTriggerActivations[] = {
    {LucidCamera::TRIGGERACTIVATION_RISINGEDGE, "RisingEdge"},
    {LucidCamera::TRIGGERACTIVATION_FALLINGEDGE, "FallingEdge"},
    {LucidCamera::TRIGGERACTIVATION_ANYEDGE, "AnyEdge"},
    {LucidCamera::TRIGGERACTIVATION_LEVELHIGH, "LevelHigh"},
    {LucidCamera::TRIGGERACTIVATION_LEVELLOW, "LevelLow"},
};
constexpr EnumText kStartModes[] = {{0, "Normal"}, {1, "LowLatency"}, {2, "PTPSync"}};
// Must stay equal to the number paired with PTPSync in kStartModes, because the getters and
// setters compare the result of GetAcquisitionStartMode with it.
constexpr int kStartModePtpSync = 2;

// Linear search by number; the array reference lets the compiler supply the table size. With
// kTriggerSources, 3 gives "Line2", while 2 is in no entry and gives an empty string.
template <size_t N>
std::string TextOf(const EnumText (&table)[N], int value) {
  for (const auto &e : table)
    if (e.value == value) return e.text;
  return {};
}
// Reverse search by exact text. The -1 for an unknown text equals TRIGGERSOURCE_UNDEFINED and
// TRIGGERACTIVATION_UNDEFINED, so an empty string from a failed node read comes out as undefined.
template <size_t N>
int ValueOf(const EnumText (&table)[N], const std::string &text) {
  for (const auto &e : table)
    if (text == e.text) return e.value;
  return -1;
}

// Operation names as they appear in the failure messages.
const char *OpName(int op) {
  // Indexed by the NodeOp value without a range check, so the order must follow that enum: GET_MAX
  // is 0 and EXECUTE is 4. A new operation needs its name added at the same position.
  static const char *names[] = {"GetNodeMax", "GetNodeMin", "GetNodeValue", "SetNodeValue", "ExecuteNode"};
  return names[op];
}

// Typed forwarding to the layer's node map.
template <typename T>
struct NodeIo;
// The primary template is only declared, so using a node type without a specialisation fails at
// compile time instead of reaching the camera.
template <>
struct NodeIo<double> {
  static double Get(CameraLayerNodeMap &m, const std::string &n) { return m.GetFloat(n); }
  static double Min(CameraLayerNodeMap &m, const std::string &n) { return m.GetFloatMin(n); }
  static double Max(CameraLayerNodeMap &m, const std::string &n) { return m.GetFloatMax(n); }
  static void Set(CameraLayerNodeMap &m, const std::string &n, double v) { m.SetFloat(n, v); }
};
template <>
struct NodeIo<int64_t> {
  static int64_t Get(CameraLayerNodeMap &m, const std::string &n) { return m.GetInteger(n); }
  static int64_t Min(CameraLayerNodeMap &m, const std::string &n) { return m.GetIntegerMin(n); }
  static int64_t Max(CameraLayerNodeMap &m, const std::string &n) { return m.GetIntegerMax(n); }
  static void Set(CameraLayerNodeMap &m, const std::string &n, int64_t v) { m.SetInteger(n, v); }
};
// Has no Min or Max, as a bool has no range; GetNodeMin<bool> or GetNodeMax<bool> would therefore
// not compile. The same holds for the string version.
template <>
struct NodeIo<bool> {
  static bool Get(CameraLayerNodeMap &m, const std::string &n) { return m.GetBool(n); }
  static void Set(CameraLayerNodeMap &m, const std::string &n, bool v) { m.SetBool(n, v); }
};
template <>
struct NodeIo<std::string> {
  static std::string Get(CameraLayerNodeMap &m, const std::string &n) { return m.GetString(n); }
  static void Set(CameraLayerNodeMap &m, const std::string &n, const std::string &v) { m.SetString(n, v); }
};

QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

std::string LucidCamera::TriggerSourceText(int source) { return TextOf(kTriggerSources, source); }
int LucidCamera::TriggerSourceFromText(const std::string &text) { return ValueOf(kTriggerSources, text); }
std::string LucidCamera::TriggerActivationText(int activation) {
  return TextOf(kTriggerActivations, activation);
}
int LucidCamera::TriggerActivationFromText(const std::string &text) {
  return ValueOf(kTriggerActivations, text);
}
int LucidCamera::AcquisitionStartModeFromText(const std::string &text) { return ValueOf(kStartModes, text); }

// The timer gives ptpStatus a regular change signal: nothing else in these getters and setters
// emits ptpStatusChanged, so a bound view re-reads the property once per tick.
LucidCamera::LucidCamera(QObject *parent) : QThread(parent) {
  ptp_status_timer_.setInterval(1000);
  connect(&ptp_status_timer_, &QTimer::timeout, this, [this] {
    // The status itself is not read here. The receiver's call to GetPtpStatus does the node
    // access, and while disconnected the tick is silent.
    if (connected_.load()) emit ptpStatusChanged();
  });
  ptp_status_timer_.start();
}

// ---- guarded node access ---------------------------------------------------

bool LucidCamera::__Access(NodeOp op, const std::string &name, bool check_connected,
                           const std::function<void(CameraLayerNodeMap &)> &op_fn) {
  // Being disconnected is a normal state, so this returns without a log entry. Getters polled by
  // the user interface then just yield their default value.
  if (check_connected && !connected_.load()) return false;
  const int op_index = static_cast<int>(op);
  bool lost = false;
  bool ok = false;
  {
    // Shared mode lets several threads access nodes at once, while Configure and __DestroyDevice
    // have to wait until the running accesses are over. The device pointer therefore stays valid
    // for the whole block.
    std::shared_lock<std::shared_mutex> lock(device_lock_);
    if (!device_) {
      qCritical().noquote()
          << QString("%1 %2 failed: Camera is not specified.").arg(OpName(op_index), Q(name));
      return false;
    }
    if (!device_->IsConnected()) {
      qCritical().noquote()
          << QString("Camera %1 '%2' failed: Device connection lost").arg(OpName(op_index), Q(name));
      // Only noted here, since the signal must not go out under the lock. The result stays false
      // and the announcement follows after the block.
      lost = true;
    } else {
      try {
        op_fn(device_->NodeMap());
        // Reached only when the callback did not throw, so the return value means that the
        // operation itself completed.
        ok = true;
      } catch (const CameraLayerError &e) {
        qCritical().noquote()
            << QString("Camera %1 '%2' failed: %3").arg(OpName(op_index), Q(name), e.what());
      } catch (const std::exception &e) {
        qCritical().noquote()
            << QString("Camera %1 '%2' failed: %3").arg(OpName(op_index), Q(name), e.what());
      }
    }
  }
  // Announced after the lock is released: a receiver connected directly may
  // disconnect the camera, which takes the lock exclusively.
  if (lost) __AnnounceDeviceLost();
  return ok;
}

void LucidCamera::__AnnounceDeviceLost() {
  // The exchange sets the flag and reads its old value in one step. When several threads hit the
  // lost connection together, one sees false and emits, and the others return.
  if (loss_announced_.exchange(true)) return;
  emit deviceLostExceptionThrown(QString());
}

template <typename T>
T LucidCamera::GetNodeMax(const std::string &name) {
  // The value starts as zero, false or an empty string and is assigned only if the layer call
  // returns. A failed access thus gives that default, which a caller cannot tell from a genuine
  // zero; ZoomRoi checks for it before dividing.
  T value{};
  __Access(NodeOp::GET_MAX, name, true, [&](CameraLayerNodeMap &m) { value = NodeIo<T>::Max(m, name); });
  return value;
}
template <typename T>
T LucidCamera::GetNodeMin(const std::string &name) {
  T value{};
  __Access(NodeOp::GET_MIN, name, true, [&](CameraLayerNodeMap &m) { value = NodeIo<T>::Min(m, name); });
  return value;
}
template <typename T>
T LucidCamera::GetNodeValue(const std::string &name) {
  T value{};
  __Access(NodeOp::GET_VALUE, name, true, [&](CameraLayerNodeMap &m) { value = NodeIo<T>::Get(m, name); });
  return value;
}
template <typename T>
void LucidCamera::SetNodeValue(const std::string &name, const T &value) {
  // The result of __Access is dropped here, so a failed write shows up in the log and not in the
  // calling setter. Code that has to know must use the bool of __Access or read the node back, as
  // SetPixelFormat does.
  __Access(NodeOp::SET_VALUE, name, true, [&](CameraLayerNodeMap &m) { NodeIo<T>::Set(m, name, value); });
}
void LucidCamera::ExecuteNode(const std::string &name) {
  __Access(NodeOp::EXECUTE, name, true, [&](CameraLayerNodeMap &m) { m.Execute(name); });
}
template <typename T>
bool LucidCamera::__ConfigureWrite(const std::string &name, const T &value) {
  // The connected check is off because Configure runs before connected_ becomes true; with the
  // check on, these writes would be skipped without a message.
  return __Access(NodeOp::SET_VALUE, name, false,
                  [&](CameraLayerNodeMap &m) { NodeIo<T>::Set(m, name, value); });
}

// ---- connection -------------------------------------------------------------

bool LucidCamera::Configure(CameraLayerDevice *device) {
  // A loop that is still ending after a loss must not see its device replaced.
  if (QThread::currentThread() != this && isRunning()) wait();
  {
    // The block ends before the first write because __ConfigureWrite takes the same lock in shared
    // mode, and this thread would otherwise block on its own exclusive lock.
    std::unique_lock<std::shared_mutex> lock(device_lock_);
    device_ = device;
  }
  __ConfigureWrite<bool>("PtpEnable", false);
  __ConfigureWrite<std::string>("AcquisitionMode", "Continuous");
  try {
    // The stream settings live in a separate node map that __Access does not hand out, so this
    // block does its own locking, null check and error logging. If one of the writes throws,
    // unwinding releases the lock, the later settings are not made and the camera is not marked
    // connected.
    std::shared_lock<std::shared_mutex> lock(device_lock_);
    if (!device_) throw CameraLayerError("Camera is not specified.");
    CameraLayerNodeMap &stream = device_->StreamNodeMap();
    stream.SetBool("StreamAutoNegotiatePacketSize", true);
    stream.SetBool("StreamPacketResendEnable", true);
    stream.SetString("StreamBufferHandlingMode", "NewestOnly");
  } catch (const CameraLayerError &e) {
    qCritical().noquote() << QString("LucidCamera::Configure error: %1").arg(e.what());
    return false;
  } catch (const std::exception &e) {
    qCritical().noquote() << QString("LucidCamera::Configure error: %1").arg(e.what());
    return false;
  }
  is_streaming_.store(false);
  // Automatic exposure and gain are switched off so that the camera does not change the values
  // that SetExposure and SetGain write.
  __ConfigureWrite<std::string>("ExposureAuto", "Off");
  __ConfigureWrite<std::string>("GainAuto", "Off");
  __ConfigureWrite<std::string>("PixelFormat", "Mono8");
  // Comes last because it opens the getters and setters to the other threads and at once announces
  // the values just configured.
  setConnected(true);
  // Reads the flag back instead of returning true, since a directly connected receiver of the
  // announcements may already have disconnected the camera.
  return connected_.load();
}

void LucidCamera::setConnected(bool value) {
  // The exchange makes only the call that really changes the state go on, so repeating the same
  // value neither announces again nor re-arms the loss announcement.
  if (connected_.exchange(value) == value) return;
  if (value) loss_announced_.store(false);
  __AnnounceConnection(value);
}

// Expects connected_ to hold the new state already. After connecting, the getters read the device.
// After disconnecting, they are refused in __Access or return early, so ranges and values go out
// as 0, trigger source and activation as -1 and the pixel size as 2.74.
void LucidCamera::__AnnounceConnection(bool value) {
  emit exposureRangeChanged(GetMinExposure(), GetMaxExposure());
  emit gainRangeChanged(GetMinGain(), GetMaxGain());
  emit fpsRangeChanged(GetMinFrameRate(), GetMaxFrameRate());
  emit exposureChanged(GetExposure());
  emit gainChanged(GetGain());
  emit fpsChanged(GetFrameRate());
  emit roiWidthChanged(GetWidth());
  emit roiHeightChanged(GetHeight());
  emit streamingChanged(is_streaming_.load());
  emit triggerModeChanged(trigger_mode_.load());
  emit triggerSourceChanged(GetTriggerSource());
  emit triggerActivationChanged(GetTriggerActivation());
  emit userNameChanged(GetUserName());
  emit physicalPixelSizeChanged(GetPhysicalPixelSize());
  emit connectedChanged(value);
}

bool LucidCamera::__DestroyDevice(const std::function<void(CameraLayerDevice *)> &destroy,
                                  bool *was_connected) {
  // Exclusive mode waits for node accesses in progress and holds off new ones, so destroy never
  // runs while another thread is using the device.
  std::unique_lock<std::shared_mutex> lock(device_lock_);
  if (device_) destroy(device_);  // may throw; the device is then kept
  device_ = nullptr;
  *was_connected = connected_.exchange(false);
  return true;
}

// ---- getters -----------------------------------------------------------------

CameraLayerDevice *LucidCamera::GetDevice() {
  // The lock covers the pointer read only. Once this returns, another thread may destroy the
  // device, so the result is good for comparison and not for access.
  std::shared_lock<std::shared_mutex> lock(device_lock_);
  return device_;
}
QString LucidCamera::GetModelName() { return Q(GetNodeValue<std::string>("DeviceModelName")); }
QString LucidCamera::GetSerialNumber() { return Q(GetNodeValue<std::string>("DeviceSerialNumber")); }
// The address comes from an integer node and is given as a plain decimal number, not as
// hexadecimal pairs.
QString LucidCamera::GetMacAddress() { return QString::number(GetNodeValue<int64_t>("GevMACAddress")); }
QString LucidCamera::GetUserName() { return Q(GetNodeValue<std::string>("DeviceUserID")); }
double LucidCamera::GetMaxExposure() { return GetNodeMax<double>("ExposureTime"); }
double LucidCamera::GetMinExposure() { return GetNodeMin<double>("ExposureTime"); }
double LucidCamera::GetMaxGain() { return GetNodeMax<double>("Gain"); }
double LucidCamera::GetMinGain() { return GetNodeMin<double>("Gain"); }
double LucidCamera::GetExposure() { return GetNodeValue<double>("ExposureTime"); }
double LucidCamera::GetGain() { return GetNodeValue<double>("Gain"); }

// Picks the node that governs the rate: PTPSyncFrameRate when PTP is on and trigger mode is off,
// otherwise AcquisitionFrameRate. The early return saves the node calls while disconnected.
double LucidCamera::GetMinFrameRate() {
  if (!connected_.load()) return 0.0;
  if (GetNodeValue<bool>("PtpEnable")) {
    if (trigger_mode_.load()) {
      qWarning().noquote() << "Camera GetMinFrameRate warning: When trigger mode, ptp fps is not readable.";
      return GetNodeMin<double>("AcquisitionFrameRate");
    }
    return GetNodeMin<double>("PTPSyncFrameRate");
  }
  return GetNodeMin<double>("AcquisitionFrameRate");
}

double LucidCamera::GetMaxFrameRate() {
  if (!connected_.load()) return 0.0;
  // PTP affects only the warning here; the maximum comes from AcquisitionFrameRate in both cases.
  // trigger_mode_ is tested first, so the node is not read when trigger mode is off.
  if (trigger_mode_.load() && GetNodeValue<bool>("PtpEnable"))
    qWarning().noquote() << "Camera GetMaxFrameRate warning: When trigger mode, ptp fps is not readable.";
  return GetNodeMax<double>("AcquisitionFrameRate");
}

double LucidCamera::GetFrameRate() { return GetNodeValue<double>("AcquisitionFrameRate"); }
// The size and offset nodes are 64-bit integers and are narrowed to int for the Qt properties. A
// failed read gives 0.
int LucidCamera::GetWidth() { return static_cast<int>(GetNodeValue<int64_t>("Width")); }
int LucidCamera::GetMaxWidth() { return static_cast<int>(GetNodeMax<int64_t>("Width")); }
int LucidCamera::GetMinWidth() { return static_cast<int>(GetNodeMin<int64_t>("Width")); }
int LucidCamera::GetHeight() { return static_cast<int>(GetNodeValue<int64_t>("Height")); }
int LucidCamera::GetMaxHeight() { return static_cast<int>(GetNodeMax<int64_t>("Height")); }
int LucidCamera::GetMinHeight() { return static_cast<int>(GetNodeMin<int64_t>("Height")); }
int LucidCamera::GetOffsetX() { return static_cast<int>(GetNodeValue<int64_t>("OffsetX")); }
int LucidCamera::GetMaxOffsetX() { return static_cast<int>(GetNodeMax<int64_t>("OffsetX")); }
int LucidCamera::GetOffsetY() { return static_cast<int>(GetNodeValue<int64_t>("OffsetY")); }
int LucidCamera::GetMaxOffsetY() { return static_cast<int>(GetNodeMax<int64_t>("OffsetY")); }
bool LucidCamera::GetIsStreaming() { return is_streaming_.load(); }
bool LucidCamera::GetTriggerMode() { return trigger_mode_.load(); }

int LucidCamera::GetTriggerSource() {
  if (!connected_.load()) return TRIGGERSOURCE_UNDEFINED;
  // In PTPSync mode the TriggerSource node is not consulted and 0 is reported, the same number as
  // TRIGGERSOURCE_SOFTWARE.
  if (GetAcquisitionStartMode() == kStartModePtpSync) return 0;
  return TriggerSourceFromText(GetNodeValue<std::string>("TriggerSource"));
}

int LucidCamera::GetTriggerActivation() {
  if (!connected_.load()) return TRIGGERACTIVATION_UNDEFINED;
  if (GetAcquisitionStartMode() == kStartModePtpSync) return 0;
  return TriggerActivationFromText(GetNodeValue<std::string>("TriggerActivation"));
}

bool LucidCamera::GetPtpEnable() { return GetNodeValue<bool>("PtpEnable"); }
QString LucidCamera::GetPtpStatus() { return Q(GetNodeValue<std::string>("PtpStatus")); }

int LucidCamera::GetAcquisitionStartMode() {
  if (!connected_.load()) return -1;
  // Passes through the text table, so a mode name that is not in kStartModes gives -1, as being
  // disconnected does. Comparisons with kStartModePtpSync are then simply false.
  return AcquisitionStartModeFromText(GetNodeValue<std::string>("AcquisitionStartMode"));
}

int LucidCamera::GetStreamChannelPacketDelay() { return static_cast<int>(GetNodeValue<int64_t>("GevSCPD")); }
int LucidCamera::GetStreamChannelFrameTransmissionDelay() {
  return static_cast<int>(GetNodeValue<int64_t>("GevSCFTD"));
}
int LucidCamera::GetStreamChannelPacketSize() {
  return static_cast<int>(GetNodeValue<int64_t>("GevSCPSPacketSize"));
}
int LucidCamera::GetPixelFormat() { return pixel_format_.load(); }

double LucidCamera::GetPhysicalPixelSize() {
  // Without this check the disconnected case would fall through to GetNodeValue and give 0, which
  // is useless as a scale for measurements.
  if (!connected_.load()) return kDisconnectedPixelSize;
  return GetNodeValue<double>("PhysicalPixelSize");
}

// ---- setters -----------------------------------------------------------------

void LucidCamera::SetExposure(double value) {
  // A NaN passes every comparison of the clamp: it reaches neither the camera nor the signal.
  if (std::isnan(value)) {
    qWarning().noquote() << "LucidCamera::SetExposure error: the value is not a number; ignored.";
    return;
  }
  // The limits are read from the camera at the time of the call because they can move, for example
  // with the frame rate. With limits of 20 and 1000, a request of 5 becomes 20 and 5000 becomes
  // 1000.
  const double lo = GetMinExposure();
  const double hi = GetMaxExposure();
  const double v = value < lo ? lo : (value > hi ? hi : value);
  // Has to precede the value: while automatic exposure is active, the camera controls ExposureTime
  // itself. SetGain keeps the same order for the same reason.
  SetNodeValue<std::string>("ExposureAuto", "Off");
  SetNodeValue<double>("ExposureTime", v);
  // Carries the clamped value, so a control that asked for too much is corrected to the limit.
  emit exposureChanged(v);
}

void LucidCamera::SetGain(double value) {
  // A NaN passes every comparison of the clamp: it reaches neither the camera nor the signal.
  if (std::isnan(value)) {
    qWarning().noquote() << "LucidCamera::SetGain error: the value is not a number; ignored.";
    return;
  }
  const double lo = GetMinGain();
  const double hi = GetMaxGain();
  const double v = value < lo ? lo : (value > hi ? hi : value);
  SetNodeValue<std::string>("GainAuto", "Off");
  SetNodeValue<double>("Gain", v);
  emit gainChanged(v);
}

void LucidCamera::SetFrameRate(double x) {
  const int start_mode = GetAcquisitionStartMode();
  // Both conditions are needed: trigger mode without PTPSync still lets AcquisitionFrameRate be
  // set.
  if (start_mode == kStartModePtpSync && trigger_mode_.load()) {
    qWarning().noquote() << "SetFrameRate warning: When trigger mode, ptp fps is not writable.";
    return;
  }
  const double lo = GetNodeMin<double>("AcquisitionFrameRate");
  const double hi = GetNodeMax<double>("AcquisitionFrameRate");
  // Requests within 0.1 of a limit snap to it. With limits of 1 and 30, 1.05 becomes 1, 29.95
  // becomes 30 and 15 stays 15.
  const double v = x < lo + 0.1 ? lo : (x > hi - 0.1 ? hi : x);
  if (!GetNodeValue<bool>("AcquisitionFrameRateEnable"))
    SetNodeValue<bool>("AcquisitionFrameRateEnable", true);
  if (std::fabs(GetNodeValue<double>("AcquisitionFrameRate") - x) >= 0.1)
    SetNodeValue<double>("AcquisitionFrameRate", v);
  if (start_mode == kStartModePtpSync) {
    // The synchronised rate is kept 0.02 below the acquisition rate, so 30 gives 29.98. A
    // difference of less than 0.1 from the current node value is left alone.
    const double sync = v - 0.02;
    if (std::fabs(GetNodeValue<double>("PTPSyncFrameRate") - sync) >= 0.1)
      SetNodeValue<double>("PTPSyncFrameRate", sync);
  }
  emit fpsChanged(v);
  // The longest possible exposure depends on the frame period, so a new rate can shift the
  // exposure limits and the views must fetch them again.
  emit exposureRangeChanged(GetMinExposure(), GetMaxExposure());
}

void LucidCamera::SetWidth(int value) {
  // The minimum is compared first, and the maximum is read only when the value is not below it.
  const int lo = GetMinWidth();
  const int v = value < lo ? lo : std::min(value, GetMaxWidth());
  SetNodeValue<int64_t>("Width", v);
  emit roiWidthChanged(v);
}

void LucidCamera::SetHeight(int value) {
  const int lo = GetMinHeight();
  const int v = value < lo ? lo : std::min(value, GetMaxHeight());
  SetNodeValue<int64_t>("Height", v);
  emit roiHeightChanged(v);
}

void LucidCamera::SetOffsetX(int value) {
  // Negative offsets become 0. The upper limit is read live because it shrinks as the width grows,
  // so the size must be set before the offset.
  SetNodeValue<int64_t>("OffsetX", value < 0 ? 0 : std::min(value, GetMaxOffsetX()));
}

void LucidCamera::SetOffsetY(int value) {
  SetNodeValue<int64_t>("OffsetY", value < 0 ? 0 : std::min(value, GetMaxOffsetY()));
}

void LucidCamera::SetPtpEnable(bool on) {
  // Switching on first enables the rate control and raises AcquisitionFrameRate to its maximum,
  // before PTP itself is enabled. Switching off leaves the rate as it is.
  if (on) {
    if (!GetNodeValue<bool>("AcquisitionFrameRateEnable"))
      SetNodeValue<bool>("AcquisitionFrameRateEnable", true);
    SetNodeValue<double>("AcquisitionFrameRate", GetNodeMax<double>("AcquisitionFrameRate"));
  }
  SetNodeValue<bool>("PtpEnable", on);
}

void LucidCamera::SetAcquisitionStartMode(int mode) {
  const std::string text = TextOf(kStartModes, mode);
  // An empty text means that the number is not in kStartModes; nothing is written, so the device
  // keeps its current mode.
  if (text.empty()) {
    qCritical() << "Acquisition Start Mode " << mode << "is not defined.";
    return;
  }
  SetNodeValue<std::string>("AcquisitionStartMode", text);
}

bool LucidCamera::SetTriggerMode(bool on) {
  if (on == trigger_mode_.load()) return on;
  if (is_streaming_.load()) {
    qCritical().noquote()
        << "Camera::SetTriggerMode error: Cannot change trigger mode when camera is streaming.";
    return false;
  }
  // With PTP on, the start mode and trigger mode change in opposite order. Switching on leaves
  // PTPSync before the trigger is enabled, and switching off disables the trigger before PTPSync
  // returns, so the two are not requested together.
  if (on && GetNodeValue<bool>("PtpEnable")) SetNodeValue<std::string>("AcquisitionStartMode", "Normal");
  SetNodeValue<std::string>("TriggerMode", on ? "On" : "Off");
  if (!on && GetNodeValue<bool>("PtpEnable")) SetNodeValue<std::string>("AcquisitionStartMode", "PTPSync");
  // Other methods use this cached flag instead of the TriggerMode node, so it is stored before the
  // signal and receivers already read the new state.
  trigger_mode_.store(on);
  emit triggerModeChanged(on);
  return true;
}

void LucidCamera::SetTriggerSource(int source) {
  // An unchanged source costs no write and sends no signal, which also ends a loop between a bound
  // control and this setter.
  if (source == GetTriggerSource()) return;
  if (GetAcquisitionStartMode() == kStartModePtpSync) return;
  if (GetNodeValue<bool>("PtpEnable")) return;
  SetNodeValue<std::string>("TriggerSource", TriggerSourceText(source));
  emit triggerSourceChanged(source);
}

void LucidCamera::SetTriggerActivation(int activation) {
  if (activation == GetTriggerActivation()) return;
  // In PTPSync mode the getter reports a fixed 0 instead of the node's value, and the node is left
  // untouched here as well.
  if (GetAcquisitionStartMode() == kStartModePtpSync) return;
  SetNodeValue<std::string>("TriggerActivation", TriggerActivationText(activation));
  emit triggerActivationChanged(activation);
}

// The stream channel setters pass the number on without clamping; an error thrown by the layer is
// logged in __Access.
void LucidCamera::SetStreamChannelPacketDelay(int value) { SetNodeValue<int64_t>("GevSCPD", value); }
void LucidCamera::SetStreamChannelFrameTransmissionDelay(int value) {
  SetNodeValue<int64_t>("GevSCFTD", value);
}
void LucidCamera::SetStreamChannelPacketSize(int value) { SetNodeValue<int64_t>("GevSCPSPacketSize", value); }

void LucidCamera::SetPixelFormat(int format) {
  // Tests the thread and not is_streaming_, because after RequestStreamingStop the flag is already
  // false while the loop may still be handling a frame in the old format.
  if (isRunning()) {
    qCritical().noquote() << "Cannot change pixel format in streaming mode.";
    return;
  }
  if (format == PIXELFORMAT_MONO8) SetNodeValue<std::string>("PixelFormat", "Mono8");
  if (format == PIXELFORMAT_MONO12) SetNodeValue<std::string>("PixelFormat", "Mono12");
  // The cached format follows what the camera reports, not what was asked for. If the write is
  // refused, or the read fails and gives an empty string, pixel_format_ never claims the requested
  // format on trust.
  const std::string read_back = GetNodeValue<std::string>("PixelFormat");
  if (read_back == "Mono8") pixel_format_.store(PIXELFORMAT_MONO8);
  if (read_back == "Mono12") pixel_format_.store(PIXELFORMAT_MONO12);
}

void LucidCamera::SetUserName(QString value) {
  qDebug() << "SetUserName " << value << "called";
  SetNodeValue<std::string>("DeviceUserID", value.toStdString());
  emit userNameChanged(value);
}

void LucidCamera::SoftwareTrigger() { ExecuteNode("TriggerSoftware"); }

void LucidCamera::DeviceReset() {
  ExecuteNode("DeviceReset");
  // The camera restarts and drops its connection whether or not the command
  // reported success; the application handles it as a lost camera.
  __AnnounceDeviceLost();
}

void LucidCamera::ZoomRoi(int factor) {
  if (factor <= 0 || !connected_.load()) return;
  // Remembered so that the stream is restarted at the end and also on the early return below.
  const bool was_streaming = is_streaming_.load();
  if (was_streaming) {
    SetStreaming(false);
    // The camera locks its image size while streaming, so the loop must have ended before the
    // writes below. The acquisition thread cannot wait for itself.
    if (QThread::currentThread() != this) wait();
  }
  // The offsets go to 0 first because the maximum width and height are reduced by the current
  // offset; otherwise the sizes read next would be too small.
  SetOffsetX(0);
  SetOffsetY(0);
  int max_w = GetMaxWidth();
  int max_h = GetMaxHeight();
  const int min_w = GetMinWidth();
  const int min_h = GetMinHeight();
  // A missing or failing size node reads 0; the step arithmetic needs a step.
  if (min_w <= 0 || min_h <= 0) {
    qCritical().noquote() << "LucidCamera::ZoomRoi error: minimum width or height not readable";
    if (was_streaming) SetStreaming(true);
    return;
  }
  // The minimum width doubles as the step, and the width is rounded up to a multiple of it. With a
  // maximum of 2000, a factor of 3 and a minimum of 64, 2000 / 3 gives 666, the remainder of 602
  // by 64 is 26, and 666 + 64 - 26 gives 704, which is 11 steps.
  int w = static_cast<int>(max_w * (1.0 / factor));
  int r = (w - min_w) % min_w;
  if (r != 0) w = w + min_w - r;
  int h = max_h;
  r = (h - min_h) % min_h;
  if (r != 0) h = h + min_h - r;
  max_w = GetMaxWidth();
  max_h = GetMaxHeight();
  // Half of the unused width centres the region. Continuing the example, (2000 - 704) / 2 is 648.
  const int off_x = (max_w - w) / 2;
  const int off_y = (max_h - h) / 2;
  SetWidth(w);
  SetHeight(h);
  // Written after the size, as only the smaller region makes room for an offset. Rounding down to
  // the step turns 648 into 640, so the region sits at most one step off centre.
  SetOffsetX(off_x - off_x % min_w);
  SetOffsetY(off_y - off_y % min_h);
  if (was_streaming) SetStreaming(true);
}

}  // namespace zandel_sdk

/*
 * Keeps a camera's settings as named nodes and enforces the limits that tie them together. Getters
 * and setters look a node up by name and kind in one shared map, and setters also check write
 * access. Limits that depend on other nodes are computed when asked for, not stored. After a
 * number or boolean changes, the dependent values are pulled back into their new limits, so a
 * write to one node can lower another. Trigger commands and line triggers feed one pending counter
 * that the consumer drains.
 */
#include "bench_camera_node_map.h"

#include <algorithm>
#include <cmath>

#include "camera_layer.h"

namespace bench {
namespace {
using zandel_sdk::CameraLayerError;

// Indexed by the numeric value of Kind, so the order here must match the order of that enum's
// members.
const char *KindName(int k) {
  static const char *names[] = {"float", "integer", "boolean", "enumeration", "string", "command"};
  return names[k];
}
constexpr double kExposureMin = 20.0;       // us
constexpr double kExposureMaxCap = 10.0e6;  // us
constexpr double kReadoutMarginUs = 50.0;   // frame time the sensor needs besides the exposure
constexpr double kFrameRateMin = 1.0;
constexpr double kFrameRateCap = 200.0;
constexpr size_t kUserNameMax = 15;  // the GigE user-defined name field holds 16 bytes with its end mark
}  // namespace

BenchNodeMap::BenchNodeMap(const BenchNodeMapConfig &config) : config_(config) {
  // Raising the sensor to at least roi_min keeps each size node's minimum from exceeding its
  // maximum when __Build fills the map.
  config_.sensor_width = std::max(config_.roi_min, config_.sensor_width);
  config_.sensor_height = std::max(config_.roi_min, config_.sensor_height);
  __Build();
}

// Starts from the private default constructor, so __Build does not run and the map holds just
// these three nodes. Methods that read camera nodes directly through nodes_.at, such as
// TriggerModeOn, have nothing to read here.
BenchNodeMap BenchNodeMap::StreamMap() {
  BenchNodeMap m;
  Node b;
  b.kind = Kind::BOOL;
  m.nodes_["StreamAutoNegotiatePacketSize"] = b;
  m.nodes_["StreamPacketResendEnable"] = b;
  Node e;
  e.kind = Kind::ENUM;
  e.entries = {"OldestFirst", "OldestFirstOverwrite", "NewestOnly"};
  e.s = "OldestFirst";
  m.nodes_["StreamBufferHandlingMode"] = e;
  return m;
}

// Fills the node map from scratch, for the constructor and for ResetToDefaults. The small lambdas
// each build one kind of node and store it under its name, replacing an earlier entry.
void BenchNodeMap::__Build() {
  // Must be read before the clear below. On the first build the map is empty and the configured
  // name is used; on a reset the current name carries over.
  const std::string user_name = nodes_.count("DeviceUserID") ? nodes_["DeviceUserID"].s : config_.user_name;
  nodes_.clear();
  auto flt = [&](const char *n, double v, double lo, double hi, bool writable = true) {
    Node x;
    x.kind = Kind::FLOAT;
    x.f = v;
    x.fmin = lo;
    x.fmax = hi;
    x.writable = writable;
    nodes_[n] = x;
  };
  auto integer = [&](const char *n, int64_t v, int64_t lo, int64_t hi, int64_t inc, bool writable = true,
                     bool lock = false) {
    Node x;
    x.kind = Kind::INTEGER;
    x.i = v;
    x.imin = lo;
    x.imax = hi;
    x.inc = inc;
    x.writable = writable;
    x.locked_while_streaming = lock;
    nodes_[n] = x;
  };
  auto boolean = [&](const char *n, bool v) {
    Node x;
    x.kind = Kind::BOOL;
    x.b = v;
    nodes_[n] = x;
  };
  auto enumeration = [&](const char *n, const std::string &v, std::vector<std::string> entries,
                         bool writable = true, bool lock = false) {
    Node x;
    x.kind = Kind::ENUM;
    x.s = v;
    x.entries = std::move(entries);
    x.writable = writable;
    x.locked_while_streaming = lock;
    nodes_[n] = x;
  };
  auto string = [&](const char *n, const std::string &v, bool writable) {
    Node x;
    x.kind = Kind::STRING;
    x.s = v;
    x.writable = writable;
    nodes_[n] = x;
  };
  auto command = [&](const char *n) {
    Node x;
    x.kind = Kind::COMMAND;
    nodes_[n] = x;
  };
  const int w = config_.sensor_width;
  const int h = config_.sensor_height;
  flt("ExposureTime", 5000.0, kExposureMin, kExposureMaxCap);  // bounds computed in the getters
  enumeration("ExposureAuto", "Continuous", {"Off", "Once", "Continuous"});
  flt("Gain", 0.0, 0.0, 48.0);
  enumeration("GainAuto", "Continuous", {"Off", "Once", "Continuous"});
  flt("AcquisitionFrameRate", 10.0, kFrameRateMin, kFrameRateCap);
  boolean("AcquisitionFrameRateEnable", false);
  flt("PTPSyncFrameRate", 9.98, kFrameRateMin, kFrameRateCap);
  enumeration("AcquisitionStartMode", "Normal", {"Normal", "LowLatency", "PTPSync"});
  enumeration("AcquisitionMode", "SingleFrame", {"Continuous", "SingleFrame", "MultiFrame"}, true, true);
  boolean("PtpEnable", false);
  enumeration(
      "PtpStatus", "Disabled",
      {"Disabled", "Initializing", "Listening", "Uncalibrated", "Master", "Slave", "Passive", "Faulty"},
      false);
  enumeration("TriggerMode", "Off", {"Off", "On"}, true, true);
  enumeration("TriggerSource", "Line0", {"Software", "Line0", "Line2", "Line3", "Action0"});
  enumeration("TriggerActivation", "RisingEdge",
              {"RisingEdge", "FallingEdge", "AnyEdge", "LevelHigh", "LevelLow"});
  command("TriggerSoftware");
  command("DeviceReset");
  integer("Width", w, config_.roi_min, w, config_.roi_inc, true, true);
  integer("Height", h, config_.roi_min, h, config_.roi_inc, true, true);
  // The stored maximum of 0 is not what callers see: GetIntegerMax derives the offset limits from
  // the current size.
  integer("OffsetX", 0, 0, 0, config_.roi_inc);
  integer("OffsetY", 0, 0, 0, config_.roi_inc);
  enumeration("PixelFormat", "Mono8", {"Mono8", "Mono12"}, true, true);
  flt("PhysicalPixelSize", config_.pixel_size_um, config_.pixel_size_um, config_.pixel_size_um, false);
  string("DeviceUserID", user_name, true);
  string("DeviceSerialNumber", config_.serial_number, false);
  string("DeviceModelName", config_.model_name, false);
  integer("GevMACAddress", config_.mac_address, 0, (int64_t{1} << 48) - 1, 1, false);
  integer("GevSCPSPacketSize", 1500, 576, 9000, 4);
  integer("GevSCPD", 0, 0, 1000000, 1);
  integer("GevSCFTD", 0, 0, 1000000, 1);
  integer("DeviceLinkThroughputReserve", 10, 0, 30, 1);
  // A rebuild also drops triggers not yet taken and a pending reset request.
  pending_triggers_ = 0;
  reset_requested_ = false;
}

// removed_, streaming_ and the PTP start time are left as they are, so an injected missing node
// stays missing. PtpEnable returns to false, so the next enable stamps a new start time.
void BenchNodeMap::ResetToDefaults() { __Build(); }

// Common entry of the named accessors. A removed node throws just like an unknown one, but
// internal reads through nodes_.at bypass this check, so a removed Height still limits the frame
// rate.
const BenchNodeMap::Node &BenchNodeMap::__Find(const std::string &name, Kind kind) const {
  auto it = nodes_.find(name);
  if (it == nodes_.end() || removed_.count(name)) throw CameraLayerError("Node not found: " + name);
  // An enumeration may be read and written as a string; the reverse, or any other mix of kinds,
  // throws.
  if (it->second.kind != kind && !(kind == Kind::STRING && it->second.kind == Kind::ENUM))
    throw CameraLayerError("Node " + name + " is not a " + KindName(static_cast<int>(kind)) + " node");
  return it->second;
}

BenchNodeMap::Node &BenchNodeMap::__FindWritable(const std::string &name, Kind kind) {
  // Reuses the const lookup; casting const away is legitimate because this method is itself
  // non-const and nodes_ belongs to this object.
  Node &n = const_cast<Node &>(__Find(name, kind));
  if (!n.writable) throw CameraLayerError("Node " + name + " is not writable");
  if (n.locked_while_streaming && streaming_)
    throw CameraLayerError("Node " + name + " is locked while streaming");
  return n;
}

// Fewer rows read out faster, so the limit grows as Height shrinks. With the default 24 Hz at 2048
// rows, a height of 1024 gives 48 Hz, and a height of 64 would give 768 Hz but is capped at 200.
double BenchNodeMap::__FrameRateMax() const {
  const double h = static_cast<double>(std::max<int64_t>(1, nodes_.at("Height").i));
  return std::min(kFrameRateCap, config_.max_frame_rate * config_.sensor_height / h);
}

double BenchNodeMap::EffectiveFrameRate() const {
  const Node &rate = nodes_.at("AcquisitionFrameRate");
  const double max = __FrameRateMax();
  // With the rate control off, the stored AcquisitionFrameRate is ignored and the sensor runs at
  // its maximum.
  if (!nodes_.at("AcquisitionFrameRateEnable").b) return max;
  return std::clamp(rate.f, kFrameRateMin, max);
}

// Exposure plus readout margin must fit in one frame period. At 10 Hz that is 100000 - 50 = 99950
// us; at 24 Hz about 41617 us.
double BenchNodeMap::__ExposureMax() const {
  return std::min(kExposureMaxCap, 1.0e6 / EffectiveFrameRate() - kReadoutMarginUs);
}

// Restores the limits after a change to any node they derive from. Values are only pulled into
// range: a frame rate lowered by a larger Height does not rise again when Height shrinks.
void BenchNodeMap::__ClampDependents() {
  if (!nodes_.count("AcquisitionFrameRate")) return;  // the stream node map has no dependents
  Node &rate = nodes_.at("AcquisitionFrameRate");
  rate.f = std::clamp(rate.f, kFrameRateMin, __FrameRateMax());
  Node &sync = nodes_.at("PTPSyncFrameRate");
  sync.f = std::clamp(sync.f, kFrameRateMin, __FrameRateMax());
  // Exposure comes last because its maximum follows from the frame rate settled above.
  Node &exposure = nodes_.at("ExposureTime");
  exposure.f = std::clamp(exposure.f, kExposureMin, __ExposureMax());
}

double BenchNodeMap::GetFloat(const std::string &name) const { return __Find(name, Kind::FLOAT).f; }

double BenchNodeMap::GetFloatMin(const std::string &name) const { return __Find(name, Kind::FLOAT).fmin; }

double BenchNodeMap::GetFloatMax(const std::string &name) const {
  const Node &n = __Find(name, Kind::FLOAT);
  // These limits move with other nodes, so the stored fmax is bypassed for them.
  if (name == "ExposureTime") return __ExposureMax();
  if (name == "AcquisitionFrameRate" || name == "PTPSyncFrameRate") return __FrameRateMax();
  return n.fmax;
}

void BenchNodeMap::SetFloat(const std::string &name, double value) {
  Node &n = __FindWritable(name, Kind::FLOAT);
  if (name == "AcquisitionFrameRate" && !nodes_.at("AcquisitionFrameRateEnable").b)
    throw CameraLayerError(
        "Node AcquisitionFrameRate is not writable while AcquisitionFrameRateEnable is false");
  // The finite check is needed because NaN compares false with both bounds and would otherwise
  // pass.
  if (!std::isfinite(value) || value < GetFloatMin(name) || value > GetFloatMax(name))
    throw CameraLayerError("Value out of range for " + name);
  n.f = value;
  // Raising the rate can shorten the exposure: with rate control on, 90000 us at 10 Hz becomes
  // 49950 us when the rate is set to 20 Hz.
  __ClampDependents();
}

int64_t BenchNodeMap::GetInteger(const std::string &name) const { return __Find(name, Kind::INTEGER).i; }

int64_t BenchNodeMap::GetIntegerMin(const std::string &name) const {
  return __Find(name, Kind::INTEGER).imin;
}

// Size and offset limit each other so that their sum stays within the sensor. At full width
// OffsetX can only be 0; on a 2448-pixel sensor, a Width of 1000 allows offsets up to 1448.
// Callers must therefore shrink the size before moving the window.
int64_t BenchNodeMap::GetIntegerMax(const std::string &name) const {
  const Node &n = __Find(name, Kind::INTEGER);
  if (name == "Width") return config_.sensor_width - nodes_.at("OffsetX").i;
  if (name == "Height") return config_.sensor_height - nodes_.at("OffsetY").i;
  if (name == "OffsetX") return config_.sensor_width - nodes_.at("Width").i;
  if (name == "OffsetY") return config_.sensor_height - nodes_.at("Height").i;
  return n.imax;
}

void BenchNodeMap::SetInteger(const std::string &name, int64_t value) {
  Node &n = __FindWritable(name, Kind::INTEGER);
  if (value < GetIntegerMin(name) || value > GetIntegerMax(name))
    throw CameraLayerError("Value out of range for " + name);
  // Sizes and offsets step by the sensor's increment; a value between steps is lowered.
  n.i = value - (value - n.imin) % n.inc;
  // A new Height changes the frame-rate maximum, and through it the exposure maximum.
  __ClampDependents();
}

bool BenchNodeMap::GetBool(const std::string &name) const { return __Find(name, Kind::BOOL).b; }

void BenchNodeMap::SetBool(const std::string &name, bool value, int64_t now_ns) {
  Node &n = __FindWritable(name, Kind::BOOL);
  // Only a change from false to true restarts the PTP sequence; writing true again keeps the
  // original start time.
  if (name == "PtpEnable" && value && !n.b) ptp_enabled_at_ns_ = now_ns;
  // Leaves PTPSync start mode when PTP goes off, which together with the check in SetString keeps
  // PTPSync from being active without PtpEnable.
  if (name == "PtpEnable" && !value && nodes_.at("AcquisitionStartMode").s == "PTPSync")
    nodes_.at("AcquisitionStartMode").s = "Normal";
  n.b = value;
  // Switching AcquisitionFrameRateEnable changes the effective rate and so the longest exposure.
  __ClampDependents();
}

std::string BenchNodeMap::GetString(const std::string &name, int64_t now_ns) const {
  const Node &n = __Find(name, Kind::STRING);
  // The status is derived from elapsed time, and the node's stored string is never returned. Each
  // limit belongs to the next state: at exactly 1 s the answer is already "Listening".
  if (name == "PtpStatus") {
    if (!nodes_.at("PtpEnable").b) return "Disabled";
    const int64_t since = now_ns - ptp_enabled_at_ns_;
    if (since < kPtpListeningNs) return "Initializing";
    if (since < kPtpUncalibratedNs) return "Listening";
    if (since < kPtpSettledNs) return "Uncalibrated";
    return config_.ptp_role;
  }
  return n.s;
}

void BenchNodeMap::SetString(const std::string &name, const std::string &value) {
  Node &n = __FindWritable(name, Kind::STRING);
  // Checks run before the assignment, so a rejected value leaves the node unchanged.
  if (n.kind == Kind::ENUM) {
    if (std::find(n.entries.begin(), n.entries.end(), value) == n.entries.end())
      throw CameraLayerError("Entry '" + value + "' not found in " + name);
    if ((name == "TriggerSource" || name == "TriggerActivation") &&
        nodes_.at("AcquisitionStartMode").s == "PTPSync")
      throw CameraLayerError("Node " + name + " is locked in PTPSync start mode");
    if (name == "AcquisitionStartMode" && value == "PTPSync" && !nodes_.at("PtpEnable").b)
      throw CameraLayerError("PTPSync start mode needs PtpEnable");
  } else if (name == "DeviceUserID" && value.size() > kUserNameMax) {
    throw CameraLayerError("DeviceUserID longer than 15 characters");
  }
  n.s = value;
}

void BenchNodeMap::Execute(const std::string &name) {
  // Called only for its checks: it throws when the node is missing or not a command.
  __Find(name, Kind::COMMAND);
  if (name == "TriggerSoftware") {
    // Both conditions are tested when the command runs, so a refused trigger is never counted.
    if (nodes_.at("TriggerMode").s != "On" || nodes_.at("TriggerSource").s != "Software")
      throw CameraLayerError(
          "TriggerSoftware is not available unless trigger mode is on with source Software");
    ++pending_triggers_;
  } else if (name == "DeviceReset") {
    reset_requested_ = true;
  }
}

bool BenchNodeMap::TriggerModeOn() const { return nodes_.at("TriggerMode").s == "On"; }

// Takes one trigger from the shared counter, whether Execute or LineTrigger added it.
bool BenchNodeMap::TakeSoftwareTrigger() {
  if (pending_triggers_ <= 0) return false;
  --pending_triggers_;
  return true;
}

// A trigger that does not match the current source, or comes while trigger mode is off, is ignored
// without an error.
void BenchNodeMap::LineTrigger(const std::string &source) {
  if (TriggerModeOn() && nodes_.at("TriggerSource").s == source) ++pending_triggers_;
}

}  // namespace bench

#pragma once
// The node state of one simulated camera, under the GenICam names the
// acquisition code uses, with the rules of a real sensor: the exposure
// maximum follows the frame rate, the frame-rate maximum follows the height,
// Width/Height/PixelFormat/TriggerMode are locked while streaming, the PTP
// status runs through its start-up sequence, trigger source and activation
// are locked in PTPSync start mode. Pure core: no locks, no threads; time is
// passed in. Failures throw zandel_sdk::CameraLayerError.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct BenchNodeMapConfig {
  int sensor_width = 2448;
  int sensor_height = 2048;
  int roi_min = 64;              // minimum width and height
  int roi_inc = 8;               // step of sizes and offsets
  double max_frame_rate = 24.0;  // Hz at full sensor height
  double pixel_size_um = 3.45;
  std::string user_name;
  std::string serial_number;
  std::string model_name;
  int64_t mac_address = 0;
  std::string ptp_role = "Slave";  // PtpStatus once the start-up sequence is over
};

class BenchNodeMap {
 public:
  // PtpStatus after PtpEnable := true: "Initializing" for 1 s, "Listening"
  // until 3 s, "Uncalibrated" until 4 s, then the configured role.
  static constexpr int64_t kPtpListeningNs = 1000000000;
  static constexpr int64_t kPtpUncalibratedNs = 3000000000;
  static constexpr int64_t kPtpSettledNs = 4000000000;

  explicit BenchNodeMap(const BenchNodeMapConfig &config);
  // The transport-layer stream node map of a device.
  static BenchNodeMap StreamMap();

  double GetFloat(const std::string &name) const;
  double GetFloatMin(const std::string &name) const;
  double GetFloatMax(const std::string &name) const;
  void SetFloat(const std::string &name, double value);
  int64_t GetInteger(const std::string &name) const;
  int64_t GetIntegerMin(const std::string &name) const;
  int64_t GetIntegerMax(const std::string &name) const;
  void SetInteger(const std::string &name, int64_t value);
  bool GetBool(const std::string &name) const;
  void SetBool(const std::string &name, bool value, int64_t now_ns);
  std::string GetString(const std::string &name, int64_t now_ns) const;
  void SetString(const std::string &name, const std::string &value);
  // Runs a command node; returns the name for the device to act on
  // ("DeviceReset"), counts software triggers.
  void Execute(const std::string &name);

  // Streaming locks the size and format nodes.
  void SetStreaming(bool streaming) { streaming_ = streaming; }
  // The rate frames come at while free-running (Hz).
  double EffectiveFrameRate() const;
  bool TriggerModeOn() const;
  // Takes one pending software trigger, if any.
  bool TakeSoftwareTrigger();
  bool SoftwareTriggerPending() const { return pending_triggers_ > 0; }
  // A line trigger from outside (bench tests): counts when the trigger source is that line.
  void LineTrigger(const std::string &source);
  bool ResetRequested() const { return reset_requested_; }

  // Fault injection: a removed node answers as a missing node.
  void RemoveNode(const std::string &name) { removed_.insert(name); }
  void RestoreNode(const std::string &name) { removed_.erase(name); }
  void SetPtpRole(const std::string &role) { config_.ptp_role = role; }
  const BenchNodeMapConfig &Config() const { return config_; }
  // Factory settings again; the user-defined name survives, as in the camera's flash.
  void ResetToDefaults();

 private:
  enum class Kind { FLOAT, INTEGER, BOOL, ENUM, STRING, COMMAND };
  struct Node {
    Kind kind = Kind::FLOAT;
    double f = 0, fmin = 0, fmax = 0;
    int64_t i = 0, imin = 0, imax = 0, inc = 1;
    bool b = false;
    std::string s;
    std::vector<std::string> entries;
    bool writable = true;
    bool locked_while_streaming = false;
  };
  BenchNodeMap() = default;
  const Node &__Find(const std::string &name, Kind kind) const;
  Node &__FindWritable(const std::string &name, Kind kind);
  void __Build();
  void __ClampDependents();
  double __ExposureMax() const;
  double __FrameRateMax() const;

  BenchNodeMapConfig config_;
  std::map<std::string, Node> nodes_;
  std::set<std::string> removed_;
  bool streaming_ = false;
  bool reset_requested_ = false;
  int pending_triggers_ = 0;
  int64_t ptp_enabled_at_ns_ = 0;
};

}  // namespace bench

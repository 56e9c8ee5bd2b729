#pragma once
// The simulated bench as a camera layer backend: cameras that list, open,
// answer every node the acquisition code uses and stream frames of a beam
// placed by the bench optics (optics_model.h), paced by the clock it is given.
// Bench time starts at 0 when the layer is made: frame timestamps and the
// optics' drift run from there.
//
// Threads: the layer's system calls come from the GUI and busy-work threads,
// node accesses from any thread, stream calls from one acquisition thread per
// device. Each simulated camera has one lock (its node state and stream
// state); the world (optics, counters, beam) has its own, taken briefly per
// frame. Fault injection and settings may be called from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "axis_counter_source.h"
#include "bench_camera_node_map.h"
#include "bench_camera_renderer.h"
#include "camera_layer.h"
#include "clock.h"
#include "optics_model.h"

namespace bench {

// One simulated camera as it is built into the bench.
struct BenchCameraSpec {
  std::string user_name;  // "DeviceUserID"; may be empty
  std::string serial_number;
  std::string model_name = "Bench GigE 5.0MP Mono";
  int field = 0;                   // optics field it looks at: 0 near, 1 far
  std::string ptp_role = "Slave";  // PtpStatus once PTP has settled
};

struct BenchOptions {
  int frame_width = 2448;  // sensor size of every camera
  int frame_height = 2048;
  uint64_t seed = 1;                     // the same seed gives the same frames
  std::shared_ptr<::Clock> clock;        // null: wall-clock pacing (RealClock())
  std::vector<BenchCameraSpec> cameras;  // empty: DefaultCameras()
  OpticsParameters optics;
  BeamParameters beam;
  double max_frame_rate = 24.0;  // Hz at full sensor height
  int roi_min = 64;
  int roi_inc = 8;

  // Near and far camera, named "NearField" and "FarField" (serials BN0001,
  // BN0002), the near one PTP master.
  static std::vector<BenchCameraSpec> DefaultCameras();
};

class BenchCameraLayer;
class BenchCameraDevice;
struct BenchWorld;

// The simulated camera hardware: it persists while devices are opened and
// destroyed on it, as a real camera does.
class BenchCamera {
 public:
  BenchCamera(const BenchCameraSpec &camera_spec, int index, const BenchOptions &options,
              std::shared_ptr<BenchWorld> world);
  ~BenchCamera();

  const BenchCameraSpec &CameraSpec() const { return camera_spec_; }
  // Writes the stored user-defined name directly, as a vendor tool would.
  void SetUserName(const std::string &name);
  void SetPtpRole(const std::string &role);

  // Faults, any thread:
  // the next `count` image waits fail with a time-out after the full wait;
  void InjectImageTimeouts(int count);
  // the next `count` frames arrive with packets missing (status
  // MISSING_PACKETS), each in its frame period, as a lossy link delivers them;
  void InjectIncompleteImages(int count);
  // the cable is pulled: an open device reports itself disconnected, every
  // access fails, and the camera is not listed until Replug();
  void InjectDeviceLoss();
  void Replug();
  // the node answers as missing until restored;
  void RemoveNode(const std::string &name);
  void RestoreNode(const std::string &name);
  // the next opened device lacks "StreamBufferHandlingMode", so the set-up fails;
  void FailNextConfigure();
  // the next stream start is refused.
  void FailNextStreamStart();
  // an edge on an input line (counts while triggered from that line).
  void LineTrigger(const std::string &source);

  bool IsPlugged() const;
  bool IsOpen() const;
  uint64_t FramesDelivered() const { return frames_delivered_.load(); }
  // Steady-clock time (ns) at which the last image was ready to hand out;
  // the benchmark measures delivery overhead from here.
  int64_t LastImageReadyNs() const { return last_ready_ns_.load(); }

 private:
  friend class BenchCameraDevice;
  friend class BenchCameraLayer;

  BenchCameraSpec camera_spec_;
  int index_;
  std::shared_ptr<BenchWorld> world_;

  mutable std::mutex m_;        // guards everything below
  std::condition_variable cv_;  // stream waits: stop, loss, triggers
  BenchNodeMap nodes_;
  BenchNodeMap stream_nodes_;
  bool plugged_ = true;
  bool fail_next_configure_ = false;
  bool fail_next_stream_start_ = false;
  uint64_t session_ = 0;       // the open device's session; 0 when none
  uint64_t lost_session_ = 0;  // a session that lost its connection
  int injected_timeouts_ = 0;
  int injected_incomplete_ = 0;
  std::atomic<uint64_t> frames_delivered_{0};
  std::atomic<int64_t> last_ready_ns_{0};
};

class BenchCameraLayer : public zandel_sdk::CameraLayer {
 public:
  explicit BenchCameraLayer(BenchOptions options = {});
  ~BenchCameraLayer() override;

  void UpdateDevices(int64_t timeout_ms) override;
  std::vector<zandel_sdk::CameraLayerDeviceInfo> Devices() override;
  zandel_sdk::CameraLayerDevice *CreateDevice(const zandel_sdk::CameraLayerDeviceInfo &info) override;
  void DestroyDevice(zandel_sdk::CameraLayerDevice *device) override;

  int CameraCount() const { return static_cast<int>(cameras_.size()); }
  BenchCamera &Camera(int index) { return *cameras_.at(index); }
  BenchCamera *FindCamera(const std::string &serial_number);
  ::Clock &Clock();
  // Bench time (ns since the layer was made). Any thread.
  int64_t NowNs() const;

  // The mount emulator's step counters; null reads as all counters 0. Any thread.
  void SetCounterSource(std::shared_ptr<const AxisCounterSource> counters);
  void SetOpticsParameters(const OpticsParameters &params);
  OpticsParameters GetOpticsParameters() const;
  // Beam shape and brightness (rebuilds the cached background). Any thread.
  void SetBeamParameters(const BeamParameters &beam);
  // Where field 0 or 1 would see the beam now (sensor pixels).
  BeamOffset BeamCentreNow(int field) const;
  // How long UpdateDevices takes, waited on the bench clock (a GigE Vision
  // discovery takes about a second); 0, the default, returns at once. Any thread.
  void SetDeviceRefreshDelay(double ms);
  // UpdateDevices calls so far. Any thread.
  int DeviceRefreshCount() const { return refresh_count_.load(); }

 private:
  BenchOptions options_;
  std::shared_ptr<BenchWorld> world_;
  std::vector<std::unique_ptr<BenchCamera>> cameras_;
  std::mutex devices_lock_;
  std::vector<std::unique_ptr<BenchCameraDevice>> open_;
  std::atomic<double> refresh_delay_ms_{0};
  std::atomic<int> refresh_count_{0};
  StopSignal refresh_stop_;  // raised by the destructor: a refresh in progress ends
};

}  // namespace bench

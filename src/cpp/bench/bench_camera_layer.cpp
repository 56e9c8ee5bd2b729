/*
 * Simulates cameras that produce frames on demand: no thread makes them, GetImage works out from
 * the clock which frame is due and draws it in the caller's thread. The layer owns the cameras and
 * the opened devices, and each device works on its camera's nodes, flags and mutex. A session
 * number ties a device to its camera, so a device left over from a lost connection stays dead
 * while a newer one runs. Frame drawing combines the camera's node settings with the shared
 * world's optics, counters and renderer. A device must be created, then its stream started, before
 * images can be fetched, and every image has to be requeued to free its buffer.
 */
#include "bench_camera_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bench {
using zandel_sdk::CameraLayerDevice;
using zandel_sdk::CameraLayerDeviceInfo;
using zandel_sdk::CameraLayerError;
using zandel_sdk::CameraLayerImage;
using zandel_sdk::CameraLayerNodeMap;

// What every camera of one bench shares: the clock, the optics, the mount's
// counters and the renderer. `lock` guards optics, counters and renderer.
struct BenchWorld {
  std::shared_ptr<::Clock> clock;
  // The clock's reading when the bench was made: its steady time has an
  // origin of its own, bench time starts at 0.
  int64_t start_ns = 0;
  // With a start reading of 5000 and a clock now at 7500, bench time is 2500. The clock and
  // start_ns are set once, before any camera exists, so no lock is needed.
  int64_t NowNs() const { return clock->SteadyNs() - start_ns; }
  // Waits until bench time deadline_ns (see Clock::WaitUntil).
  bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadline_ns,
                 const std::function<bool()> &wake) const {
    // The clock counts from its own origin, so the start is added back to the bench deadline.
    return clock->WaitUntil(lock, cv, start_ns + deadline_ns, wake);
  }
  uint64_t seed = 1;
  mutable std::mutex lock;
  OpticsModel optics;
  // Null until SetCounterSource is called.
  std::shared_ptr<const AxisCounterSource> counters;
  // Replaced as a whole and not changed in place, so a frame being drawn can go on using the one
  // it took.
  std::shared_ptr<const BeamRenderer> renderer;
};

namespace {

// One stream buffer. The device owns it and reuses it for later frames, so its contents hold only
// until it is requeued and handed out again.
class BenchImage : public CameraLayerImage {
 public:
  const uint8_t *Data() const override { return pixels.data(); }
  int Width() const override { return width; }
  int Height() const override { return height; }
  const zandel_sdk::CameraLayerFrameMetadata &Metadata() const override { return metadata; }
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  zandel_sdk::CameraLayerFrameMetadata metadata;
};

}  // namespace

// ---- the opened device ------------------------------------------------------

class BenchCameraDevice : public CameraLayerDevice {
 public:
  BenchCameraDevice(BenchCamera &camera, uint64_t session)
      : camera_(camera), session_(session), node_map_(*this, false), stream_map_(*this, true) {}
  // Stopping here resets the camera's streaming state even when the caller destroys a device that
  // is still streaming.
  ~BenchCameraDevice() override { StopStream(); }

  BenchCamera &Camera() { return camera_; }
  uint64_t Session() const { return session_; }

  bool IsConnected() override {
    std::lock_guard<std::mutex> g(camera_.m_);
    return __ConnectedLocked();
  }
  CameraLayerNodeMap &NodeMap() override { return node_map_; }
  CameraLayerNodeMap &StreamNodeMap() override { return stream_map_; }

  void StartStream(int buffer_count) override {
    std::lock_guard<std::mutex> g(camera_.m_);
    __RequireConnectedLocked();
    if (streaming_) throw CameraLayerError("Stream already started");
    if (buffer_count <= 0) throw CameraLayerError("Stream needs at least one buffer");
    // The flag is cleared before the throw, so just one start is refused and a retry can succeed.
    if (camera_.fail_next_stream_start_) {
      camera_.fail_next_stream_start_ = false;
      throw CameraLayerError("Stream start refused");
    }
    // Buffers of the previous stream are freed here, so image pointers from it must no longer be
    // used.
    images_.clear();
    free_.clear();
    for (int i = 0; i < buffer_count; ++i) {
      images_.push_back(std::make_unique<BenchImage>());
      free_.push_back(images_.back().get());
    }
    streaming_ = true;
    camera_.nodes_.SetStreaming(true);
    // The first frame is due one full period after the start, not at once.
    last_frame_ns_ = camera_.world_->NowNs();
    frame_id_ = 0;
  }

  CameraLayerImage *GetImage(int64_t timeout_ms) override {
    const BenchWorld &world = *camera_.world_;
    std::unique_lock<std::mutex> lock(camera_.m_);
    // Milliseconds to nanoseconds: 100 becomes 100,000,000. A negative time-out counts as 0, which
    // still delivers a frame that is already due, because due frames are tested before the
    // deadline.
    const int64_t deadline = world.NowNs() + std::max<int64_t>(0, timeout_ms) * 1000000;
    // Ends a wait early on loss or stop. The loop then goes round and its first two checks throw
    // the matching error.
    auto interrupted = [&] { return !__ConnectedLocked() || !streaming_; };
    int64_t frame_ns = 0;
    uint64_t frames_made = 1;  // the frames the camera made since the last one handed out
    for (;;) {
      __RequireConnectedLocked();
      if (!streaming_) throw CameraLayerError("Stream not started");
      // Tested on every pass, so a fault injected during a wait takes effect when that wait next
      // wakes. The wait runs to the full deadline even if a frame falls due meanwhile.
      if (camera_.injected_timeouts_ > 0) {
        --camera_.injected_timeouts_;
        world.WaitUntil(lock, camera_.cv_, deadline, interrupted);
        __RequireConnectedLocked();
        throw CameraLayerError("Image time-out");
      }
      const int64_t now = world.NowNs();
      if (camera_.nodes_.TriggerModeOn()) {
        if (camera_.nodes_.TakeSoftwareTrigger()) {
          // A triggered frame is stamped with the moment it is taken, not with a multiple of the
          // frame period.
          frame_ns = now;
          frames_made = 1;
          break;
        }
        if (now >= deadline) throw CameraLayerError("Image time-out");
        world.WaitUntil(lock, camera_.cv_, deadline,
                        [&] { return interrupted() || camera_.nodes_.SoftwareTriggerPending(); });
        continue;
      }
      // Worked out again on every pass, so a changed frame rate counts from the next wake-up. At
      // 24 Hz the period is 41,666,666 ns.
      const int64_t period = static_cast<int64_t>(1.0e9 / camera_.nodes_.EffectiveFrameRate());
      const int64_t next = last_frame_ns_ + period;
      if (now >= next) {
        if (camera_.stream_nodes_.GetString("StreamBufferHandlingMode", now) == "NewestOnly") {
          // Steps forward in whole periods, which keeps the timestamps on the frame grid however
          // late the call is. With a period of 40 ms and 130 ms gone, the frame is the one at 120
          // ms.
          frame_ns = last_frame_ns_ + ((now - last_frame_ns_) / period) * period;
        } else {
          // Oldest first: the frames since the last one wait in the buffers;
          // more than the buffers hold are dropped, oldest first.
          const int64_t held = static_cast<int64_t>(images_.size()) - 1;
          // Example with 3 buffers, so 2 held: after 10 periods the frame handed out is number 10
          // - 2 = 8, and the 7 before it are dropped. After 2 periods the formula gives 0, and the
          // maximum with next raises it to the first frame.
          frame_ns = std::max(next, last_frame_ns_ + ((now - last_frame_ns_) / period - held) * period);
        }
        // Counts skipped frames too, so a gap in the frame ids shows the caller how many were
        // dropped.
        frames_made = static_cast<uint64_t>((frame_ns - last_frame_ns_) / period);
        break;
      }
      if (now >= deadline) throw CameraLayerError("Image time-out");
      // Wakes at the next frame or the deadline, whichever comes first, then decides again from
      // the clock.
      world.WaitUntil(lock, camera_.cv_, std::min(next, deadline), interrupted);
    }
    // Thrown before last_frame_ns_ and frame_id_ move, so in free run the frame times and ids
    // carry on unbroken once a buffer is requeued.
    if (free_.empty()) throw CameraLayerError("No free buffer: every buffer is still out");
    BenchImage *image = free_.back();
    free_.pop_back();
    last_frame_ns_ = frame_ns;
    frame_id_ += frames_made;
    image->metadata.frame_id = frame_id_;
    image->metadata.timestamp_ns = frame_ns;
    // Comes after the id and timestamp are set: a damaged frame uses up an id like a good one. It
    // has size 0 by 0, is not counted as delivered, and its buffer still has to be requeued.
    if (camera_.injected_incomplete_ > 0) {
      --camera_.injected_incomplete_;
      image->metadata.status = zandel_sdk::CameraLayerImageStatus::MISSING_PACKETS;
      image->width = image->height = 0;
      return image;
    }
    image->metadata.status = zandel_sdk::CameraLayerImageStatus::COMPLETE;

    // A snapshot of what the frame shows, then draw it outside the camera lock.
    const int w = static_cast<int>(camera_.nodes_.GetInteger("Width"));
    const int h = static_cast<int>(camera_.nodes_.GetInteger("Height"));
    const int off_x = static_cast<int>(camera_.nodes_.GetInteger("OffsetX"));
    const int off_y = static_cast<int>(camera_.nodes_.GetInteger("OffsetY"));
    const double exposure = camera_.nodes_.GetFloat("ExposureTime");
    const double gain = camera_.nodes_.GetFloat("Gain");
    // Drawing without the lock lets node access and StopStream go on meanwhile. The buffer has
    // already left free_, so no other call can pick it. It also means the camera and world locks
    // are not held together here.
    lock.unlock();
    image->metadata.exposure = exposure;
    image->metadata.gain = gain;

    std::shared_ptr<const BeamRenderer> renderer;
    BeamOffset centre;
    {
      BenchWorld &world = *camera_.world_;
      std::lock_guard<std::mutex> g(world.lock);
      // The shared pointer keeps this renderer alive if SetBeamParameters swaps in another during
      // the drawing.
      renderer = world.renderer;
      const auto mirror = world.optics.MirrorAxes(world.counters.get());
      // The beam is placed for the frame's own time in seconds, so 2,500,000,000 ns gives 2.5,
      // while the mirror counters are read as they stand now.
      centre = world.optics.BeamCentre(camera_.camera_spec_.field, frame_ns * 1e-9, renderer->SensorWidth(),
                                       renderer->SensorHeight(), mirror);
    }
    image->width = w;
    image->height = h;
    // One byte per pixel; a full 2448 by 2048 frame takes 5,013,504 bytes. The cast makes the
    // multiplication run in size_t rather than int.
    image->pixels.resize(static_cast<size_t>(w) * h);
    // Built from bench seed, camera index and frame time, so two cameras get different seeds for
    // the same instant and a repeated run gets the same ones.
    const uint64_t frame_seed =
        BeamRenderer::MixSeed(BeamRenderer::MixSeed(camera_.world_->seed, camera_.index_), frame_ns);
    renderer->Render(image->pixels.data(), off_x, off_y, w, h, centre.x, centre.y,
                     BeamRenderer::PeakLevel(renderer->Beam(), exposure, gain), frame_seed);
    camera_.frames_delivered_.fetch_add(1);
    // Real time even when the bench runs on another clock, so do not compare it with frame
    // timestamps.
    camera_.last_ready_ns_.store(RealClock().SteadyNs());
    return image;
  }

  // Needs neither a connection nor a running stream, so images still out after a loss or a stop
  // can be given back.
  void RequeueImage(CameraLayerImage *image) override {
    std::lock_guard<std::mutex> g(camera_.m_);
    for (auto &owned : images_)
      if (owned.get() == image) {
        // A second requeue of the same buffer is ignored; listing it twice would hand one buffer
        // out as two images.
        if (std::find(free_.begin(), free_.end(), owned.get()) == free_.end()) free_.push_back(owned.get());
        return;
      }
    throw CameraLayerError("Requeue of an unknown buffer");
  }

  void StopStream() override {
    std::lock_guard<std::mutex> g(camera_.m_);
    // Makes repeated calls harmless, as when the destructor follows an explicit stop. There is no
    // connection check, so a lost device can be stopped too.
    if (!streaming_) return;
    streaming_ = false;
    camera_.nodes_.SetStreaming(false);
    // Wakes a GetImage in progress, which then throws because the stream is no longer started.
    camera_.cv_.notify_all();
  }

 private:
  // Node access through the camera's lock; a lost device refuses everything.
  class Map : public CameraLayerNodeMap {
   public:
    Map(BenchCameraDevice &d, bool stream) : d_(d), stream_(stream) {}
    double GetFloat(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetFloat(n); });
    }
    double GetFloatMin(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetFloatMin(n); });
    }
    double GetFloatMax(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetFloatMax(n); });
    }
    void SetFloat(const std::string &n, double v) override {
      Do([&](BenchNodeMap &m) {
        m.SetFloat(n, v);
        return 0;
      });
    }
    int64_t GetInteger(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetInteger(n); });
    }
    int64_t GetIntegerMin(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetIntegerMin(n); });
    }
    int64_t GetIntegerMax(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetIntegerMax(n); });
    }
    void SetInteger(const std::string &n, int64_t v) override {
      Do([&](BenchNodeMap &m) {
        m.SetInteger(n, v);
        return 0;
      });
    }
    bool GetBool(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetBool(n); });
    }
    void SetBool(const std::string &n, bool v) override {
      Do([&](BenchNodeMap &m) {
        m.SetBool(n, v, d_.camera_.world_->NowNs());
        return 0;
      });
    }
    std::string GetString(const std::string &n) override {
      return Do([&](BenchNodeMap &m) { return m.GetString(n, d_.camera_.world_->NowNs()); });
    }
    void SetString(const std::string &n, const std::string &v) override {
      Do([&](BenchNodeMap &m) {
        m.SetString(n, v);
        return 0;
      });
    }
    void Execute(const std::string &n) override {
      Do([&](BenchNodeMap &m) {
        m.Execute(n);
        if (m.ResetRequested()) {
          // The camera restarts: this connection ends, the camera comes back
          // with factory settings (its user-defined name kept).
          m.ResetToDefaults();
          // Only the session is marked lost; the camera stays plugged in, so it is still listed
          // and can be opened again at once.
          d_.camera_.lost_session_ = d_.session_;
        }
        // A waiting GetImage must look again, either for a software trigger or for the connection
        // a reset has just ended.
        d_.camera_.cv_.notify_all();
        return 0;
      });
    }

   private:
    // Every node access passes through here: lock, connection check, then the call on the stream
    // or camera nodes. The mutex is not recursive, so the callable must use the map it is given
    // and not call back into this class.
    template <typename F>
    auto Do(F &&f) -> decltype(f(std::declval<BenchNodeMap &>())) {
      std::lock_guard<std::mutex> g(d_.camera_.m_);
      d_.__RequireConnectedLocked();
      return f(stream_ ? d_.camera_.stream_nodes_ : d_.camera_.nodes_);
    }
    BenchCameraDevice &d_;
    bool stream_;
  };

  bool __ConnectedLocked() const {
    // After a loss and a replug, plugged_ is true again but lost_session_ still names the old
    // session, so the old device stays disconnected. Once a new device is open, session_ differs
    // from the old number as well.
    return camera_.plugged_ && camera_.session_ == session_ && camera_.lost_session_ != session_;
  }
  void __RequireConnectedLocked() const {
    if (!__ConnectedLocked()) throw CameraLayerError("Device connection lost");
  }

  // Not owned: the camera must outlive the device.
  BenchCamera &camera_;
  uint64_t session_;
  Map node_map_;
  Map stream_map_;
  // Stream state, guarded by camera_.m_.
  bool streaming_ = false;
  // Time of the last frame handed out, or of the stream start before the first one; the next due
  // time is counted from it.
  int64_t last_frame_ns_ = 0;
  uint64_t frame_id_ = 0;  // the last frame's id; the first of a stream is 1
  std::vector<std::unique_ptr<BenchImage>> images_;
  // Points into images_; a buffer missing from this list is with the caller.
  std::vector<BenchImage *> free_;
};

// ---- the camera ---------------------------------------------------------------

std::vector<BenchCameraSpec> BenchOptions::DefaultCameras() {
  BenchCameraSpec near_cam;
  near_cam.user_name = "NearField";
  near_cam.serial_number = "BN0001";
  near_cam.field = 0;
  near_cam.ptp_role = "Master";
  BenchCameraSpec far_cam;
  far_cam.user_name = "FarField";
  far_cam.serial_number = "BN0002";
  far_cam.field = 1;
  far_cam.ptp_role = "Slave";
  // The order sets each camera's index, which goes into its address and its frame seeds.
  return {near_cam, far_cam};
}

namespace {
BenchNodeMapConfig NodeConfig(const BenchCameraSpec &camera_spec, int index, const BenchOptions &o) {
  BenchNodeMapConfig c;
  c.sensor_width = o.frame_width;
  c.sensor_height = o.frame_height;
  c.roi_min = o.roi_min;
  c.roi_inc = o.roi_inc;
  c.max_frame_rate = o.max_frame_rate;
  c.user_name = camera_spec.user_name;
  c.serial_number = camera_spec.serial_number;
  c.model_name = camera_spec.model_name;
  // Index 0 gets the base plus 1, index 1 the base plus 2, so the addresses differ within a bench.
  c.mac_address = 0x1C0FAF000000LL + index + 1;
  c.ptp_role = camera_spec.ptp_role;
  return c;
}
}  // namespace

BenchCamera::BenchCamera(const BenchCameraSpec &camera_spec, int index, const BenchOptions &options,
                         std::shared_ptr<BenchWorld> world)
    : camera_spec_(camera_spec),
      index_(index),
      world_(std::move(world)),
      nodes_(NodeConfig(camera_spec, index, options)),
      stream_nodes_(BenchNodeMap::StreamMap()) {}

BenchCamera::~BenchCamera() = default;

void BenchCamera::SetUserName(const std::string &name) {
  std::lock_guard<std::mutex> g(m_);
  nodes_.SetString("DeviceUserID", name);
}
void BenchCamera::SetPtpRole(const std::string &role) {
  std::lock_guard<std::mutex> g(m_);
  nodes_.SetPtpRole(role);
}
void BenchCamera::InjectImageTimeouts(int count) {
  std::lock_guard<std::mutex> g(m_);
  // Counts add up, so 2 and then 3 give 5, and negative counts are ignored. CreateDevice sets the
  // total back to 0, so inject after opening.
  injected_timeouts_ += std::max(0, count);
}
void BenchCamera::InjectIncompleteImages(int count) {
  std::lock_guard<std::mutex> g(m_);
  injected_incomplete_ += std::max(0, count);
}
void BenchCamera::InjectDeviceLoss() {
  std::lock_guard<std::mutex> g(m_);
  plugged_ = false;
  // Remembered separately from plugged_, so that replugging does not revive the open device. With
  // no device open this stores 0, which matches no real session since those start at 1.
  lost_session_ = session_;
  cv_.notify_all();
}
void BenchCamera::Replug() {
  std::lock_guard<std::mutex> g(m_);
  plugged_ = true;
}
void BenchCamera::RemoveNode(const std::string &name) {
  std::lock_guard<std::mutex> g(m_);
  nodes_.RemoveNode(name);
}
void BenchCamera::RestoreNode(const std::string &name) {
  std::lock_guard<std::mutex> g(m_);
  nodes_.RestoreNode(name);
}
void BenchCamera::FailNextConfigure() {
  std::lock_guard<std::mutex> g(m_);
  fail_next_configure_ = true;
}
void BenchCamera::FailNextStreamStart() {
  std::lock_guard<std::mutex> g(m_);
  fail_next_stream_start_ = true;
}
void BenchCamera::LineTrigger(const std::string &source) {
  std::lock_guard<std::mutex> g(m_);
  nodes_.LineTrigger(source);
  cv_.notify_all();
}
bool BenchCamera::IsPlugged() const {
  std::lock_guard<std::mutex> g(m_);
  return plugged_;
}
bool BenchCamera::IsOpen() const {
  std::lock_guard<std::mutex> g(m_);
  // Stays true for a lost device until it is destroyed or replaced.
  return session_ != 0;
}

// ---- the layer ------------------------------------------------------------------

BenchCameraLayer::BenchCameraLayer(BenchOptions options) : options_(std::move(options)) {
  // The process's real clock, not owned: it outlives every bench.
  if (!options_.clock) options_.clock = std::shared_ptr<::Clock>(&RealClock(), [](::Clock *) {});
  if (options_.cameras.empty()) options_.cameras = BenchOptions::DefaultCameras();
  world_ = std::make_shared<BenchWorld>();
  // The world is filled in before the cameras are made, since they share it from construction on.
  world_->clock = options_.clock;
  world_->start_ns = options_.clock->SteadyNs();
  world_->seed = options_.seed;
  world_->optics.SetParameters(options_.optics);
  world_->renderer = std::make_shared<BeamRenderer>(options_.frame_width, options_.frame_height,
                                                    options_.seed, options_.beam);
  for (size_t i = 0; i < options_.cameras.size(); ++i)
    cameras_.push_back(
        std::make_unique<BenchCamera>(options_.cameras[i], static_cast<int>(i), options_, world_));
}

BenchCameraLayer::~BenchCameraLayer() {
  refresh_stop_.Raise();
  std::lock_guard<std::mutex> g(devices_lock_);
  // Destroying a device stops its stream, which locks and changes its camera, so this has to
  // happen while the cameras still exist.
  open_.clear();
}

void BenchCameraLayer::UpdateDevices(int64_t) {
  // Counted before the delay, so a refresh still in progress is included. Devices() reads the live
  // camera state and does not depend on this call.
  ++refresh_count_;
  const double delay = refresh_delay_ms_.load();
  if (delay > 0) world_->clock->SleepFor(refresh_stop_, delay);
}

void BenchCameraLayer::SetDeviceRefreshDelay(double ms) { refresh_delay_ms_.store(ms > 0 ? ms : 0); }

std::vector<CameraLayerDeviceInfo> BenchCameraLayer::Devices() {
  std::vector<CameraLayerDeviceInfo> infos;
  for (const auto &c : cameras_) {
    std::lock_guard<std::mutex> g(c->m_);
    if (!c->plugged_) continue;
    CameraLayerDeviceInfo info;
    info.user_defined_name = c->nodes_.GetString("DeviceUserID", 0);
    info.serial_number = c->camera_spec_.serial_number;
    info.model_name = c->camera_spec_.model_name;
    // The serial number doubles as the device id, which CreateDevice looks up through FindCamera.
    info.device_id = c->camera_spec_.serial_number;
    infos.push_back(info);
  }
  return infos;
}

// Takes no lock, since the camera list and the specs stay fixed after construction. The layer
// keeps ownership of the result.
BenchCamera *BenchCameraLayer::FindCamera(const std::string &serial_number) {
  for (auto &c : cameras_)
    if (c->camera_spec_.serial_number == serial_number) return c.get();
  return nullptr;
}

CameraLayerDevice *BenchCameraLayer::CreateDevice(const CameraLayerDeviceInfo &info) {
  BenchCamera *camera = FindCamera(info.device_id);
  if (!camera) throw CameraLayerError("No camera with id " + info.device_id);
  // Shared by all layers in the process and starting at 1, which leaves 0 free to mean that no
  // device is open.
  static std::atomic<uint64_t> next_session{1};
  uint64_t session = 0;
  {
    std::lock_guard<std::mutex> g(camera->m_);
    if (!camera->plugged_) throw CameraLayerError("Camera " + info.device_id + " does not answer");
    // A camera whose session was lost may be opened again even before the old device is destroyed.
    if (camera->session_ != 0 && camera->lost_session_ != camera->session_)
      throw CameraLayerError("Camera " + info.device_id + " is in use");
    session = next_session.fetch_add(1);
    camera->session_ = session;
    camera->injected_timeouts_ = 0;
    camera->injected_incomplete_ = 0;
    // Stream nodes start afresh with each device, while the camera nodes keep their settings from
    // one device to the next.
    camera->stream_nodes_ = BenchNodeMap::StreamMap();
    if (camera->fail_next_configure_) {
      camera->stream_nodes_.RemoveNode("StreamBufferHandlingMode");
      camera->fail_next_configure_ = false;
    }
  }
  auto device = std::make_unique<BenchCameraDevice>(*camera, session);
  CameraLayerDevice *raw = device.get();
  std::lock_guard<std::mutex> g(devices_lock_);
  open_.push_back(std::move(device));
  return raw;
}

void BenchCameraLayer::DestroyDevice(CameraLayerDevice *device) {
  std::unique_ptr<BenchCameraDevice> owned;
  {
    // The lock covers only the list. The device is destroyed after its release, because stopping
    // the stream takes the camera's lock.
    std::lock_guard<std::mutex> g(devices_lock_);
    auto it = std::find_if(open_.begin(), open_.end(), [&](const auto &d) { return d.get() == device; });
    if (it == open_.end()) throw CameraLayerError("Destroy of an unknown device");
    owned = std::move(*it);
    open_.erase(it);
  }
  BenchCamera &camera = owned->Camera();
  const uint64_t session = owned->Session();
  owned.reset();
  std::lock_guard<std::mutex> g(camera.m_);
  // A device opened after a loss keeps its session.
  if (camera.session_ == session) camera.session_ = 0;
}

::Clock &BenchCameraLayer::Clock() { return *world_->clock; }

int64_t BenchCameraLayer::NowNs() const { return world_->NowNs(); }

void BenchCameraLayer::SetCounterSource(std::shared_ptr<const AxisCounterSource> counters) {
  std::lock_guard<std::mutex> g(world_->lock);
  world_->counters = std::move(counters);
}

void BenchCameraLayer::SetOpticsParameters(const OpticsParameters &params) {
  std::lock_guard<std::mutex> g(world_->lock);
  world_->optics.SetParameters(params);
}

OpticsParameters BenchCameraLayer::GetOpticsParameters() const {
  std::lock_guard<std::mutex> g(world_->lock);
  return world_->optics.Parameters();
}

void BenchCameraLayer::SetBeamParameters(const BeamParameters &beam) {
  // Built before the lock is taken, so frames and optics calls do not wait for it.
  auto renderer =
      std::make_shared<BeamRenderer>(options_.frame_width, options_.frame_height, options_.seed, beam);
  std::lock_guard<std::mutex> g(world_->lock);
  world_->renderer = std::move(renderer);
}

BeamOffset BenchCameraLayer::BeamCentreNow(int field) const {
  // One lock over the whole calculation, so counters, optics and sensor size belong to the same
  // state.
  std::lock_guard<std::mutex> g(world_->lock);
  const auto mirror = world_->optics.MirrorAxes(world_->counters.get());
  return world_->optics.BeamCentre(field, world_->NowNs() * 1e-9, world_->renderer->SensorWidth(),
                                   world_->renderer->SensorHeight(), mirror);
}

}  // namespace bench

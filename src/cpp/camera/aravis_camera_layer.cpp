#include "aravis_camera_layer.h"

#include <arv.h>
#include <unistd.h>

#include <QDebug>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "control_watch.h"
#include "frame_id_carry.h"
#include "gobject_handle.h"

namespace zandel_sdk {
namespace {

[[noreturn]] void Fail(const std::string &what, const GErrorHandle &error) {
  throw CameraLayerError(what + (error ? std::string(": ") + error.message() : std::string()));
}

// Names older cameras use for the same features.
const char *FallbackName(const std::string &name) {
  if (name == "ExposureTime") return "ExposureTimeAbs";
  if (name == "Gain") return "GainRaw";
  if (name == "AcquisitionFrameRate") return "AcquisitionFrameRateAbs";
  return nullptr;
}

// GigE Vision bootstrap registers that stand in for string nodes a
// camera's description may lack (the fake camera has no "DeviceUserID").
struct BootstrapString {
  const char *name;
  guint64 address;
  guint32 size;
  bool writable;
};
constexpr BootstrapString kBootstrapStrings[] = {
    {"DeviceUserID", 0x00E8, 16, true},
    {"DeviceSerialNumber", 0x00D8, 16, false},
    {"DeviceModelName", 0x0068, 32, false},
};
const BootstrapString *FindBootstrap(const std::string &name) {
  for (const auto &b : kBootstrapStrings)
    if (name == b.name) return &b;
  return nullptr;
}
constexpr guint64 kBootstrapMacHigh = 0x0008;
constexpr guint64 kBootstrapMacLow = 0x000C;
// GevHeartbeatTimeout (ms): a camera not heard from for this long drops its
// controller. Reading it is the watch's probe and a heartbeat in itself.
constexpr guint64 kBootstrapHeartbeatTimeout = 0x0938;
constexpr double kDefaultHeartbeatTimeoutMs = 3000;
// The image wait is cut in slices this long, so a loss ends it early.
constexpr int64_t kImageWaitSliceMs = 50;

// The stream socket's receive buffer holds this many frames: a frame arrives
// as a burst faster than one receive thread drains it, and what overflows the
// buffer is lost (Aravis' automatic size, one frame, loses half the frames of
// two cameras at full sensor on loopback).
constexpr int64_t kFramesInSocketBuffer = 4;
// Below two frames (the kernel grants twice the limit it sets) is warned of.
constexpr int64_t kFramesInSocketBufferNeeded = 2;
constexpr int64_t kMinSocketBufferBytes = int64_t{1} << 20;
constexpr int64_t kMaxSocketBufferBytes = int64_t{64} << 20;

int SocketBufferBytes(guint payload) {
  return static_cast<int>(
      std::clamp<int64_t>(kFramesInSocketBuffer * payload, kMinSocketBufferBytes, kMaxSocketBufferBytes));
}

// The kernel's limit on a socket's receive buffer (bytes), 0 when unknown.
int64_t KernelReceiveBufferLimit() {
  std::ifstream f("/proc/sys/net/core/rmem_max");
  int64_t limit = 0;
  return (f >> limit) ? limit : 0;
}

// Runs on the stream's receive thread: packets are taken off the socket
// before it overflows only if that thread is not made to wait for others.
void OnStreamThread(void *, ArvStreamCallbackType type, ArvBuffer *) {
  if (type == ARV_STREAM_CALLBACK_TYPE_INIT && !arv_make_thread_realtime(10))
    arv_make_thread_high_priority(-10);
}

// The exposure and gain in force on one device, as last written through or
// read from its node map: frames carry them without a node read per frame.
// The fake camera and cameras without chunk data deliver no per-frame copy.
struct InForceSettings {
  std::atomic<double> exposure{0};
  std::atomic<double> gain{0};
  void Note(const std::string &name, double value) {
    if (name == "ExposureTime") exposure.store(value);
    if (name == "Gain") gain.store(value);
  }
};

// Feature access on one ArvDevice. Aravis' device is not safe for concurrent
// callers: every call holds lock_ (shared with the stream set-up). Reads and
// writes of "ExposureTime" and "Gain" are noted in `in_force` when given.
class AravisNodeMap : public CameraLayerNodeMap {
 public:
  AravisNodeMap(ArvDevice *device, std::mutex &lock, InForceSettings *in_force = nullptr)
      : device_(device), lock_(lock), in_force_(in_force) {}

  double GetFloat(const std::string &name) override {
    std::lock_guard<std::mutex> g(lock_);
    return __ReadFloatLocked(name);
  }
  double GetFloatMin(const std::string &name) override { return FloatBound(name, true); }
  double GetFloatMax(const std::string &name) override { return FloatBound(name, false); }
  void SetFloat(const std::string &name, double value) override {
    std::lock_guard<std::mutex> g(lock_);
    auto [node, resolved] = Resolve(name);
    GErrorHandle err;
    if (ARV_IS_GC_FLOAT(node))
      arv_device_set_float_feature_value(device_, resolved, value, err.out());
    else
      arv_device_set_integer_feature_value(device_, resolved, static_cast<gint64>(std::llround(value)),
                                           err.out());
    if (err) Fail("SetFloat " + name, err);
    // The camera may round what it was given: the value in force is read back.
    if (in_force_ && (name == "ExposureTime" || name == "Gain")) __ReadFloatLocked(name);
  }
  int64_t GetInteger(const std::string &name) override {
    std::lock_guard<std::mutex> g(lock_);
    if (name == "GevMACAddress" && !arv_device_get_feature(device_, name.c_str()) &&
        ARV_IS_GV_DEVICE(device_)) {
      guint32 high = 0, low = 0;
      GErrorHandle err;
      arv_device_read_register(device_, kBootstrapMacHigh, &high, err.out());
      if (!err) arv_device_read_register(device_, kBootstrapMacLow, &low, err.out());
      if (err) Fail("GetInteger " + name, err);
      return (static_cast<int64_t>(high & 0xFFFF) << 32) | low;
    }
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    const int64_t v = arv_device_get_integer_feature_value(device_, resolved, err.out());
    if (err) Fail("GetInteger " + name, err);
    return v;
  }
  int64_t GetIntegerMin(const std::string &name) override { return IntegerBound(name, true); }
  int64_t GetIntegerMax(const std::string &name) override { return IntegerBound(name, false); }
  void SetInteger(const std::string &name, int64_t value) override {
    std::lock_guard<std::mutex> g(lock_);
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    arv_device_set_integer_feature_value(device_, resolved, value, err.out());
    if (err) Fail("SetInteger " + name, err);
  }
  bool GetBool(const std::string &name) override {
    std::lock_guard<std::mutex> g(lock_);
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    const bool v = arv_device_get_boolean_feature_value(device_, resolved, err.out());
    if (err) Fail("GetBool " + name, err);
    return v;
  }
  void SetBool(const std::string &name, bool value) override {
    std::lock_guard<std::mutex> g(lock_);
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    arv_device_set_boolean_feature_value(device_, resolved, value, err.out());
    if (err) Fail("SetBool " + name, err);
  }
  std::string GetString(const std::string &name) override {
    std::lock_guard<std::mutex> g(lock_);
    if (const BootstrapString *b = BootstrapFallback(name)) {
      char buf[33] = {};
      GErrorHandle err;
      arv_device_read_memory(device_, b->address, b->size, buf, err.out());
      if (err) Fail("GetString " + name, err);
      return std::string(buf, strnlen(buf, b->size));
    }
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    const char *v = arv_device_get_string_feature_value(device_, resolved, err.out());
    if (err) Fail("GetString " + name, err);
    return v ? v : "";
  }
  void SetString(const std::string &name, const std::string &value) override {
    std::lock_guard<std::mutex> g(lock_);
    if (const BootstrapString *b = BootstrapFallback(name)) {
      if (!b->writable) throw CameraLayerError("Node " + name + " is not writable");
      if (value.size() >= b->size) throw CameraLayerError("Value too long for " + name);
      char buf[33] = {};
      value.copy(buf, value.size());
      GErrorHandle err;
      arv_device_write_memory(device_, b->address, b->size, buf, err.out());
      if (err) Fail("SetString " + name, err);
      return;
    }
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    arv_device_set_string_feature_value(device_, resolved, value.c_str(), err.out());
    if (err) Fail("SetString " + name, err);
  }
  void Execute(const std::string &name) override {
    std::lock_guard<std::mutex> g(lock_);
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    arv_device_execute_command(device_, resolved, err.out());
    if (err) Fail("Execute " + name, err);
  }

 private:
  double __ReadFloatLocked(const std::string &name) {
    auto [node, resolved] = Resolve(name);
    GErrorHandle err;
    double v = ARV_IS_GC_FLOAT(node)
                   ? arv_device_get_float_feature_value(device_, resolved, err.out())
                   : static_cast<double>(arv_device_get_integer_feature_value(device_, resolved, err.out()));
    if (err) Fail("GetFloat " + name, err);
    if (in_force_) in_force_->Note(name, v);
    return v;
  }
  // The bootstrap register of a string node the description lacks, if any.
  const BootstrapString *BootstrapFallback(const std::string &name) {
    if (!ARV_IS_GV_DEVICE(device_) || arv_device_get_feature(device_, name.c_str())) return nullptr;
    return FindBootstrap(name);
  }
  // The node of name, or of its older name; throws when neither exists.
  std::pair<ArvGcNode *, const char *> Resolve(const std::string &name) {
    if (ArvGcNode *n = arv_device_get_feature(device_, name.c_str())) return {n, name.c_str()};
    if (const char *alt = FallbackName(name))
      if (ArvGcNode *n = arv_device_get_feature(device_, alt)) return {n, alt};
    throw CameraLayerError("Node not found: " + name);
  }
  double FloatBound(const std::string &name, bool min) {
    std::lock_guard<std::mutex> g(lock_);
    auto [node, resolved] = Resolve(name);
    GErrorHandle err;
    if (ARV_IS_GC_FLOAT(node)) {
      double lo = 0, hi = 0;
      arv_device_get_float_feature_bounds(device_, resolved, &lo, &hi, err.out());
      if (err) Fail("GetFloatBounds " + name, err);
      return min ? lo : hi;
    }
    gint64 lo = 0, hi = 0;
    arv_device_get_integer_feature_bounds(device_, resolved, &lo, &hi, err.out());
    if (err) Fail("GetFloatBounds " + name, err);
    return static_cast<double>(min ? lo : hi);
  }
  int64_t IntegerBound(const std::string &name, bool min) {
    std::lock_guard<std::mutex> g(lock_);
    const char *resolved = Resolve(name).second;
    GErrorHandle err;
    gint64 lo = 0, hi = 0;
    arv_device_get_integer_feature_bounds(device_, resolved, &lo, &hi, err.out());
    if (err) Fail("GetIntegerBounds " + name, err);
    return min ? lo : hi;
  }

  ArvDevice *device_;
  std::mutex &lock_;
  InForceSettings *in_force_;
};

// The transport-layer settings Aravis keeps as stream properties, offered
// under the node names the acquisition code uses.
class AravisStreamNodeMap : public CameraLayerNodeMap {
 public:
  std::atomic<bool> auto_negotiate{false};
  std::atomic<bool> packet_resend{false};
  std::atomic<bool> newest_only{false};
  // The receiver's counts since the stream started, every buffer included
  // (also those the newest-only drain gave back unseen).
  std::atomic<int64_t> delivered{0};
  std::atomic<int64_t> incomplete{0};

  double GetFloat(const std::string &n) override { throw Missing(n); }
  double GetFloatMin(const std::string &n) override { throw Missing(n); }
  double GetFloatMax(const std::string &n) override { throw Missing(n); }
  void SetFloat(const std::string &n, double) override { throw Missing(n); }
  int64_t GetInteger(const std::string &n) override {
    if (n == "StreamDeliveredFrameCount") return delivered.load();
    if (n == "StreamIncompleteFrameCount") return incomplete.load();
    throw Missing(n);
  }
  int64_t GetIntegerMin(const std::string &n) override { throw Missing(n); }
  int64_t GetIntegerMax(const std::string &n) override { throw Missing(n); }
  void SetInteger(const std::string &n, int64_t) override { throw Missing(n); }
  bool GetBool(const std::string &n) override { return Flag(n).load(); }
  void SetBool(const std::string &n, bool v) override { Flag(n).store(v); }
  std::string GetString(const std::string &n) override {
    if (n != "StreamBufferHandlingMode") throw Missing(n);
    return newest_only.load() ? "NewestOnly" : "OldestFirst";
  }
  void SetString(const std::string &n, const std::string &v) override {
    if (n != "StreamBufferHandlingMode") throw Missing(n);
    if (v != "NewestOnly" && v != "OldestFirst") throw CameraLayerError("Invalid entry " + v + " of " + n);
    newest_only.store(v == "NewestOnly");
  }
  void Execute(const std::string &n) override { throw Missing(n); }

 private:
  static CameraLayerError Missing(const std::string &n) { return CameraLayerError("Node not found: " + n); }
  std::atomic<bool> &Flag(const std::string &n) {
    if (n == "StreamAutoNegotiatePacketSize") return auto_negotiate;
    if (n == "StreamPacketResendEnable") return packet_resend;
    throw Missing(n);
  }
};

CameraLayerImageStatus StatusOf(ArvBufferStatus status) {
  switch (status) {
    case ARV_BUFFER_STATUS_SUCCESS:
      return CameraLayerImageStatus::COMPLETE;
    case ARV_BUFFER_STATUS_MISSING_PACKETS:
      return CameraLayerImageStatus::MISSING_PACKETS;
    case ARV_BUFFER_STATUS_WRONG_PACKET_ID:
      return CameraLayerImageStatus::WRONG_PACKET_ID;
    case ARV_BUFFER_STATUS_SIZE_MISMATCH:
      return CameraLayerImageStatus::SIZE_MISMATCH;
    case ARV_BUFFER_STATUS_TIMEOUT:
      return CameraLayerImageStatus::TIMEOUT;
    case ARV_BUFFER_STATUS_ABORTED:
      return CameraLayerImageStatus::ABORTED;
    default:
      return CameraLayerImageStatus::UNKNOWN;
  }
}

// One popped buffer with what it says of itself; the exposure and gain are
// those in force when it was handed out.
class AravisImage : public CameraLayerImage {
 public:
  AravisImage(ArvBuffer *b, const InForceSettings &in_force) : buffer(b) {
    metadata_.status = StatusOf(arv_buffer_get_status(b));
    metadata_.timestamp_ns = static_cast<int64_t>(arv_buffer_get_timestamp(b));
    metadata_.exposure = in_force.exposure.load();
    metadata_.gain = in_force.gain.load();
    if (metadata_.status != CameraLayerImageStatus::COMPLETE) return;
    // The layer hands out 8-bit pixels, rows packed: anything else would be misread.
    size_t size = 0;
    data_ = static_cast<const uint8_t *>(arv_buffer_get_image_data(b, &size));
    width_ = arv_buffer_get_image_width(b);
    height_ = arv_buffer_get_image_height(b);
    const size_t needed =
        static_cast<size_t>(std::max(0, width_)) * static_cast<size_t>(std::max(0, height_));
    if (arv_buffer_get_image_pixel_format(b) != ARV_PIXEL_FORMAT_MONO_8 || size < needed || !data_) {
      metadata_.status = CameraLayerImageStatus::UNSUPPORTED_FORMAT;
      data_ = nullptr;
      width_ = height_ = 0;
    }
  }
  const uint8_t *Data() const override { return data_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const CameraLayerFrameMetadata &Metadata() const override { return metadata_; }
  void SetFrameId(uint64_t id) { metadata_.frame_id = id; }
  ArvBuffer *const buffer;

 private:
  CameraLayerFrameMetadata metadata_;
  const uint8_t *data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

class AravisDevice : public CameraLayerDevice {
 public:
  AravisDevice(GObjectHandle<ArvCamera> camera, std::string id)
      : camera_(std::move(camera)),
        id_(std::move(id)),
        node_map_(arv_camera_get_device(camera_.get()), control_lock_, &in_force_) {
    ArvDevice *dev = arv_camera_get_device(camera_.get());
    // Emitted on an Aravis thread some 10 s after the camera stops answering
    // (the watch below sees it sooner).
    // The handler's data is a reference to the flag that GLib frees with the
    // closure, so a handler still running while we disconnect touches live memory.
    auto *flag = new std::shared_ptr<std::atomic<bool>>(lost_);
    control_lost_ = std::make_unique<GSignalConnection>(
        dev, g_signal_connect_data(dev, "control-lost", G_CALLBACK(&AravisDevice::OnControlLost), flag,
                                   &AravisDevice::FreeFlag, GConnectFlags(0)));
    if (arv_camera_is_gv_device(camera_.get())) {
      // As root, Aravis receives through a packet socket, which sees no
      // frame on loopback; the ordinary socket works everywhere.
      arv_camera_gv_set_stream_options(camera_.get(), ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
      __WatchControl(dev);
    }
  }
  ~AravisDevice() override {
    try {
      StopStream();
    } catch (const CameraLayerError &) {
    }
    control_lost_.reset();
  }

  const std::string &Id() const { return id_; }
  // False once Aravis reported the control lost, or once the camera has not
  // answered for its heartbeat time-out (Aravis itself takes three times as long).
  bool IsConnected() override { return !lost_->load() && !(watch_ && watch_->Lost()); }
  // The camera's heartbeat time-out the watch applies; 0 when not watched.
  double HeartbeatTimeoutMs() const { return watch_ ? watch_->TimeoutMs() : 0; }
  CameraLayerNodeMap &NodeMap() override { return node_map_; }
  CameraLayerNodeMap &StreamNodeMap() override { return stream_map_; }

  void StartStream(int buffer_count) override {
    if (!IsConnected()) throw CameraLayerError("Device connection lost");
    if (stream_) throw CameraLayerError("Stream already started");
    // The settings in force at the start, whoever wrote them; later writes
    // through the node map keep them current. A camera without one reads 0.
    for (const char *name : {"ExposureTime", "Gain"}) {
      try {
        node_map_.GetFloat(name);
      } catch (const CameraLayerError &) {
      }
    }
    std::lock_guard<std::mutex> g(control_lock_);
    GErrorHandle err;
    if (stream_map_.auto_negotiate.load() && arv_camera_is_gv_device(camera_.get())) {
      arv_camera_gv_auto_packet_size(camera_.get(), err.out());
      err.clear();  // a camera that cannot negotiate keeps its packet size
    }
    const guint payload = arv_camera_get_payload(camera_.get(), err.out());
    if (err) Fail("StartStream payload", err);
    GObjectHandle<ArvStream> stream(
        arv_camera_create_stream(camera_.get(), &OnStreamThread, nullptr, err.out()));
    if (err || !stream) Fail("StartStream create", err);
    if (ARV_IS_GV_STREAM(stream.get())) {
      const int socket_buffer = SocketBufferBytes(payload);
      g_object_set(stream.get(), "packet-resend",
                   stream_map_.packet_resend.load() ? ARV_GV_STREAM_PACKET_RESEND_ALWAYS
                                                    : ARV_GV_STREAM_PACKET_RESEND_NEVER,
                   "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED, "socket-buffer-size", socket_buffer,
                   nullptr);
      const int64_t limit = KernelReceiveBufferLimit();
      if (limit > 0 && 2 * limit < kFramesInSocketBufferNeeded * static_cast<int64_t>(payload))
        qWarning().noquote() << QString(
                                    "AravisCameraLayer::StartStream warning: the kernel limits a socket's "
                                    "receive buffer to %1 bytes (net.core.rmem_max), less than two frames "
                                    "of %2 bytes: frames may come incomplete")
                                    .arg(limit)
                                    .arg(payload);
    }
    for (int i = 0; i < buffer_count; ++i)
      arv_stream_push_buffer(stream.get(), arv_buffer_new_allocate(payload));
    arv_camera_start_acquisition(camera_.get(), err.out());
    if (err) Fail("StartStream start", err);
    frame_ids_.Reset();
    stream_map_.delivered.store(0);
    stream_map_.incomplete.store(0);
    stream_ = std::move(stream);
  }

  CameraLayerImage *GetImage(int64_t timeout_ms) override {
    if (!stream_) throw CameraLayerError("Stream not started");
    ArvStream *s = stream_.get();
    // Waited for in slices: a camera found gone ends the wait at once.
    ArvBuffer *buffer = nullptr;
    for (int64_t left = std::max<int64_t>(0, timeout_ms); !buffer;) {
      const int64_t slice = std::min(left, kImageWaitSliceMs);
      buffer = arv_stream_timeout_pop_buffer(s, static_cast<guint64>(slice) * 1000);
      if (buffer) break;
      if (!IsConnected()) throw CameraLayerError("Device connection lost");
      left -= slice;
      if (left <= 0) throw CameraLayerError("Image time-out");
    }
    if (stream_map_.newest_only.load()) {
      // Hand out the newest complete frame; the others go back at once.
      while (ArvBuffer *next = arv_stream_try_pop_buffer(s)) {
        if (arv_buffer_get_status(next) == ARV_BUFFER_STATUS_SUCCESS) {
          arv_stream_push_buffer(s, buffer);
          buffer = next;
        } else {
          arv_stream_push_buffer(s, next);
        }
      }
    }
    guint64 completed = 0, failures = 0, underruns = 0;
    arv_stream_get_statistics(s, &completed, &failures, &underruns);
    stream_map_.delivered.store(static_cast<int64_t>(completed));
    stream_map_.incomplete.store(static_cast<int64_t>(failures));
    auto *image = new AravisImage(buffer, in_force_);
    image->SetFrameId(frame_ids_.Carry(arv_buffer_get_frame_id(buffer)));
    return image;
  }

  void RequeueImage(CameraLayerImage *image) override {
    std::unique_ptr<AravisImage> owned(static_cast<AravisImage *>(image));
    if (stream_ && owned) arv_stream_push_buffer(stream_.get(), owned->buffer);
  }

  void StopStream() override {
    if (!stream_) return;
    GErrorHandle err;
    {
      std::lock_guard<std::mutex> g(control_lock_);
      arv_camera_stop_acquisition(camera_.get(), err.out());
    }
    stream_.reset();  // frees the buffers with the stream
    if (err) Fail("StopStream", err);
  }

  // The open device's user-defined name, for the device list.
  std::string UserName() {
    try {
      return node_map_.GetString("DeviceUserID");
    } catch (const CameraLayerError &) {
      return {};
    }
  }

 private:
  // Starts the control watch with the camera's own heartbeat time-out.
  void __WatchControl(ArvDevice *dev) {
    guint32 timeout_ms = 0;
    GErrorHandle err;
    arv_device_read_register(dev, kBootstrapHeartbeatTimeout, &timeout_ms, err.out());
    const double timeout = (!err && timeout_ms > 0) ? timeout_ms : kDefaultHeartbeatTimeoutMs;
    watch_ = std::make_unique<ControlWatch>(
        [dev] {
          guint32 value = 0;
          GErrorHandle probe_err;
          arv_device_read_register(dev, kBootstrapHeartbeatTimeout, &value, probe_err.out());
          return !probe_err;
        },
        timeout / 4, timeout);
  }
  static void OnControlLost(ArvDevice *, gpointer flag) {
    (*static_cast<std::shared_ptr<std::atomic<bool>> *>(flag))->store(true);
  }
  static void FreeFlag(gpointer flag, GClosure *) {
    delete static_cast<std::shared_ptr<std::atomic<bool>> *>(flag);
  }

  GObjectHandle<ArvCamera> camera_;
  std::string id_;
  std::mutex control_lock_;
  InForceSettings in_force_;
  AravisNodeMap node_map_;
  AravisStreamNodeMap stream_map_;
  GObjectHandle<ArvStream> stream_;  // used by the acquisition thread only
  FrameIdCarry frame_ids_;           // likewise
  std::shared_ptr<std::atomic<bool>> lost_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<GSignalConnection> control_lost_;
  // Probes the camera from its own thread; goes before the camera does.
  std::unique_ptr<ControlWatch> watch_;
};

}  // namespace

struct AravisCameraLayer::Impl {
  std::mutex lock;  // guards the lists below and Aravis' global device list
  std::vector<CameraLayerDeviceInfo> infos;
  std::map<AravisDevice *, std::unique_ptr<AravisDevice>> open;
};

AravisCameraLayer::AravisCameraLayer() : impl_(std::make_unique<Impl>()) {}

AravisCameraLayer::~AravisCameraLayer() {
  impl_->open.clear();
  arv_shutdown();
}

void AravisCameraLayer::UpdateDevices(int64_t /*timeout_ms*/) {
  std::lock_guard<std::mutex> g(impl_->lock);
  // Blocks about a second whatever the time-out: GigE discovery waits for answers.
  arv_update_device_list();
  std::vector<CameraLayerDeviceInfo> infos;
  const unsigned n = arv_get_n_devices();
  for (unsigned i = 0; i < n; ++i) {
    CameraLayerDeviceInfo info;
    const char *id = arv_get_device_id(i);
    const char *serial = arv_get_device_serial_nbr(i);
    const char *model = arv_get_device_model(i);
    info.device_id = id ? id : "";
    info.serial_number = serial ? serial : "";
    info.model_name = model ? model : "";
    auto held = std::find_if(impl_->open.begin(), impl_->open.end(),
                             [&](const auto &e) { return e.second->Id() == info.device_id; });
    if (held != impl_->open.end()) {
      info.user_defined_name = held->second->UserName();
    } else {
      // The discovery answer carries no user-defined name: read it from the camera.
      GErrorHandle err;
      GObjectHandle<ArvCamera> cam(arv_camera_new(info.device_id.c_str(), err.out()));
      if (cam && !err) {
        std::mutex lock;
        AravisNodeMap nodes(arv_camera_get_device(cam.get()), lock);
        try {
          info.user_defined_name = nodes.GetString("DeviceUserID");
        } catch (const CameraLayerError &) {
          // Listed without a name; it is found by its serial number.
        }
      }
    }
    infos.push_back(std::move(info));
  }
  impl_->infos = std::move(infos);
}

std::vector<CameraLayerDeviceInfo> AravisCameraLayer::Devices() {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->infos;
}

CameraLayerDevice *AravisCameraLayer::CreateDevice(const CameraLayerDeviceInfo &info) {
  std::lock_guard<std::mutex> g(impl_->lock);
  GErrorHandle err;
  GObjectHandle<ArvCamera> cam(arv_camera_new(info.device_id.c_str(), err.out()));
  if (err || !cam) Fail("CreateDevice " + info.device_id, err);
  auto device = std::make_unique<AravisDevice>(std::move(cam), info.device_id);
  AravisDevice *raw = device.get();
  impl_->open.emplace(raw, std::move(device));
  return raw;
}

void AravisCameraLayer::DestroyDevice(CameraLayerDevice *device) {
  std::unique_ptr<AravisDevice> owned;
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->open.find(static_cast<AravisDevice *>(device));
    if (it == impl_->open.end()) throw CameraLayerError("DestroyDevice: unknown device");
    owned = std::move(it->second);
    impl_->open.erase(it);
  }
}

}  // namespace zandel_sdk

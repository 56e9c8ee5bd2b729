#pragma once
// The camera layer: the small set of camera operations the acquisition code
// relies on (system, device list, device and stream node maps, image stream).
// Two backends implement it: the simulated bench (src/cpp/bench) and GigE
// Vision through Aravis (aravis_camera_layer.h). A buffer that came but failed
// says why in its metadata; every other failure surfaces as a
// CameraLayerError carrying a description, so callers catch one type.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zandel_sdk {

// The layer's one exception type: a failed node access, a missing node, an
// image time-out, a lost device, a refused device creation.
class CameraLayerError : public std::runtime_error {
 public:
  explicit CameraLayerError(const std::string &description) : std::runtime_error(description) {}
  // The description as the layer reported it.
  std::string Description() const { return what(); }
};

// Identity of one camera on the network, a snapshot taken by the device list.
struct CameraLayerDeviceInfo {
  std::string user_defined_name;  // may be empty
  std::string serial_number;
  std::string model_name;
  std::string device_id;  // the backend's own key to open it again
};

// Access to the named nodes of one node map. Numbers are doubles (float
// nodes) or 64-bit integers (integer nodes); text reads and writes serve
// string nodes ("DeviceUserID") and enumerations, whose entries are selected
// and read back by name. Every call may throw CameraLayerError. Safe to call
// from any thread: the device serialises access internally.
class CameraLayerNodeMap {
 public:
  virtual ~CameraLayerNodeMap() = default;
  virtual double GetFloat(const std::string &name) = 0;
  virtual double GetFloatMin(const std::string &name) = 0;
  virtual double GetFloatMax(const std::string &name) = 0;
  virtual void SetFloat(const std::string &name, double value) = 0;
  virtual int64_t GetInteger(const std::string &name) = 0;
  virtual int64_t GetIntegerMin(const std::string &name) = 0;
  virtual int64_t GetIntegerMax(const std::string &name) = 0;
  virtual void SetInteger(const std::string &name, int64_t value) = 0;
  virtual bool GetBool(const std::string &name) = 0;
  virtual void SetBool(const std::string &name, bool value) = 0;
  virtual std::string GetString(const std::string &name) = 0;
  virtual void SetString(const std::string &name, const std::string &value) = 0;
  virtual void Execute(const std::string &name) = 0;
};

// What became of one buffer, as a GigE Vision stream reports it.
enum class CameraLayerImageStatus {
  COMPLETE,            // every packet arrived; the pixels are the frame
  MISSING_PACKETS,     // packets were lost and not resent in time
  WRONG_PACKET_ID,     // a packet out of the frame's sequence
  SIZE_MISMATCH,       // the frame did not fit the buffer
  TIMEOUT,             // the frame's packets stopped coming before its end
  ABORTED,             // the acquisition stopped while the frame filled
  UNSUPPORTED_FORMAT,  // whole, but not 8-bit mono pixels with rows packed
  UNKNOWN,             // any other failure the driver reports
};

// The status as words for a log line ("missing packets"). Any thread.
const char *CameraLayerImageStatusText(CameraLayerImageStatus status);

// What the device delivered with one frame.
struct CameraLayerFrameMetadata {
  CameraLayerImageStatus status = CameraLayerImageStatus::UNKNOWN;
  // The device's frame counter: it counts every frame the camera made, so a
  // gap says frames were dropped before they were handed out. It never wraps
  // within a stream (the layer carries a 16-bit GigE Vision counter on past
  // 65535). 0 when the buffer lost the packet that carried it.
  uint64_t frame_id = 0;
  // The device's time of the frame in nanoseconds (origin the device's own).
  int64_t timestamp_ns = 0;
  // The exposure (µs) and gain (dB) in force for the frame.
  double exposure = 0;
  double gain = 0;
};

// One delivered buffer. Data, Width and Height are the frame (8-bit pixels,
// rows packed without gaps) only when Metadata().status is COMPLETE. Valid
// until it is handed back with CameraLayerDevice::RequeueImage.
class CameraLayerImage {
 public:
  virtual ~CameraLayerImage() = default;
  virtual const uint8_t *Data() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual const CameraLayerFrameMetadata &Metadata() const = 0;
};

// One opened camera. Node maps are owned by the device and live as long as it.
// The stream calls (StartStream, GetImage, RequeueImage, StopStream) are made
// by one thread at a time (the acquisition thread); the node maps may be used
// by other threads at the same time.
class CameraLayerDevice {
 public:
  virtual ~CameraLayerDevice() = default;
  // False once the camera is gone. Never throws.
  virtual bool IsConnected() = 0;
  virtual CameraLayerNodeMap &NodeMap() = 0;
  // The transport-layer stream node map ("StreamBufferHandlingMode", ...).
  virtual CameraLayerNodeMap &StreamNodeMap() = 0;
  virtual void StartStream(int buffer_count) = 0;
  // The next buffer, whole or failed (its metadata says which), or
  // CameraLayerError when none came in time or the device failed. Never
  // null; every buffer returned goes back with RequeueImage.
  virtual CameraLayerImage *GetImage(int64_t timeout_ms) = 0;
  virtual void RequeueImage(CameraLayerImage *image) = 0;
  virtual void StopStream() = 0;
};

// The process-wide system object of one backend: the device list and the
// creation and destruction of devices. Called from the GUI and busy-work
// threads under the camera system's lock.
class CameraLayer {
 public:
  virtual ~CameraLayer() = default;
  // Brings the device list up to date (waits at most about timeout_ms where
  // the backend can; GigE discovery takes about a second).
  virtual void UpdateDevices(int64_t timeout_ms) = 0;
  // The list as of the last update, in the backend's order.
  virtual std::vector<CameraLayerDeviceInfo> Devices() = 0;
  // Opens the device of an info from the list; the layer owns it until
  // DestroyDevice. Throws CameraLayerError when it cannot be opened.
  virtual CameraLayerDevice *CreateDevice(const CameraLayerDeviceInfo &info) = 0;
  // Closes and frees a device that CreateDevice returned.
  virtual void DestroyDevice(CameraLayerDevice *device) = 0;
};

}  // namespace zandel_sdk

#pragma once
// The camera layer over GigE Vision, through the Aravis library.
//
// What this backend adds to Aravis so the layer's contract holds:
// - the device list has no user-defined name: it is read per device
//   ("DeviceUserID"), from the open device when we hold it, else by opening
//   the camera briefly; a camera whose description lacks "DeviceUserID",
//   "DeviceSerialNumber" or "GevMACAddress" answers from its GigE Vision
//   bootstrap registers;
// - there is no connection query: the device's "control-lost" signal (on an
//   Aravis thread) marks it lost;
// - a pop time-out returns null: mapped to CameraLayerError; a failed buffer
//   is handed out with its status (a frame that is not 8-bit mono as
//   UNSUPPORTED_FORMAT), its frame id and device timestamp;
// - the fake camera and cameras without chunk data deliver no exposure or
//   gain with a frame: the device keeps those in force (read at the stream's
//   start, and read back after each write through its node map);
// - there is no stream node map: a small emulated one holds
//   "StreamAutoNegotiatePacketSize", "StreamPacketResendEnable" and
//   "StreamBufferHandlingMode" ("NewestOnly" drains the output queue so the
//   newest frame is handed out, "OldestFirst" does not), and the receiver's
//   counts "StreamDeliveredFrameCount" and "StreamIncompleteFrameCount"
//   (read-only, since the stream's start);
// - a camera that has not answered for its heartbeat time-out
//   ("GevHeartbeatTimeout", 3 s unless the camera says otherwise) counts as
//   lost: a watch reads that register a quarter of the time-out apart (which
//   is also the camera's heartbeat), and the image wait ends at the loss;
// - the packet-socket receive is disabled (as root it would get no frame on
//   loopback); the stream socket's receive buffer holds four frames (1 to
//   64 MB; a kernel limit below two frames is warned of at the stream's start) and
//   the receive thread runs at real-time priority where it may (else raised);
// - older cameras name ExposureTimeAbs / GainRaw / AcquisitionFrameRateAbs
//   instead of ExposureTime / Gain / AcquisitionFrameRate: the node map falls
//   back to those names, and integer nodes read as float are converted.
//
// Discovery (UpdateDevices) broadcasts on every interface and blocks for
// about a second: never call it in tests outside a loopback-only network
// namespace.
#include <memory>

#include "camera_layer.h"

namespace zandel_sdk {

class AravisCameraLayer : public CameraLayer {
 public:
  AravisCameraLayer();
  ~AravisCameraLayer() override;

  void UpdateDevices(int64_t timeout_ms) override;
  std::vector<CameraLayerDeviceInfo> Devices() override;
  CameraLayerDevice *CreateDevice(const CameraLayerDeviceInfo &info) override;
  void DestroyDevice(CameraLayerDevice *device) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zandel_sdk

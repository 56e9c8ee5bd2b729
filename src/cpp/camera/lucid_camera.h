#pragma once
// One GigE camera as the rest of the system sees it: a QThread whose run()
// is the acquisition loop, with the camera's settings as Qt properties and
// slots. All device access goes through the camera layer (camera_layer.h).
//
// Threads: getters and setters are called from the GUI thread, the
// busy-work, brightness and remote threads; a frame's exposure and gain come
// with the frame, so the acquisition thread reads no node per frame. Node accesses take device_lock_ shared;
// the device is stored, replaced and destroyed only under device_lock_ held exclusively (Configure,
// CameraSystem), so no thread ever touches a destroyed device. No lock is held while a signal is emitted.
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <shared_mutex>
#include <string>

#include "camera_layer.h"
#include "cv_mat_metatype.h"
#include "frame_metadata_metatype.h"

namespace zandel_sdk {

class CameraSystem;

class LucidCamera : public QThread {
  Q_OBJECT
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(QString userName READ GetUserName WRITE SetUserName NOTIFY userNameChanged)
  Q_PROPERTY(QString serialNumber READ GetSerialNumber NOTIFY connectedChanged)
  Q_PROPERTY(QString modelName READ GetModelName NOTIFY connectedChanged)
  Q_PROPERTY(double exposure READ GetExposure WRITE SetExposure NOTIFY exposureChanged)
  Q_PROPERTY(double gain READ GetGain WRITE SetGain NOTIFY gainChanged)
  Q_PROPERTY(double fps READ GetFrameRate WRITE SetFrameRate NOTIFY fpsChanged)
  Q_PROPERTY(bool triggerMode READ triggerMode WRITE SetTriggerMode NOTIFY triggerModeChanged)
  Q_PROPERTY(int triggerSource READ GetTriggerSource WRITE SetTriggerSource NOTIFY triggerSourceChanged)
  Q_PROPERTY(int triggerActivation READ GetTriggerActivation WRITE SetTriggerActivation NOTIFY
                 triggerActivationChanged)
  Q_PROPERTY(int pixelFormat READ pixelFormat WRITE SetPixelFormat NOTIFY pixelFormatChanged)
  Q_PROPERTY(double physicalPixelSize READ GetPhysicalPixelSize NOTIFY physicalPixelSizeChanged)
  Q_PROPERTY(double exposureMin READ GetMinExposure NOTIFY exposureRangeChanged)
  Q_PROPERTY(double exposureMax READ GetMaxExposure NOTIFY exposureRangeChanged)
  Q_PROPERTY(double gainMin READ GetMinGain NOTIFY gainRangeChanged)
  Q_PROPERTY(double gainMax READ GetMaxGain NOTIFY gainRangeChanged)
  Q_PROPERTY(double fpsMin READ GetMinFrameRate NOTIFY fpsRangeChanged)
  Q_PROPERTY(double fpsMax READ GetMaxFrameRate NOTIFY fpsRangeChanged)
  Q_PROPERTY(int roiWidth READ GetWidth NOTIFY roiWidthChanged)
  Q_PROPERTY(int roiHeight READ GetHeight NOTIFY roiHeightChanged)
  Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY streamingChanged)
  Q_PROPERTY(QString ptpStatus READ GetPtpStatus NOTIFY ptpStatusChanged)

 public:
  enum TriggerSource {
    TRIGGERSOURCE_UNDEFINED = -1,
    TRIGGERSOURCE_SOFTWARE = 0,
    TRIGGERSOURCE_LINE0 = 1,
    TRIGGERSOURCE_LINE2 = 3,
    TRIGGERSOURCE_LINE3 = 4,
    TRIGGERSOURCE_ACTION0 = 10,
  };
  Q_ENUM(TriggerSource)
  enum TriggerActivation {
    TRIGGERACTIVATION_UNDEFINED = -1,
    TRIGGERACTIVATION_RISINGEDGE = 0,
    TRIGGERACTIVATION_FALLINGEDGE = 1,
    TRIGGERACTIVATION_ANYEDGE = 2,
    TRIGGERACTIVATION_LEVELHIGH = 3,
    TRIGGERACTIVATION_LEVELLOW = 4,
  };
  Q_ENUM(TriggerActivation)
  enum PixelFormat {
    PIXELFORMAT_MONO8 = 0,
    PIXELFORMAT_MONO12 = 1,
  };
  Q_ENUM(PixelFormat)

  // Image wait of the acquisition loop and the stream's buffer count.
  static constexpr int64_t kImageTimeoutMs = 5000;
  static constexpr int kStreamBufferCount = 20;
  // Physical pixel size reported while not connected (micrometres).
  static constexpr double kDisconnectedPixelSize = 2.74;

  // GUI thread. Starts the PTP status timer (1000 ms).
  explicit LucidCamera(QObject *parent = nullptr);
  // Ends a running acquisition thread before the object goes.
  ~LucidCamera() override;

  // Connect-time set-up, called by CameraSystem::ConnectDevice on the
  // connecting thread. Waits for a previous acquisition thread to end, stores
  // the device (device_lock_ exclusive), writes the start settings and, when
  // all of them succeeded, setConnected(true). Returns whether it completed.
  bool Configure(CameraLayerDevice *device);

  // Write accessor of `connected`: stores and, when changed, announces every
  // value and range (read through the getters) and last connectedChanged.
  // setConnected(true) arms the loss announcement again. Any thread.
  void setConnected(bool value);
  bool connected() const { return connected_.load(); }
  bool isStreaming() const { return is_streaming_.load(); }
  bool triggerMode() const { return trigger_mode_.load(); }
  int pixelFormat() const { return pixel_format_.load(); }

  // Frames are fetched and requeued but not emitted while paused (brightness
  // optimisation). Any thread.
  void SetFrameOutputPaused(bool paused) { frame_output_paused_.store(paused); }
  bool FrameOutputPaused() const { return frame_output_paused_.load(); }
  // Clears the streaming flag without waiting: the loop ends at its next turn.
  void RequestStreamingStop() { is_streaming_.store(false); }

  // Text of an enum value as the device names it ("" outside the table), and back.
  static std::string TriggerSourceText(int source);
  static int TriggerSourceFromText(const std::string &text);
  static std::string TriggerActivationText(int activation);
  static int TriggerActivationFromText(const std::string &text);
  static int AcquisitionStartModeFromText(const std::string &text);

 signals:
  void exposureChanged(double exposure);
  void gainChanged(double gain);
  void fpsChanged(double fps);
  void exposureRangeChanged(double min, double max);
  void gainRangeChanged(double min, double max);
  void fpsRangeChanged(double min, double max);
  void roiWidthChanged(int value);
  void roiHeightChanged(int value);
  void streamingChanged(bool streaming);
  void triggerModeChanged(bool mode);
  void triggerSourceChanged(int source);
  void triggerActivationChanged(int activation);
  // A whole frame and what the device delivered with it (frame id, device
  // timestamp, the exposure and gain in force). Acquisition thread.
  void frameGrabbed(cv::Mat frame, zandel_sdk::CameraLayerFrameMetadata metadata);
  void streamingFailed();
  void beforeStreamingStarted();
  void beforeStreamingFinished();
  void afterStreamingFinished();
  void deviceLostExceptionThrown(QString message);
  void userNameChanged(QString user_name);
  void connectedChanged(bool connected);
  void pixelFormatChanged(zandel_sdk::LucidCamera::PixelFormat format);
  void physicalPixelSizeChanged(double pixel_size);
  void ptpStatusChanged();

 public slots:
  // The device pointer, for identity only (CameraSystem matches it).
  zandel_sdk::CameraLayerDevice *GetDevice();
  QString GetModelName();
  QString GetSerialNumber();
  QString GetMacAddress();
  QString GetUserName();
  double GetMaxExposure();
  double GetMinExposure();
  double GetMaxGain();
  double GetMinGain();
  double GetExposure();
  double GetGain();
  double GetMinFrameRate();
  double GetMaxFrameRate();
  double GetFrameRate();
  int GetWidth();
  int GetMaxWidth();
  int GetMinWidth();
  int GetHeight();
  int GetMaxHeight();
  int GetMinHeight();
  int GetOffsetX();
  int GetMaxOffsetX();
  int GetOffsetY();
  int GetMaxOffsetY();
  bool GetIsStreaming();
  bool GetTriggerMode();
  int GetTriggerSource();
  int GetTriggerActivation();
  bool GetPtpEnable();
  QString GetPtpStatus();
  int GetAcquisitionStartMode();
  int GetStreamChannelPacketDelay();
  int GetStreamChannelFrameTransmissionDelay();
  int GetStreamChannelPacketSize();
  int GetPixelFormat();
  double GetPhysicalPixelSize();
  // Starts (true) or ends (false) the acquisition thread; see lucid_camera_stream.cpp.
  bool SetStreaming(bool flag);
  bool SetTriggerMode(bool flag);
  void SoftwareTrigger();
  void DeviceReset();
  void SetUserName(QString value);
  void SetTriggerSource(int trigger_source_type);
  void SetTriggerActivation(int trigger_activation_type);
  void ZoomRoi(int zoom_factor);
  void SetExposure(double Value);
  void SetGain(double Value);
  void SetFrameRate(double Value);
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetOffsetX(int Value);
  void SetOffsetY(int Value);
  void SetPtpEnable(bool flag);
  void SetAcquisitionStartMode(int mode);
  void SetStreamChannelPacketDelay(int value);
  void SetStreamChannelFrameTransmissionDelay(int value);
  void SetStreamChannelPacketSize(int value);
  void SetPixelFormat(int format);

 protected:
  // The acquisition loop (acquisition thread).
  void run() override;

 private:
  friend class CameraSystem;

  enum class NodeOp { GET_MAX, GET_MIN, GET_VALUE, SET_VALUE, EXECUTE };

  template <typename T>
  T GetNodeMax(const std::string &name);
  template <typename T>
  T GetNodeMin(const std::string &name);
  template <typename T>
  T GetNodeValue(const std::string &name);
  template <typename T>
  void SetNodeValue(const std::string &name, const T &value);
  void ExecuteNode(const std::string &name);

  // The guarded access shared by the five operations: checks `connected`
  // (unless check_connected is false, during Configure), the device and its
  // connection, runs op under device_lock_ shared, logs failures, announces a
  // lost device after the lock is released. Returns whether op ran without error.
  bool __Access(NodeOp op, const std::string &name, bool check_connected,
                const std::function<void(CameraLayerNodeMap &)> &op_fn);
  // Emits deviceLostExceptionThrown("") unless this connection's loss was
  // already announced. Any thread; no lock held.
  void __AnnounceDeviceLost();
  // Emits the full set of value announcements ending with connectedChanged.
  void __AnnounceConnection(bool value);
  // Runs destroy on the stored device under device_lock_ exclusive and clears
  // it and `connected` (without announcing). Called by CameraSystem after the
  // acquisition thread has ended. Returns true; when destroy throws, the
  // exception reaches the caller and the device and `connected` are kept.
  bool __DestroyDevice(const std::function<void(CameraLayerDevice *)> &destroy, bool *was_connected);
  // Writes done by Configure, through the guarded access without the
  // connected check.
  template <typename T>
  bool __ConfigureWrite(const std::string &name, const T &value);
  // Starts the layer's stream; sets *lost (without announcing it) when the
  // device reports itself disconnected. Called under streaming_lock_.
  bool __StartStreamOnDevice(bool *lost);
  void __LogStreamSettings();

  std::atomic<bool> connected_{false};
  CameraLayerDevice *device_ = nullptr;  // guarded by device_lock_
  std::atomic<bool> is_streaming_{false};
  std::atomic<bool> trigger_mode_{false};
  std::atomic<int> pixel_format_{0};
  std::atomic<bool> frame_output_paused_{false};
  QTimer ptp_status_timer_;

  mutable std::shared_mutex device_lock_;
  // Set when this connection's loss has been announced; cleared by setConnected(true).
  std::atomic<bool> loss_announced_{false};
  // Serialises SetStreaming so two threads cannot both start the loop.
  std::mutex streaming_lock_;
};

}  // namespace zandel_sdk

// LucidCamera: streaming control and the acquisition loop (acquisition thread).
#include <QDebug>
#include <QElapsedTimer>

#include "lucid_camera.h"

namespace zandel_sdk {
namespace {
const char *BoolText(bool b) { return b ? "true" : "false"; }

// Keeps a failure that repeats at frame rate out of the log: at most
// kBurst lines a second; the rest are counted and reported in one line when
// a frame comes through again or the loop ends. Acquisition thread only.
class AcquisitionFailureLog {
 public:
  void Report(const QString &failure) {
    if (!window_.isValid() || window_.elapsed() >= kWindowMs) {
      window_.start();
      in_window_ = 0;
    }
    if (in_window_ < kBurst) {
      ++in_window_;
      qCritical().noquote() << "Acquisition image failed: " + failure;
    } else {
      ++not_logged_;
    }
  }
  void Flush() {
    if (not_logged_ == 0) return;
    qCritical().noquote()
        << QString("LucidCamera::run error: %1 more acquisition failures not logged").arg(not_logged_);
    not_logged_ = 0;
  }

 private:
  static constexpr qint64 kWindowMs = 1000;
  static constexpr int kBurst = 5;
  QElapsedTimer window_;
  int in_window_ = 0;
  int not_logged_ = 0;
};
}  // namespace

LucidCamera::~LucidCamera() {
  if (is_streaming_.load() && !connected_.load())
    qCritical().noquote() << "SetStreaming error: Object has disconnected.";
  // A loop found disconnected still ends by itself at its next turn.
  is_streaming_.store(false);
  wait();
  ptp_status_timer_.stop();
}

bool LucidCamera::__StartStreamOnDevice(bool *lost) {
  std::shared_lock<std::shared_mutex> lock(device_lock_);
  if (!device_) {
    qCritical().noquote() << "SetStreaming error: Camera is not specified.";
    return false;
  }
  if (!device_->IsConnected()) {
    qCritical().noquote() << "SetStreaming failed: Device connection lost";
    *lost = true;
    return false;
  }
  try {
    device_->StartStream(kStreamBufferCount);
    return true;
  } catch (const std::exception &e) {
    // A stream that did not start is a failed start: no loop, no flag.
    qCritical().noquote()
        << QString("LucidCamera::SetStreaming error: stream start failed: %1").arg(e.what());
    return false;
  }
}

bool LucidCamera::SetStreaming(bool flag) {
  if (QThread::currentThread() == this) {
    // Called from inside the loop (a frame receiver): it cannot wait for itself.
    if (flag) return false;
    return is_streaming_.exchange(false);
  }
  std::unique_lock<std::mutex> guard(streaming_lock_);
  if (!connected_.load()) {
    qCritical().noquote() << "SetStreaming error: Object has disconnected.";
    return false;
  }
  if (flag) {
    if (is_streaming_.load()) return false;
    // The loop of a previous connection may still be ending after a loss.
    if (isRunning()) wait();
    bool lost = false;
    if (!__StartStreamOnDevice(&lost)) {
      // Announced with the lock released: the loss handler, run directly on
      // this thread, disconnects the camera, which takes the lock.
      guard.unlock();
      if (lost) __AnnounceDeviceLost();
      return false;
    }
    is_streaming_.store(true);
    start(QThread::TimeCriticalPriority);
    return true;
  }
  if (!is_streaming_.exchange(false)) return false;
  wait();
  return true;
}

void LucidCamera::__LogStreamSettings() {
  const bool ptp = GetNodeValue<bool>("PtpEnable");
  bool resend = false;
  bool negotiate = false;
  {
    std::shared_lock<std::shared_mutex> lock(device_lock_);
    if (device_) {
      try {
        resend = device_->StreamNodeMap().GetBool("StreamPacketResendEnable");
        negotiate = device_->StreamNodeMap().GetBool("StreamAutoNegotiatePacketSize");
      } catch (const std::exception &e) {
        qCritical().noquote() << QString("LucidCamera::run error: %1").arg(e.what());
      }
    }
  }
  QString text;
  text += "\n[Start Stream - " + GetUserName() + "]";
  text += QString(" \n PTP enable=") + BoolText(ptp);
  text += " \n PTP status=" + GetPtpStatus();
  text += " \n Acquisition start mode=" + QString::number(GetAcquisitionStartMode());
  text += " \n Acquisition frame rate=" + QString::number(GetFrameRate(), 'g', 6);
  text += " \n PTP sync frame rate=" +
          QString::number(ptp ? GetNodeValue<double>("PTPSyncFrameRate") : -1.0, 'g', 6);
  text += QString(" \n Trigger mode=") + BoolText(trigger_mode_.load());
  text += QString(" \n Packet resend enable=") + BoolText(resend);
  text += QString(" \n Auto negotiate packet size=") + BoolText(negotiate);
  text += " \n Packet size=" + QString::number(GetNodeValue<int64_t>("GevSCPSPacketSize"));
  text += " \n Stream channel packet delay=" + QString::number(GetNodeValue<int64_t>("GevSCPD"));
  text += " \n Stream channel frame transmission delay=" + QString::number(GetNodeValue<int64_t>("GevSCFTD"));
  text +=
      " \n Link throughput reserve=" + QString::number(GetNodeValue<int64_t>("DeviceLinkThroughputReserve"));
  text += " \n";
  qInfo().noquote() << text;
}

void LucidCamera::run() {
  emit beforeStreamingStarted();
  emit streamingChanged(true);
  __LogStreamSettings();

  // The device cannot be destroyed or replaced while this thread runs: both
  // CameraSystem::DisconnectDevice and Configure wait for it first.
  CameraLayerDevice *device = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(device_lock_);
    device = device_;
  }
  AcquisitionFailureLog failure_log;
  while (is_streaming_.load()) {
    if (!connected_.load() || !device) {
      qCritical().noquote() << "Camera run error: Object has disconnected.";
      is_streaming_.store(false);
      // A device that is still there would refuse the next start with its
      // stream left running; a lost one refuses the stop, which is ignored.
      try {
        if (device) device->StopStream();
      } catch (const std::exception &) {
      }
      failure_log.Flush();
      emit beforeStreamingFinished();
      emit streamingFailed();
      emit streamingChanged(false);
      return;
    }
    CameraLayerImage *image = nullptr;
    QString failure;
    try {
      image = device->GetImage(kImageTimeoutMs);
      const CameraLayerFrameMetadata metadata = image->Metadata();
      if (metadata.status == CameraLayerImageStatus::COMPLETE) {
        // Wraps the driver's buffer without a copy; valid until the requeue.
        cv::Mat frame(image->Height(), image->Width(), CV_8UC1, const_cast<uint8_t *>(image->Data()));
        if (!frame_output_paused_.load()) emit frameGrabbed(frame, metadata);
      }
      CameraLayerImage *done = image;
      image = nullptr;
      device->RequeueImage(done);
      if (metadata.status == CameraLayerImageStatus::COMPLETE) {
        failure_log.Flush();
        continue;
      }
      // A buffer that came but failed says why by its status.
      failure = QString("%1 (frame %2)")
                    .arg(QString::fromUtf8(CameraLayerImageStatusText(metadata.status)))
                    .arg(static_cast<qulonglong>(metadata.frame_id));
    } catch (const std::exception &e) {
      failure = QString::fromUtf8(e.what());
    }
    if (image) {
      // The failure came after the image arrived: give its buffer back.
      try {
        device->RequeueImage(image);
      } catch (const std::exception &) {
      }
    }
    if (device->IsConnected()) {
      failure_log.Report(failure);
      continue;
    }
    failure_log.Flush();
    qCritical().noquote() << "Camera streaming failed: Device connection lost";
    is_streaming_.store(false);
    setConnected(false);
    __AnnounceDeviceLost();
  }
  emit beforeStreamingFinished();
  try {
    if (device) device->StopStream();
  } catch (const std::exception &) {
    // A failed stop still ends the loop; nothing more can be done here.
  }
  emit afterStreamingFinished();
  emit streamingChanged(false);
}

}  // namespace zandel_sdk

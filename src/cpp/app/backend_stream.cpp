// The outgoing image streams: pipe registration, the frame push path, the
// rendering of a streamed picture and the SDP file.
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <cmath>
#include <exception>

#include "backend.h"
#include "beam_image_profiler.h"
#include "colormap.h"
#include "diameter_box.h"
#include "image_decorator.h"
#include "lucid_camera.h"
#include "meta_image.h"
#include "stream_label.h"

namespace {

// The two beam image views the streams show.
constexpr char kNearViewName[] = "nearImaging";
constexpr char kFarViewName[] = "farImaging";

cv::Point2d __PixelPoint(double x, double y, int width, int height) {
  // Profile coordinates (from the centre, y up) to picture pixels, rounded.
  return cv::Point2d(std::round(width / 2.0 + x), std::round(height / 2.0 - y));
}

}  // namespace

void Backend::__RegisterStreamPipes() {
  // Both pipes start BGR at full size, 0.0.0.0:5000, mtu 1316, no size and
  // rate 0 (nothing passes): the system settings give them their addresses at
  // InitQml, camera streaming its size and rate.
  for (const char *name : {kNearPipeName, kFarPipeName}) {
    const QString pipe = QString::fromUtf8(name);
    pipes_.GetPipe(pipe);
    pipes_.SetSourceSize(pipe, QSize(0, 0));
    pipes_.SetSourceDownscaleLevel(pipe, 0);
    pipes_.SetSourceFrameRate(pipe, 0);
  }
  __ConnectStreamPushes();
  // The views the streams follow appear with the QML windows; a stream that
  // starts looks for them again (both on the GUI thread).
  connect(engine_.get(), &QQmlApplicationEngine::objectCreated, this, [this]() { __TrackStreamViews(); });
  connect(&pipes_, &zandel_sdk::ExternalStreamManager::started, this, [this]() { __TrackStreamViews(); });
}

void Backend::__ConnectStreamPushes() {
  // Direct: the handlers run on each camera's acquisition thread, inside the
  // profiler's processing of the frame.
  connect(profilers_[0].get(), &zandel_sdk::BeamImageProfiler::imageChanged, this,
          &Backend::PushNearImageToStream, Qt::DirectConnection);
  connect(profilers_[1].get(), &zandel_sdk::BeamImageProfiler::imageChanged, this,
          &Backend::PushFarImageToStream, Qt::DirectConnection);
}

void Backend::__TrackStreamViews() {
  for (const char *name : {kNearViewName, kFarViewName}) {
    const QString view = QString::fromUtf8(name);
    stream_views_.Track(view, FindQmlObject(view));
  }
}

void Backend::__PrepareExternalStreams() {
  const QString near_pipe = QString::fromUtf8(kNearPipeName);
  const QString far_pipe = QString::fromUtf8(kFarPipeName);
  zandel_sdk::LucidCamera &near_camera = *cameras_[0];
  zandel_sdk::LucidCamera &far_camera = *cameras_[1];
  pipes_.SetSourceSize(near_pipe, QSize(near_camera.GetWidth(), near_camera.GetHeight()));
  pipes_.SetSourceSize(far_pipe, QSize(far_camera.GetWidth(), far_camera.GetHeight()));
  pipes_.SetSourceFrameRate(near_pipe, static_cast<int>(near_camera.GetMaxFrameRate()));
  pipes_.SetSourceFrameRate(far_pipe, static_cast<int>(far_camera.GetMaxFrameRate()));
  if (QThread::currentThread() == thread()) {
    __TrackStreamViews();
  } else {
    QMetaObject::invokeMethod(
        this, [this]() { __TrackStreamViews(); }, Qt::QueuedConnection);
  }
  if (external_stream_near_auto_run_ && !pipes_.IsRunning(near_pipe)) pipes_.Start(near_pipe);
  if (external_stream_far_auto_run_ && !pipes_.IsRunning(far_pipe)) pipes_.Start(far_pipe);
}

void Backend::PushNearImageToStream() { __PushImageToStream(0); }

void Backend::PushFarImageToStream() { __PushImageToStream(1); }

void Backend::__PushImageToStream(int field) {
  const std::shared_ptr<zandel_sdk::MetaImage> result = profilers_[field]->GetRecentMetaImage();
  // A result that has left the ring or was flushed is never streamed.
  if (!result || !result->valid) return;
  const QString pipe = QString::fromUtf8(field == 0 ? kNearPipeName : kFarPipeName);
  if (!pipes_.IsRunning(pipe)) return;
  // Other threads read the shared result: draw from a copy of its own pixels.
  // (Copy construction shares the pixels; assignment would average.)
  auto copy = std::make_shared<zandel_sdk::MetaImage>(*result);
  copy->image = result->image.clone();
  const StreamLabel label =
      StreamLabelFor(field, real_metric_, real_metric_ ? cameras_[field]->GetPhysicalPixelSize() : 0.0,
                     GetNearPixelScale(), GetFarPixelScale(), GetMicroMeterToMicroRadianDivideFactor());
  cv::Mat picture;
  RenderViewerImage(copy, picture, QString::fromUtf8(field == 0 ? kNearViewName : kFarViewName), label.scale,
                    label.unit);
  // Without a view the picture stays empty and the pipe drops it.
  pipes_.Push(pipe, picture);
}

void Backend::RenderViewerImage(std::shared_ptr<zandel_sdk::MetaImage> result, cv::Mat &output,
                                const QString &view_name, float label_scale, const std::string &unit) {
  try {
    if (!result || result->image.empty()) return;
    const std::optional<ImageViewOptions> options = stream_views_.Get(view_name);
    if (!options) return;
    const cv::Mat &image = result->image;
    const int width = image.cols;
    const int height = image.rows;
    const std::vector<double> &data = result->data;
    const auto value = [&data](int index) {
      return index < static_cast<int>(data.size()) ? data[index] : 0.0;
    };
    const cv::Point2d centroid =
        __PixelPoint(value(zandel_sdk::INDEX_CENTROID_X), value(zandel_sdk::INDEX_CENTROID_Y), width, height);
    const cv::Point2d target = __PixelPoint(value(zandel_sdk::INDEX_TARGET_POSITION_X),
                                            value(zandel_sdk::INDEX_TARGET_POSITION_Y), width, height);
    const auto convert = [width, height](const std::vector<cv::Point2d> &axis) {
      std::vector<cv::Point2d> points;
      for (const cv::Point2d &p : axis) points.push_back(__PixelPoint(p.x, p.y, width, height));
      return points;
    };
    const std::vector<cv::Point2d> major = convert(result->majorAxis);
    const std::vector<cv::Point2d> minor = convert(result->minorAxis);
    cv::RotatedRect box;
    if (options->diameter_visible) {
      box = zandel_sdk::DiameterBox(cv::Point2f(centroid), major, minor, data, options->diameter_type_index);
    }
    const auto begin_of = [](const std::vector<double> &v) { return v.empty() ? nullptr : v.data(); };
    const auto end_of = [](const std::vector<double> &v) {
      return v.empty() ? nullptr : v.data() + v.size();
    };
    zandel_sdk::ImageDecorator decorator([](const std::string &text) { qDebug().noquote() << text.c_str(); });
    decorator.Process(image, output, zandel_sdk::ColormapCode(options->colormap_index),
                      options->centroid_visible, options->target_visible, options->intensity_visible,
                      options->pixel_unit_visible, options->diameter_visible,
                      options->highlight_limits_visible, static_cast<int>(centroid.x),
                      static_cast<int>(centroid.y), static_cast<int>(target.x), static_cast<int>(target.y),
                      width / 2, height / 2, 1.0f, label_scale, unit, box, options->diameter_type_index,
                      major, minor, begin_of(result->verticalProfile), end_of(result->verticalProfile),
                      begin_of(result->horizontalProfile), end_of(result->horizontalProfile));
  } catch (const cv::Exception &) {
    // A picture that cannot be drawn is not streamed; the next one is tried.
  } catch (const std::exception &) {
  }
}

void Backend::SaveExternalStreamSdpFile(QString name, QUrl full_path) {
  const QString sdp = pipes_.GetSdpString(name);
  // A local-file URL or a plain path; the file is replaced only once the new
  // text is completely written, so a failed write keeps the old file.
  const QString path = full_path.isLocalFile() ? full_path.toLocalFile() : full_path.toString();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(sdp.toUtf8()) < 0 || !file.commit()) {
    qCritical().noquote() << "Failed to open file for writing:" << path;
  }
}

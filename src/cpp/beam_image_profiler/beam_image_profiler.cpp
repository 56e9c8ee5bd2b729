#include "beam_image_profiler.h"

#include <QtQml/qqml.h>

#include <QDebug>
#include <cmath>
#include <mutex>

namespace zandel_sdk {
namespace {
// Stores `value` and tells whether it differed from the stored one.
template <typename T>
bool Exchange(std::atomic<T> &field, T value) {
  return field.exchange(value) != value;
}
}  // namespace

void BeamImageProfiler::RegisterQmlTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qRegisterMetaType<cv::Point2d>("cv::Point2d");
    RegisterBeamDataMetaTypes();
    qmlRegisterType<BeamImageProfiler>("BeamImageProfiler", 1, 0, "BeamImageProfiler");
    qmlRegisterType<BeamDataModel>("BeamDataModel", 1, 0, "BeamDataModel");
  });
}

BeamImageProfiler::BeamImageProfiler(QObject *parent) : BeamImageProfiler(nullptr, parent) {}

BeamImageProfiler::BeamImageProfiler(std::shared_ptr<ProfileStore> store, QObject *parent)
    : QObject(parent),
      store_(store ? std::move(store) : MakeContainerProfileStore()),
      own_model_(std::make_unique<BeamDataModel>()),
      model_(own_model_.get()) {
  RegisterQmlTypes();
  connect(this, &BeamImageProfiler::newProfilingCompleted, this, &BeamImageProfiler::RecordProfile,
          Qt::DirectConnection);
  emit modelChanged();
}

BeamImageProfiler::~BeamImageProfiler() = default;

void BeamImageProfiler::SetClock(Clock &clock) { clock_ = &clock; }

int64_t BeamImageProfiler::__SteadyMs() const { return clock_->SteadyNs() / 1000000; }

void BeamImageProfiler::RequestAveragingReset() { averaging_resets_requested_.fetch_add(1); }

bool BeamImageProfiler::IsAveragingResetPending() const {
  return averaging_resets_requested_.load() != averaging_resets_taken_.load();
}

ProfilingSettings BeamImageProfiler::__SnapshotSettings() const {
  ProfilingSettings s;
  s.clipLevel = clip_level_;
  s.firstOrderMomentOnly = first_order_moment_only_;
  s.ipX = ip_x_;
  s.ipY = ip_y_;
  s.noise.lowpassFilterEnabled = lowpass_filter_enabled_;
  s.noise.backgroundRemovalEnabled = background_removal_enabled_;
  s.noise.medianFilterEnabled = median_filter_enabled_;
  s.noise.backgroundRemovalFactor = background_removal_factor_;
  s.noise.medianFilterKernelSize = median_filter_kernel_size_;
  s.noise.thresholdEnabled = threshold_enabled_;
  s.noise.thresholdGaussianSigma = threshold_gaussian_sigma_;
  s.noise.sensorThreshold = sensor_threshold_;
  return s;
}

void BeamImageProfiler::SetRawImage(cv::Mat image, double exposure, double gain, int format) {
  if (!__AcceptFrame(image, format)) return;
  __TakeUpAveragingReset();
  const std::shared_ptr<MetaImage> result = __TakeOver(image);
  if (!result) return;  // flushed while being taken over
  result->exposure = exposure;
  result->gain = gain;
  result->time = clock_->WallMs();
  const bool found = processor_.Process(*result, __SnapshotSettings());
  __Publish(result, found);
  __UpdateSensorSize(result->image);
  emit imageChanged();
  __UpdateFrameRate();
}

// Empty frames and frames of the wrong type or format are refused, each
// message logged at most once a second.
bool BeamImageProfiler::__AcceptFrame(const cv::Mat &image, int format) {
  if (image.empty()) {
    if (__ShouldLog(last_empty_log_ms_))
      qCritical() << "BeamImageProfiler::SetRawImage error: Image is empty";
    return false;
  }
  if (format == 0 || format == 1) {
    const int required = format == 0 ? CV_8UC1 : CV_16UC1;
    if (image.type() != required) {
      if (__ShouldLog(last_type_log_ms_))
        qCritical() << "BeamImageProfiler::SetRawImage error: Image type is not compatible";
      return false;
    }
  }
  // Only 8-bit frames are profiled: the moment sums, windows and power
  // figures are 8-bit computations, and the cameras deliver 8-bit frames.
  if (format != 0) {
    if (__ShouldLog(last_depth_log_ms_))
      qCritical() << "BeamImageProfiler::SetRawImage error: Unsupported image depth";
    return false;
  }
  return true;
}

// A reset requested before this frame came in starts a fresh average with
// it; `profileReady` is cleared before the request reads as taken up.
void BeamImageProfiler::__TakeUpAveragingReset() {
  const uint64_t resets = averaging_resets_requested_.load();
  if (resets == averaging_resets_taken_.load()) return;
  averager_.Reset();
  profileReady = false;
  averaging_resets_taken_.store(resets);
}

// The camera buffer goes back to the driver when SetRawImage returns: the
// result owns a copy of the pixels, taken through the hand-over buffer so a
// flush meanwhile discards it (then null).
std::shared_ptr<MetaImage> BeamImageProfiler::__TakeOver(const cv::Mat &image) {
  cv::Mat pixels;
  if (spare_pixels_.size() == image.size() && spare_pixels_.type() == image.type()) pixels = spare_pixels_;
  spare_pixels_ = cv::Mat();
  image.copyTo(pixels);
  {
    std::lock_guard<std::mutex> guard(handover_lock_);
    handover_ = pixels;
  }
  pixels = cv::Mat();
  auto result = std::make_shared<MetaImage>();
  {
    std::lock_guard<std::mutex> guard(handover_lock_);
    result->image = handover_;
    handover_ = cv::Mat();
  }
  if (result->image.empty()) return nullptr;
  return result;
}

// Averaging, the ring, the flags and the announcement of the result.
void BeamImageProfiler::__Publish(const std::shared_ptr<MetaImage> &result, bool found) {
  const bool complete = found && averager_.Add(*result, average_count_);
  // Onto the ring before profileReady is raised: a consumer that sees the
  // flag (the alignment thread polls it) and then reads the newest result
  // must get this profile, not the one before it. The store handler below
  // takes milliseconds, so the other order hands out the previous frame.
  std::shared_ptr<MetaImage> evicted = ring_.Push(result);
  // Only this thread holds a result once it has left the ring unless someone
  // kept a copy; then its pixels are no one else's and can be reused.
  if (evicted && evicted.use_count() == 1 && evicted->image.u && evicted->image.u->refcount == 1 &&
      evicted->image.isContinuous())
    spare_pixels_ = evicted->image;
  evicted.reset();
  if (complete) {
    profileReady = true;
    if (recordingEnabled) emit newProfilingCompleted(result);
  } else if (!found) {
    emit beamNotFound();
  }
  frameProcessed = true;
}

void BeamImageProfiler::__UpdateSensorSize(const cv::Mat &image) {
  const int width = image.cols;
  const int height = image.rows;
  if (Exchange(beam_sensor_width_, width)) emit beamSensorWidthChanged(width);
  if (Exchange(beam_sensor_height_, height)) emit beamSensorHeightChanged(height);
}

bool BeamImageProfiler::__ShouldLog(int64_t &last_ms) {
  const int64_t now = __SteadyMs();
  if (now - last_ms < 1000) return false;
  last_ms = now;
  return true;
}

void BeamImageProfiler::SetRawImage(cv::Mat image, double exposure, double gain) {
  SetRawImage(std::move(image), exposure, gain, 0);
}
void BeamImageProfiler::SetRawImage(cv::Mat image, double exposure) {
  SetRawImage(std::move(image), exposure, 0, 0);
}
void BeamImageProfiler::SetRawImage(cv::Mat image) { SetRawImage(std::move(image), 0, 0, 0); }

void BeamImageProfiler::__UpdateFrameRate() {
  double fps = 0;
  bool measured = false;
  {
    std::lock_guard<std::mutex> guard(fps_lock_);
    const int64_t now = __SteadyMs();
    ++frame_counter_;
    if (fps_window_start_ < 0) fps_window_start_ = now;
    const int64_t elapsed = now - fps_window_start_;
    if (elapsed > 1000) {
      fps = frame_counter_ / (static_cast<double>(elapsed) / 1000.0);
      measured = true;
      frame_counter_ = 0;
      fps_window_start_ = now;
    }
  }
  if (measured && Exchange(real_fps_, fps)) emit realFpsChanged(fps);
}

void BeamImageProfiler::resetRealFps() {
  {
    std::lock_guard<std::mutex> guard(fps_lock_);
    frame_counter_ = 0;
    fps_window_start_ = -1;
  }
  real_fps_ = 0;
  emit realFpsChanged(0);
}

void BeamImageProfiler::RecordProfile(std::shared_ptr<MetaImage> result) {
  if (!recordingEnabled || !result) return;
  QString table;
  {
    std::lock_guard<std::mutex> guard(table_lock_);
    table = table_name_;
  }
  if (table.isEmpty()) return;  // no table: nowhere to store
  QSqlError error;
  if (!store_->Insert(result, table, insertDb, &error)) emit dbInsertFailed(error);
}

std::shared_ptr<MetaImage> BeamImageProfiler::GetRecentMetaImage() { return ring_.Newest(); }

void BeamImageProfiler::FlushImage() {
  ring_.Flush();
  std::lock_guard<std::mutex> guard(handover_lock_);
  handover_ = cv::Mat();
}

BeamDataModel *BeamImageProfiler::GetCurrentModel() const {
  std::lock_guard<std::mutex> guard(table_lock_);
  return model_;
}

const BeamDataModel *BeamImageProfiler::GetModel() { return GetCurrentModel(); }

void BeamImageProfiler::SetModel(BeamDataModel *model) {
  if (!model) model = own_model_.get();
  {
    std::lock_guard<std::mutex> guard(table_lock_);
    if (model_ == model) return;
    model_ = model;
  }
  emit modelChanged();
}

bool BeamImageProfiler::dbSetTargetTable(QString table_name, bool insert_db) {
  insertDb = insert_db;
  const bool opened = store_->CreateDataTable(table_name);
  BeamDataModel *model = store_->GetDataModel(table_name);
  // A table without a model keeps the own empty model: `model` is never null.
  if (!model) model = own_model_.get();
  bool model_changed = false;
  {
    std::lock_guard<std::mutex> guard(table_lock_);
    model_changed = model_ != model;
    model_ = model;
    if (opened) table_name_ = table_name;
  }
  if (model_changed || model != own_model_.get()) emit modelChanged();
  emit databaseTableChanged();
  return opened;
}

bool BeamImageProfiler::dbSetTargetTable(QString table_name) {
  return dbSetTargetTable(std::move(table_name), true);
}

QString BeamImageProfiler::dbGetTargetTableName() {
  std::lock_guard<std::mutex> guard(table_lock_);
  return table_name_;
}

void BeamImageProfiler::dbDropTargetTable(bool remove_table) {
  QString table;
  {
    std::lock_guard<std::mutex> guard(table_lock_);
    table = table_name_;
    model_ = own_model_.get();
    table_name_.clear();
  }
  ring_.Flush();
  emit databaseTableChanged();
  // Everyone bound to the table's model lets go of it before it is deleted.
  emit modelChanged();
  if (remove_table && !table.isEmpty()) store_->DropTable(table);
}

void BeamImageProfiler::dbDropTargetTable() { dbDropTargetTable(false); }

void BeamImageProfiler::SetFirstOrderMomentOnly(bool flag) {
  if (Exchange(first_order_moment_only_, flag)) emit firstOrderMomentOnlyChanged(flag);
}

void BeamImageProfiler::SetClipLevel(double clip_level) {
  if (!(clip_level >= 0 && clip_level <= 1)) return;
  if (Exchange(clip_level_, clip_level)) emit clipLevelChanged(clip_level);
}

void BeamImageProfiler::SetIpX(double x) {
  if (!std::isfinite(x)) return;
  if (Exchange(ip_x_, x)) emit ipXChanged(x);
}

void BeamImageProfiler::SetIpY(double y) {
  if (!std::isfinite(y)) return;
  if (Exchange(ip_y_, y)) emit ipYChanged(y);
}

void BeamImageProfiler::setInterestPoint(double x, double y) {
  if (std::isfinite(x)) ip_x_ = x;
  if (std::isfinite(y)) ip_y_ = y;
  emit ipXChanged(ip_x_);
  emit ipYChanged(ip_y_);
}

void BeamImageProfiler::SetSensorThreshold(double threshold) {
  if (!std::isfinite(threshold)) return;
  if (Exchange(sensor_threshold_, threshold)) emit sensorThresholdChanged(threshold);
}

void BeamImageProfiler::SetAverageCount(int count) {
  if (Exchange(average_count_, count)) emit averageCountChanged(count);
}

void BeamImageProfiler::SetLowpassFilterEnabled(bool enabled) {
  if (Exchange(lowpass_filter_enabled_, enabled)) emit lowpassFilterEnabledChanged();
}

void BeamImageProfiler::SetBackgroundRemovalEnabled(bool enabled) {
  if (Exchange(background_removal_enabled_, enabled)) emit backgroundRemovalEnabledChanged();
}

void BeamImageProfiler::SetMedianFilterEnabled(bool enabled) {
  if (Exchange(median_filter_enabled_, enabled)) emit medianFilterEnabledChanged();
}

void BeamImageProfiler::SetBackgroundRemovalFactor(double factor) {
  if (!std::isfinite(factor)) return;
  if (Exchange(background_removal_factor_, factor)) emit backgroundRemovalFactorChanged();
}

void BeamImageProfiler::SetMedianFilterKernelSize(int size) {
  const int odd = NormalizedMedianKernelSize(median_filter_kernel_size_, size);
  if (Exchange(median_filter_kernel_size_, odd)) emit medianFilterKernelSizeChanged();
}

void BeamImageProfiler::SetThresholdEnabled(bool enabled) {
  if (Exchange(threshold_enabled_, enabled)) emit thresholdEnabledChanged();
}

void BeamImageProfiler::SetThresholdGaussianSigma(double sigma) {
  if (!std::isfinite(sigma)) return;
  if (Exchange(threshold_gaussian_sigma_, sigma)) emit thresholdGaussianSigmaChanged();
}

}  // namespace zandel_sdk

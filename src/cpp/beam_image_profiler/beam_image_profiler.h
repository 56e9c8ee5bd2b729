#pragma once
// zandel_sdk::BeamImageProfiler: turns the frames of one camera into profile
// results. For every frame (SetRawImage, on the camera's acquisition thread):
// copy, noise reduction, detection, profile calculation, conversion to the
// centred y-up frame, averaging over `averageCount` profiles, push onto the
// ring of the 50 newest results, hand completed averages to storage, signals.
//
// Threads and locks:
// - SetRawImage and the store handler (RecordProfile, direct connection of
//   newProfilingCompleted) run on the acquisition thread; one camera feeds one
//   profiler, so frames never overlap.
// - Settings are atomics written from any thread (GUI, busy work, remote
//   workers) and read once per frame, so a change takes effect at a frame
//   boundary. `model` and `tableName` are guarded by `table_lock_`.
// - The result ring has its own lock (GetRecentMetaImage from any thread);
//   the hand-over buffer of the incoming frame has another, and the two are
//   never held together. No lock is held while a signal is emitted.
// - frameProcessed, profileReady, recordingEnabled and insertDb are atomic:
//   the acquisition thread sets the first two; the alignment loop and the
//   brightness optimisation consume them and toggle recordingEnabled.
#include <QObject>
#include <QSqlError>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>

#include "beam_data_metatypes.h"
#include "beam_data_model.h"
#include "beam_frame_processor.h"
#include "clock.h"
#include "meta_image.h"
#include "profile_averager.h"
#include "profile_store.h"
#include "result_ring.h"

namespace zandel_sdk {

class BeamImageProfiler : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::shared_ptr<MetaImage> image READ GetRecentMetaImage NOTIFY imageChanged)
  Q_PROPERTY(double clipLevel READ GetClipLevel WRITE SetClipLevel NOTIFY clipLevelChanged)
  Q_PROPERTY(
      double sensorThreshold READ GetSensorThreshold WRITE SetSensorThreshold NOTIFY sensorThresholdChanged)
  Q_PROPERTY(bool firstOrderMomentOnly READ GetFirstOrderMomentOnly WRITE SetFirstOrderMomentOnly NOTIFY
                 firstOrderMomentOnlyChanged)
  Q_PROPERTY(zandel_sdk::BeamDataModel *model READ GetCurrentModel WRITE SetModel NOTIFY modelChanged)
  Q_PROPERTY(QString tableName READ dbGetTargetTableName NOTIFY databaseTableChanged)
  Q_PROPERTY(double ipX READ GetIpX WRITE SetIpX NOTIFY ipXChanged)
  Q_PROPERTY(double ipY READ GetIpY WRITE SetIpY NOTIFY ipYChanged)
  Q_PROPERTY(int averageCount READ GetAverageCount WRITE SetAverageCount NOTIFY averageCountChanged)
  Q_PROPERTY(double realFps READ GetRealFps NOTIFY realFpsChanged)
  Q_PROPERTY(int beamSensorWidth READ GetBeamSensorWidth NOTIFY beamSensorWidthChanged)
  Q_PROPERTY(int beamSensorHeight READ GetBeamSensorHeight NOTIFY beamSensorHeightChanged)
  Q_PROPERTY(bool lowpassFilterEnabled READ GetLowpassFilterEnabled WRITE SetLowpassFilterEnabled NOTIFY
                 lowpassFilterEnabledChanged)
  Q_PROPERTY(bool backgroundRemovalEnabled READ GetBackgroundRemovalEnabled WRITE SetBackgroundRemovalEnabled
                 NOTIFY backgroundRemovalEnabledChanged)
  Q_PROPERTY(bool medianFilterEnabled READ GetMedianFilterEnabled WRITE SetMedianFilterEnabled NOTIFY
                 medianFilterEnabledChanged)
  Q_PROPERTY(double backgroundRemovalFactor READ GetBackgroundRemovalFactor WRITE SetBackgroundRemovalFactor
                 NOTIFY backgroundRemovalFactorChanged)
  Q_PROPERTY(int medianFilterKernelSize READ GetMedianFilterKernelSize WRITE SetMedianFilterKernelSize NOTIFY
                 medianFilterKernelSizeChanged)
  Q_PROPERTY(
      bool thresholdEnabled READ GetThresholdEnabled WRITE SetThresholdEnabled NOTIFY thresholdEnabledChanged)
  Q_PROPERTY(double thresholdGaussianSigma READ GetThresholdGaussianSigma WRITE SetThresholdGaussianSigma
                 NOTIFY thresholdGaussianSigmaChanged)

 public:
  // Frames per published profile are averaged; 50 results are kept.
  static constexpr size_t kRingCapacity = ResultRing::kCapacity;

  // Uses the process-wide BeamDataContainer for storage. GUI thread.
  explicit BeamImageProfiler(QObject *parent = nullptr);
  // Uses `store` for storage (tests; null means the container).
  explicit BeamImageProfiler(std::shared_ptr<ProfileStore> store, QObject *parent = nullptr);
  ~BeamImageProfiler() override;

  // Registers the metatypes and the QML type of the profiling subsystem
  // (modules "BeamImageProfiler" and "BeamDataModel" 1.0); once per
  // process, any thread.
  static void RegisterQmlTypes();

  // Tells time by `clock` instead of the real clock (tests give a
  // SimulatedClock): its wall time stamps the results, its steady time paces
  // the frame rate and the bad-frame messages. The clock must outlive the
  // profiler. Call before frames arrive.
  void SetClock(Clock &clock);

  // Asks the acquisition thread to drop the partial average at the next frame,
  // so the next published profile holds only frames taken after this call
  // (the alignment loop calls it after a mount move). The acquisition thread
  // takes the request up when the next frame comes in, before that frame is
  // processed: it empties the average and clears `profileReady`, so a ready
  // flag set by a frame that was already being processed is withdrawn. Any
  // thread.
  void RequestAveragingReset();
  // True from RequestAveragingReset until the acquisition thread has taken
  // it up (and cleared `profileReady`). A `profileReady` seen while this is
  // true may belong to frames taken before the request. Any thread.
  bool IsAveragingResetPending() const;

  // Property getters; any thread.
  double GetClipLevel() const { return clip_level_; }
  double GetSensorThreshold() const { return sensor_threshold_; }
  bool GetFirstOrderMomentOnly() const { return first_order_moment_only_; }
  BeamDataModel *GetCurrentModel() const;
  double GetIpX() const { return ip_x_; }
  double GetIpY() const { return ip_y_; }
  int GetAverageCount() const { return average_count_; }
  double GetRealFps() const { return real_fps_; }
  int GetBeamSensorWidth() const { return beam_sensor_width_; }
  int GetBeamSensorHeight() const { return beam_sensor_height_; }
  bool GetLowpassFilterEnabled() const { return lowpass_filter_enabled_; }
  bool GetBackgroundRemovalEnabled() const { return background_removal_enabled_; }
  bool GetMedianFilterEnabled() const { return median_filter_enabled_; }
  double GetBackgroundRemovalFactor() const { return background_removal_factor_; }
  int GetMedianFilterKernelSize() const { return median_filter_kernel_size_; }
  bool GetThresholdEnabled() const { return threshold_enabled_; }
  double GetThresholdGaussianSigma() const { return threshold_gaussian_sigma_; }

  // Property setters: store and notify when the value changed; non-finite
  // values are ignored. Any thread.
  void SetSensorThreshold(double threshold);
  // Null selects the profiler's own empty model. GUI thread.
  void SetModel(BeamDataModel *model);
  void SetAverageCount(int count);
  void SetLowpassFilterEnabled(bool enabled);
  void SetBackgroundRemovalEnabled(bool enabled);
  void SetMedianFilterEnabled(bool enabled);
  void SetBackgroundRemovalFactor(double factor);
  // An even size is made odd: below the current size it becomes size - 1,
  // otherwise size + 1.
  void SetMedianFilterKernelSize(int size);
  void SetThresholdEnabled(bool enabled);
  void SetThresholdGaussianSigma(double sigma);

  // The store handler: while recordingEnabled, appends the result to the
  // table's model and (with insertDb) inserts its row; a failure emits
  // dbInsertFailed. Without a table nothing is stored. Acquisition thread
  // (direct connection of newProfilingCompleted).
  void RecordProfile(std::shared_ptr<MetaImage> result);

  // Set on the acquisition thread by every processed frame / completed
  // profile; consumed and cleared by the alignment and brightness threads.
  std::atomic<bool> frameProcessed{false};
  std::atomic<bool> profileReady{false};
  // While false no completed profile is announced or stored.
  std::atomic<bool> recordingEnabled{true};
  // Whether the store handler also inserts a database row.
  std::atomic<bool> insertDb{true};

 signals:
  void databaseTableChanged();
  void newProfilingCompleted(std::shared_ptr<MetaImage> only_data);
  void imageChanged();
  void beamNotFound();
  void clipLevelChanged(double clipLevel);
  void modelChanged();
  void firstOrderMomentOnlyChanged(bool flag);
  void ipXChanged(double x);
  void ipYChanged(double y);
  void averageCountChanged(int count);
  void realFpsChanged(double fps);
  void beamSensorWidthChanged(int width);
  void beamSensorHeightChanged(int height);
  void sensorThresholdChanged(double threshold);
  void dbInsertFailed(QSqlError error);
  void lowpassFilterEnabledChanged();
  void backgroundRemovalEnabledChanged();
  void medianFilterEnabledChanged();
  void backgroundRemovalFactorChanged();
  void medianFilterKernelSizeChanged();
  void thresholdEnabledChanged();
  void thresholdGaussianSigmaChanged();

 public slots:
  // The frame intake; format 0 is an 8-bit one-channel frame. Acquisition
  // thread. Takes the hand-over lock, then (separately) the ring lock.
  void SetRawImage(cv::Mat image, double exposure, double gain, int format);
  void SetRawImage(cv::Mat image, double exposure, double gain);
  void SetRawImage(cv::Mat image, double exposure);
  void SetRawImage(cv::Mat image);
  void SetFirstOrderMomentOnly(bool flag);
  // Values outside 0..1 are ignored.
  void SetClipLevel(double clip_level);
  void SetIpX(double x);
  void SetIpY(double y);
  // The newest ring entry, or a new default result when the ring is empty.
  // Any thread; takes the ring lock.
  std::shared_ptr<MetaImage> GetRecentMetaImage();
  // Invalidates and empties the ring, then discards a frame waiting in the
  // hand-over buffer. Any thread.
  void FlushImage();
  const BeamDataModel *GetModel();
  // Creates or opens the table and points `model` at its live model (the own
  // empty model when the store has none); emits modelChanged (when the model
  // changed or is the table's), then databaseTableChanged. GUI thread.
  bool dbSetTargetTable(QString table_name, bool insert_db);
  bool dbSetTargetTable(QString table_name);
  QString dbGetTargetTableName();
  // Leaves the table: `model` goes back to the own empty model, the ring is
  // invalidated and emptied, databaseTableChanged and then modelChanged are
  // emitted, and only then, with remove_table, the table is dropped (and its
  // model deleted), so no receiver is told of a model already gone. GUI
  // thread.
  void dbDropTargetTable(bool remove_table);
  void dbDropTargetTable();
  // Sets both and emits both signals, also when unchanged.
  void setInterestPoint(double x, double y);
  void resetRealFps();

 private:
  ProfilingSettings __SnapshotSettings() const;
  // The steps of SetRawImage, in order.
  bool __AcceptFrame(const cv::Mat &image, int format);
  void __TakeUpAveragingReset();
  std::shared_ptr<MetaImage> __TakeOver(const cv::Mat &image);
  void __Publish(const std::shared_ptr<MetaImage> &result, bool found);
  void __UpdateSensorSize(const cv::Mat &image);
  void __UpdateFrameRate();
  bool __ShouldLog(int64_t &last_ms);
  int64_t __SteadyMs() const;

  std::shared_ptr<ProfileStore> store_;
  BeamFrameProcessor processor_;  // acquisition thread only
  ProfileAverager averager_;      // acquisition thread only
  ResultRing ring_;

  std::mutex handover_lock_;
  cv::Mat handover_;  // the frame taken over, until its processing starts
  // Pixels of a result that left the ring and that nobody else held, reused
  // for the next frame's copy (saves mapping fresh pages per frame).
  // Acquisition thread only.
  cv::Mat spare_pixels_;
  // Bad-frame messages are logged at most once per second each.
  int64_t last_empty_log_ms_ = INT64_MIN / 2;
  int64_t last_type_log_ms_ = INT64_MIN / 2;
  int64_t last_depth_log_ms_ = INT64_MIN / 2;

  std::atomic<double> clip_level_{0.135};
  std::atomic<double> sensor_threshold_{0};
  std::atomic<bool> first_order_moment_only_{false};
  std::atomic<double> ip_x_{0};
  std::atomic<double> ip_y_{0};
  std::atomic<int> average_count_{1};
  std::atomic<double> real_fps_{0};
  std::atomic<int> beam_sensor_width_{2440};
  std::atomic<int> beam_sensor_height_{2048};
  std::atomic<bool> lowpass_filter_enabled_{false};
  std::atomic<bool> background_removal_enabled_{false};
  std::atomic<bool> median_filter_enabled_{false};
  std::atomic<double> background_removal_factor_{0.01};
  std::atomic<int> median_filter_kernel_size_{5};
  std::atomic<bool> threshold_enabled_{true};
  std::atomic<double> threshold_gaussian_sigma_{0.5};
  // Averaging-reset requests made (any thread) and taken up (acquisition
  // thread); a request is pending while they differ. Counting instead of a
  // flag keeps a request that comes in while one is being taken up.
  std::atomic<uint64_t> averaging_resets_requested_{0};
  std::atomic<uint64_t> averaging_resets_taken_{0};

  mutable std::mutex table_lock_;  // guards model_ and table_name_
  std::unique_ptr<BeamDataModel> own_model_;
  BeamDataModel *model_ = nullptr;
  QString table_name_;

  std::mutex fps_lock_;  // guards the frame-rate window
  int frame_counter_ = 0;
  int64_t fps_window_start_ = -1;

  Clock *clock_ = &RealClock();
};

}  // namespace zandel_sdk

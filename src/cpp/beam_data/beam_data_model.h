#pragma once
// zandel_sdk::BeamDataModel: the in-memory view of one beam table. The
// container feeds it every stored profile of its camera (Append, acquisition
// thread, under the database lock); it keeps the latest profile, the mean and
// standard deviation of the values 3..26 over the chosen time window, the
// series that the plots draw, the ring of the 11 newest frames and the event
// conditions it tests on every live profile.
//
// Locks, in order: the database lock (the container's, held by Insert and the
// reloads), `model_lock_`, `frame_lock_`. `reader_lock_` is taken only briefly
// inside the reader gate. Every signal is emitted after `model_lock_` (and,
// where this model took it, the database lock) has been released.
//
// Reader gate: a plot viewer registers (RegisterReader), and reads the stored
// lists only inside a BeamDataReaderGuard whose CanRead() is true; writers
// (BeginUpdate) turn new readings away and wait for the readings under way. A
// reader must take neither `model_lock_` (no property read, no Append) nor
// the database lock (no column read) while it is marked busy: the writer
// holds both while it waits for the reader.
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "beam_data_metatypes.h"
#include "clock.h"
#include "event_condition.h"
#include "list_model_policy.h"
#include "meta_image.h"
#include "window_statistics.h"

namespace zandel_sdk {

class BeamDataModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      int listModelPolicy READ GetListModelPolicy WRITE SetListModelPolicy NOTIFY listModelPolicyChanged)
  Q_PROPERTY(QString listModelPolicyString READ GetListModelPolicyString NOTIFY listModelPolicyChanged)
  Q_PROPERTY(int listModelPolicyCustom READ GetListModelPolicyCustom WRITE SetListModelPolicyCustom NOTIFY
                 listModelPolicyCustomChanged)
  Q_PROPERTY(int timeRange READ GetTimeRange WRITE SetTimeRange NOTIFY timeRangeChanged)
  Q_PROPERTY(int count READ GetCount NOTIFY countChanged)
  Q_PROPERTY(QDateTime time READ GetTime NOTIFY dataChanged)
  Q_PROPERTY(double clipLevel READ GetClipLevel NOTIFY dataChanged)
  Q_PROPERTY(double ipX READ GetIpX NOTIFY dataChanged)
  Q_PROPERTY(double ipY READ GetIpY NOTIFY dataChanged)
  Q_PROPERTY(double centroidX READ GetCentroidX NOTIFY dataChanged)
  Q_PROPERTY(double centroidY READ GetCentroidY NOTIFY dataChanged)
  Q_PROPERTY(double errorX READ GetErrorX NOTIFY dataChanged)
  Q_PROPERTY(double errorY READ GetErrorY NOTIFY dataChanged)
  Q_PROPERTY(double diameter READ GetDiameter NOTIFY dataChanged)
  Q_PROPERTY(double widthMajorAxis READ GetWidthMajorAxis NOTIFY dataChanged)
  Q_PROPERTY(double widthMinorAxis READ GetWidthMinorAxis NOTIFY dataChanged)
  Q_PROPERTY(double ellipse READ GetEllipse NOTIFY dataChanged)
  Q_PROPERTY(double eccentricity READ GetEccentricity NOTIFY dataChanged)
  Q_PROPERTY(double majorAxisLeftX READ GetMajorAxisLeftX NOTIFY dataChanged)
  Q_PROPERTY(double majorAxisLeftY READ GetMajorAxisLeftY NOTIFY dataChanged)
  Q_PROPERTY(double majorAxisRightX READ GetMajorAxisRightX NOTIFY dataChanged)
  Q_PROPERTY(double majorAxisRightY READ GetMajorAxisRightY NOTIFY dataChanged)
  Q_PROPERTY(double minorAxisLeftX READ GetMinorAxisLeftX NOTIFY dataChanged)
  Q_PROPERTY(double minorAxisLeftY READ GetMinorAxisLeftY NOTIFY dataChanged)
  Q_PROPERTY(double minorAxisRightX READ GetMinorAxisRightX NOTIFY dataChanged)
  Q_PROPERTY(double minorAxisRightY READ GetMinorAxisRightY NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMajorAxis READ GetFwhmMajorAxis NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMinorAxis READ GetFwhmMinorAxis NOTIFY dataChanged)
  Q_PROPERTY(double e2MajorAxis READ GetE2MajorAxis NOTIFY dataChanged)
  Q_PROPERTY(double e2MinorAxis READ GetE2MinorAxis NOTIFY dataChanged)
  Q_PROPERTY(double power READ GetPower NOTIFY dataChanged)
  Q_PROPERTY(double maxPowerDensity READ GetMaxPowerDensity NOTIFY dataChanged)
  Q_PROPERTY(double clipLevelIrradiationArea READ GetClipLevelIrradiationArea NOTIFY dataChanged)
  Q_PROPERTY(double clipLevelAveragePowerDensity READ GetClipLevelAveragePowerDensity NOTIFY dataChanged)
  Q_PROPERTY(double flatness READ GetFlatness NOTIFY dataChanged)
  Q_PROPERTY(double beamUniformity READ GetBeamUniformity NOTIFY dataChanged)
  Q_PROPERTY(double plateauUniformity READ GetPlateauUniformity NOTIFY dataChanged)
  Q_PROPERTY(double ellipticity READ GetEllipticity NOTIFY dataChanged)
  Q_PROPERTY(double crossSectionalArea READ GetCrossSectionalArea NOTIFY dataChanged)
  Q_PROPERTY(double peak READ GetPeak NOTIFY dataChanged)
  Q_PROPERTY(double edgeSteepness READ GetEdgeSteepness NOTIFY dataChanged)
  Q_PROPERTY(double centroidXMean READ GetCentroidXMean NOTIFY dataChanged)
  Q_PROPERTY(double centroidYMean READ GetCentroidYMean NOTIFY dataChanged)
  Q_PROPERTY(double errorXMean READ GetErrorXMean NOTIFY dataChanged)
  Q_PROPERTY(double errorYMean READ GetErrorYMean NOTIFY dataChanged)
  Q_PROPERTY(double diameterMean READ GetDiameterMean NOTIFY dataChanged)
  Q_PROPERTY(double widthMajorAxisMean READ GetWidthMajorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double widthMinorAxisMean READ GetWidthMinorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double ellipseMean READ GetEllipseMean NOTIFY dataChanged)
  Q_PROPERTY(double eccentricityMean READ GetEccentricityMean NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMajorAxisMean READ GetFwhmMajorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMinorAxisMean READ GetFwhmMinorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double e2MajorAxisMean READ GetE2MajorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double e2MinorAxisMean READ GetE2MinorAxisMean NOTIFY dataChanged)
  Q_PROPERTY(double powerMean READ GetPowerMean NOTIFY dataChanged)
  Q_PROPERTY(double maxPowerDensityMean READ GetMaxPowerDensityMean NOTIFY dataChanged)
  Q_PROPERTY(double clipLevelIrradiationAreaMean READ GetClipLevelIrradiationAreaMean NOTIFY dataChanged)
  Q_PROPERTY(
      double clipLevelAveragePowerDensityMean READ GetClipLevelAveragePowerDensityMean NOTIFY dataChanged)
  Q_PROPERTY(double flatnessMean READ GetFlatnessMean NOTIFY dataChanged)
  Q_PROPERTY(double beamUniformityMean READ GetBeamUniformityMean NOTIFY dataChanged)
  Q_PROPERTY(double plateauUniformityMean READ GetPlateauUniformityMean NOTIFY dataChanged)
  Q_PROPERTY(double ellipticityMean READ GetEllipticityMean NOTIFY dataChanged)
  Q_PROPERTY(double crossSectionalAreaMean READ GetCrossSectionalAreaMean NOTIFY dataChanged)
  Q_PROPERTY(double peakMean READ GetPeakMean NOTIFY dataChanged)
  Q_PROPERTY(double edgeSteepnessMean READ GetEdgeSteepnessMean NOTIFY dataChanged)
  Q_PROPERTY(double centroidXStdev READ GetCentroidXStdev NOTIFY dataChanged)
  Q_PROPERTY(double centroidYStdev READ GetCentroidYStdev NOTIFY dataChanged)
  Q_PROPERTY(double errorXStdev READ GetErrorXStdev NOTIFY dataChanged)
  Q_PROPERTY(double errorYStdev READ GetErrorYStdev NOTIFY dataChanged)
  Q_PROPERTY(double diameterStdev READ GetDiameterStdev NOTIFY dataChanged)
  Q_PROPERTY(double widthMajorAxisStdev READ GetWidthMajorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double widthMinorAxisStdev READ GetWidthMinorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double ellipseStdev READ GetEllipseStdev NOTIFY dataChanged)
  Q_PROPERTY(double eccentricityStdev READ GetEccentricityStdev NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMajorAxisStdev READ GetFwhmMajorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double fwhmMinorAxisStdev READ GetFwhmMinorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double e2MajorAxisStdev READ GetE2MajorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double e2MinorAxisStdev READ GetE2MinorAxisStdev NOTIFY dataChanged)
  Q_PROPERTY(double powerStdev READ GetPowerStdev NOTIFY dataChanged)
  Q_PROPERTY(double maxPowerDensityStdev READ GetMaxPowerDensityStdev NOTIFY dataChanged)
  Q_PROPERTY(double clipLevelIrradiationAreaStdev READ GetClipLevelIrradiationAreaStdev NOTIFY dataChanged)
  Q_PROPERTY(
      double clipLevelAveragePowerDensityStdev READ GetClipLevelAveragePowerDensityStdev NOTIFY dataChanged)
  Q_PROPERTY(double flatnessStdev READ GetFlatnessStdev NOTIFY dataChanged)
  Q_PROPERTY(double beamUniformityStdev READ GetBeamUniformityStdev NOTIFY dataChanged)
  Q_PROPERTY(double plateauUniformityStdev READ GetPlateauUniformityStdev NOTIFY dataChanged)
  Q_PROPERTY(double ellipticityStdev READ GetEllipticityStdev NOTIFY dataChanged)
  Q_PROPERTY(double crossSectionalAreaStdev READ GetCrossSectionalAreaStdev NOTIFY dataChanged)
  Q_PROPERTY(double peakStdev READ GetPeakStdev NOTIFY dataChanged)
  Q_PROPERTY(double edgeSteepnessStdev READ GetEdgeSteepnessStdev NOTIFY dataChanged)

 public:
  // The 27 profile values, the same values as zandel_sdk::DataIndex.
  enum DataIndex {
    INDEX_CLIP_LEVEL = zandel_sdk::INDEX_CLIP_LEVEL,
    INDEX_TARGET_POSITION_X = zandel_sdk::INDEX_TARGET_POSITION_X,
    INDEX_TARGET_POSITION_Y = zandel_sdk::INDEX_TARGET_POSITION_Y,
    INDEX_CENTROID_X = zandel_sdk::INDEX_CENTROID_X,
    INDEX_CENTROID_Y = zandel_sdk::INDEX_CENTROID_Y,
    INDEX_ERROR_X = zandel_sdk::INDEX_ERROR_X,
    INDEX_ERROR_Y = zandel_sdk::INDEX_ERROR_Y,
    INDEX_DIAMETER = zandel_sdk::INDEX_DIAMETER,
    INDEX_D4SIG_MAJOR = zandel_sdk::INDEX_D4SIG_MAJOR,
    INDEX_D4SIG_MINOR = zandel_sdk::INDEX_D4SIG_MINOR,
    INDEX_FWHM_MAJOR = zandel_sdk::INDEX_FWHM_MAJOR,
    INDEX_FWHM_MINOR = zandel_sdk::INDEX_FWHM_MINOR,
    INDEX_1E2_MAJOR = zandel_sdk::INDEX_1E2_MAJOR,
    INDEX_1E2_MINOR = zandel_sdk::INDEX_1E2_MINOR,
    INDEX_ELLIPSE = zandel_sdk::INDEX_ELLIPSE,
    INDEX_ELLIPTICITY = zandel_sdk::INDEX_ELLIPTICITY,
    INDEX_ECCENTRICITY = zandel_sdk::INDEX_ECCENTRICITY,
    INDEX_POWER = zandel_sdk::INDEX_POWER,
    INDEX_MAX_POWER_DENSITY = zandel_sdk::INDEX_MAX_POWER_DENSITY,
    INDEX_CLIP_LEVEL_IRRADIATION_AREA = zandel_sdk::INDEX_CLIP_LEVEL_IRRADIATION_AREA,
    INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY = zandel_sdk::INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY,
    INDEX_FLATNESS = zandel_sdk::INDEX_FLATNESS,
    INDEX_UNIFORMITY = zandel_sdk::INDEX_UNIFORMITY,
    INDEX_PLATEAU_UNIFORMITY = zandel_sdk::INDEX_PLATEAU_UNIFORMITY,
    INDEX_CROSS_SECTIONAL_AREA = zandel_sdk::INDEX_CROSS_SECTIONAL_AREA,
    INDEX_PEAK = zandel_sdk::INDEX_PEAK,
    INDEX_EDGE_STEEPNESS = zandel_sdk::INDEX_EDGE_STEEPNESS,
  };
  Q_ENUM(DataIndex)

  enum TimeRange {
    TIMERANGE_LAST30SECS = 0,
    TIMERANGE_LAST5MINS,
    TIMERANGE_LAST15MINS,
    TIMERANGE_LAST30MINS,
    TIMERANGE_LAST1HOUR,
    TIMERANGE_LAST3HOURS,
    TIMERANGE_LAST6HOURS,
    TIMERANGE_LAST12HOURS,
    TIMERANGE_LAST24HOURS,
    TIMERANGE_ALL,
    TIMERANGE_CUSTOM,
  };
  Q_ENUM(TimeRange)

  enum ListModelPolicy {
    POLICY_ALL = 0,
    POLICY_ONLY_FIFTH,
    POLICY_ONLY_TENTH,
    POLICY_FIVE_AVER_TO_ONE,
    POLICY_TEN_AVER_TO_ONE,
    POLICY_ONLY_CUSTOMTH,
    POLICY_CUSTOM_AVER_TO_ONE,
  };
  Q_ENUM(ListModelPolicy)

  enum EventDataTarget {
    EVENTDATATARGET_CENTROID = 0,
    EVENTDATATARGET_ERROR = 1,
    EVENTDATATARGET_POWER = 2,
    EVENTDATATARGET_DIAMETER = 3,
  };
  Q_ENUM(EventDataTarget)

  enum EventComparisonTarget {
    EVENTCOMPARISONTARGET_MEAN = 0,
    EVENTCOMPARISONTARGET_PREV_DATA = 1,
  };
  Q_ENUM(EventComparisonTarget)

  // The calling thread's connection to the file (invalid while it is closed);
  // called only while the database lock is held.
  using ConnectionProvider = std::function<QSqlDatabase()>;

  static constexpr int kMaxFrameCount = 11;
  // Default bound of the wait for recent frames.
  static constexpr int kDefaultFrameWaitMs = 3000;

  // A model without a table (QML, the profiler's placeholder): it receives
  // nothing from the container and answers zeros and empty lists.
  explicit BeamDataModel(QObject *parent = nullptr);
  // A model of `table_name`; `connection` gives the calling thread's
  // connection, `database_lock` is the container's database lock.
  BeamDataModel(ConnectionProvider connection, const QString &table_name, std::recursive_mutex *database_lock,
                QObject *parent = nullptr);
  ~BeamDataModel() override;

  // Sets the clock whose wall time places the time windows and eviction
  // (RealClock() until then; tests give a SimulatedClock, which must outlive
  // the model's use of it). Call before the model is shared with other threads.
  void SetClock(Clock &clock);
  int64_t NowMs() const;
  bool HasDatabase() const { return database_lock_ != nullptr; }
  QString GetTableName() const { return table_name_; }

  // Adds one profile (see the class comment). Takes the database lock (for a
  // model with a table) and `model_lock_`; emits after releasing both. Returns
  // false when the profile is older than the newest stored entry.
  bool Append(std::shared_ptr<MetaImage> image, bool emit_signals = true, bool check_events = true);

  // Pending signals of an append whose caller holds the database lock and
  // emits after releasing it (the container's Insert).
  struct AppendOutcome {
    bool accepted = false;
    bool emit_signals = false;
    std::vector<EventCondition> fired;
    std::shared_ptr<MetaImage> image;
  };
  // Append without emitting; `frame_copy` is the deep copy of the image's
  // frame made by the caller outside every lock. The caller holds the
  // database lock (for a model with a table) and calls EmitAppendSignals
  // after releasing it.
  AppendOutcome AppendPrepared(std::shared_ptr<MetaImage> image, cv::Mat frame_copy, bool emit_signals,
                               bool check_events);
  void EmitAppendSignals(const AppendOutcome &outcome);

  // Fresh results, empty lists and ring, no samples. Emits dataChanged,
  // countChanged, listModelChanged.
  void Initialize();
  // Values zeroed, stored lists emptied, policy group restarted; the ring,
  // target point, registrations, policy and time range stay.
  Q_INVOKABLE void Reset();

  // Waits (bounded by `timeout_ms`, ended early when `*cancel` becomes true or
  // CancelFrameWaits is called) until `n` further frames have entered the
  // ring, then returns deep copies of the ring, oldest first (at most 11).
  // `complete`, when given, tells whether the n frames arrived. Any thread but
  // the acquisition thread; takes `frame_copy_lock_`, then `frame_lock_`.
  std::vector<cv::Mat> CopyRecentFrames(int n, int timeout_ms = kDefaultFrameWaitMs,
                                        const std::atomic<bool> *cancel = nullptr, bool *complete = nullptr);
  // Wakes every waiting CopyRecentFrames and WaitFrameWindow so it looks at
  // its cancel flag (a camera stop, an event manager's destruction).
  void CancelFrameWaits();

  // Frame windows of fired profiles. While at least one user has switched
  // collection on, every accepted profile on which a condition fires gets a
  // window, collected where frames enter the ring: up to kFramesAround ring
  // frames before the profile's own, its own, and up to kFramesAround after
  // it (oldest first; a frame that is empty stays empty in its place). The
  // frames are shared with the ring, whose entries never change once pushed.
  // At most kMaxFrameWindows windows are held, the oldest ones: each is held
  // until its occurrence is saved (taken) or not (released), and while the set
  // is full a fired profile gets none (its save falls back to the ring).
  // Taking a window drops the older ones. Any thread.
  static constexpr int kFramesAround = 5;
  static constexpr int kMaxFrameWindows = 4;
  void SetFrameWindowCollection(bool on);
  // Gives up the window of `image` (its occurrence is not saved). Any thread.
  void ReleaseFrameWindow(const MetaImage *image);
  // Waits (bounded by `timeout_ms`, ended early by `*cancel` or
  // CancelFrameWaits) until the window of `image` has its frames after the
  // event, then removes it and returns its frames. `found` tells whether the
  // model held a window of that profile (false: nothing is returned, at once);
  // `complete` whether all frames after it arrived; `event_index` the position
  // of the profile's own frame. Any thread but the acquisition thread; takes
  // `frame_lock_`.
  std::vector<cv::Mat> TakeFrameWindow(const MetaImage *image, int timeout_ms = kDefaultFrameWaitMs,
                                       const std::atomic<bool> *cancel = nullptr, bool *found = nullptr,
                                       bool *complete = nullptr, int *event_index = nullptr);

  // Reader gate.
  int RegisterReader();
  void UnregisterReader(int id);
  // False (and nothing changes) for an id that is not registered.
  bool SetReaderBusy(int id, bool busy);
  bool IsUpdating() const;
  void BeginUpdate();
  void EndUpdate();

  // Event conditions: the lock that guards the list, and the list itself (read
  // by Append). Change the list only while holding GetModelLock().
  std::mutex &GetModelLock() const { return model_lock_; }
  std::vector<EventCondition> &EventConditions() { return event_conditions_; }
  // Convenience wrappers that take the lock themselves.
  void AddEventCondition(const EventCondition &condition);
  bool RemoveEventCondition(const EventCondition &condition);
  void ClearEventConditions();
  std::vector<EventCondition> GetEventConditions() const;

  // Lists for readers: valid only inside a BeamDataReaderGuard that CanRead().
  const std::deque<int64_t> &GetStoredTime() const { return stored_time_; }
  const std::deque<cv::Point2d> &GetStoredCentroid() const { return stored_centroid_; }
  const std::deque<cv::Point2d> &GetStoredError() const { return stored_error_; }
  const cv::Point2d &GetTargetPoint() const { return target_point_; }
  const std::deque<std::pair<int64_t, double>> &GetListModel(int data_index) const;
  std::vector<int> GetListModelIndices() const;

  // Copies of the results, taken under `model_lock_` (remote service, tests).
  std::shared_ptr<MetaImage> GetRecent() const;
  std::vector<double> GetMeanValues() const;
  std::vector<double> GetStdevValues() const;
  int GetSampleCount() const;

  // Time ranges and reload.
  QDateTime TimeRangeStart(int time_range) const;
  // The WRITE of `timeRange` (custom start and end 0). Reloads the window from
  // the table under the database lock, taken before the model is reset.
  Q_INVOKABLE void SetTimeRange(int time_range, qint64 custom_start = 0, qint64 custom_end = 0);
  void SetListModelPolicy(int policy);
  void SetListModelPolicyCustom(int count);
  // Loads and registers the series of one value; false for an index outside
  // 0..26, an index already registered or inconsistent reads.
  Q_INVOKABLE bool RegisterListModel(int data_index);

  Q_INVOKABLE bool GetTimeColumn(std::vector<int64_t> *data, bool all, QDateTime start, QDateTime end);
  Q_INVOKABLE bool GetTimeColumn(std::vector<int64_t> *data, bool all, QDateTime start);
  Q_INVOKABLE bool GetTimeColumn(std::vector<int64_t> *data, bool all);
  Q_INVOKABLE bool GetTimeColumn(std::vector<int64_t> *data, int desc_row_count);
  Q_INVOKABLE bool GetDataColumn(int data_index, std::vector<double> *data, bool all, QDateTime start,
                                 QDateTime end);
  Q_INVOKABLE bool GetDataColumn(int data_index, std::vector<double> *data, bool all, QDateTime start);
  Q_INVOKABLE bool GetDataColumn(int data_index, std::vector<double> *data, bool all);
  Q_INVOKABLE bool GetDataColumn(int data_index, std::vector<double> *data, int desc_row_count);
  Q_INVOKABLE void RefreshMeanStdev();
  Q_INVOKABLE void StartRefreshMeanStdevInterval(int interval_milliseconds);
  Q_INVOKABLE void StopRefreshMeanStdevInterval();
  Q_INVOKABLE int GetIndexOfNearestTime(QDateTime time);
  static QString DataColumnName(int data_index);

  // Property READs.
  int GetListModelPolicy() const;
  QString GetListModelPolicyString() const;
  int GetListModelPolicyCustom() const;
  int GetTimeRange() const;
  int GetCount() const;
  QDateTime GetTime() const;
  double GetClipLevel() const;
  double GetIpX() const;
  double GetIpY() const;
  double GetCentroidX() const;
  double GetCentroidY() const;
  double GetErrorX() const;
  double GetErrorY() const;
  double GetDiameter() const;
  double GetWidthMajorAxis() const;
  double GetWidthMinorAxis() const;
  double GetEllipse() const;
  double GetEccentricity() const;
  double GetMajorAxisLeftX() const;
  double GetMajorAxisLeftY() const;
  double GetMajorAxisRightX() const;
  double GetMajorAxisRightY() const;
  double GetMinorAxisLeftX() const;
  double GetMinorAxisLeftY() const;
  double GetMinorAxisRightX() const;
  double GetMinorAxisRightY() const;
  double GetFwhmMajorAxis() const;
  double GetFwhmMinorAxis() const;
  double GetE2MajorAxis() const;
  double GetE2MinorAxis() const;
  double GetPower() const;
  double GetMaxPowerDensity() const;
  double GetClipLevelIrradiationArea() const;
  double GetClipLevelAveragePowerDensity() const;
  double GetFlatness() const;
  double GetBeamUniformity() const;
  double GetPlateauUniformity() const;
  double GetEllipticity() const;
  double GetCrossSectionalArea() const;
  double GetPeak() const;
  double GetEdgeSteepness() const;
  double GetCentroidXMean() const;
  double GetCentroidYMean() const;
  double GetErrorXMean() const;
  double GetErrorYMean() const;
  double GetDiameterMean() const;
  double GetWidthMajorAxisMean() const;
  double GetWidthMinorAxisMean() const;
  double GetEllipseMean() const;
  double GetEccentricityMean() const;
  double GetFwhmMajorAxisMean() const;
  double GetFwhmMinorAxisMean() const;
  double GetE2MajorAxisMean() const;
  double GetE2MinorAxisMean() const;
  double GetPowerMean() const;
  double GetMaxPowerDensityMean() const;
  double GetClipLevelIrradiationAreaMean() const;
  double GetClipLevelAveragePowerDensityMean() const;
  double GetFlatnessMean() const;
  double GetBeamUniformityMean() const;
  double GetPlateauUniformityMean() const;
  double GetEllipticityMean() const;
  double GetCrossSectionalAreaMean() const;
  double GetPeakMean() const;
  double GetEdgeSteepnessMean() const;
  double GetCentroidXStdev() const;
  double GetCentroidYStdev() const;
  double GetErrorXStdev() const;
  double GetErrorYStdev() const;
  double GetDiameterStdev() const;
  double GetWidthMajorAxisStdev() const;
  double GetWidthMinorAxisStdev() const;
  double GetEllipseStdev() const;
  double GetEccentricityStdev() const;
  double GetFwhmMajorAxisStdev() const;
  double GetFwhmMinorAxisStdev() const;
  double GetE2MajorAxisStdev() const;
  double GetE2MinorAxisStdev() const;
  double GetPowerStdev() const;
  double GetMaxPowerDensityStdev() const;
  double GetClipLevelIrradiationAreaStdev() const;
  double GetClipLevelAveragePowerDensityStdev() const;
  double GetFlatnessStdev() const;
  double GetBeamUniformityStdev() const;
  double GetPlateauUniformityStdev() const;
  double GetEllipticityStdev() const;
  double GetCrossSectionalAreaStdev() const;
  double GetPeakStdev() const;
  double GetEdgeSteepnessStdev() const;

 signals:
  void listModelPolicyChanged(int policy);
  void timeRangeChanged();
  void listModelPolicyCustomChanged(int value);
  void dataChanged();
  void countChanged();
  void listModelChanged();
  void eventOccured(std::shared_ptr<MetaImage> meta_image, EventCondition condition);

 private:
  // A time window in ms; `start` is the lowest int64 for "no lower bound".
  struct Window {
    int64_t start = 0;
    int64_t end = 0;
  };

  double __RecentValue(int index) const;
  double __RecentLarger(int first) const;
  double __RecentSmaller(int first) const;
  double __RecentAxisPoint(bool major, int point, bool y) const;
  double __MeanValue(int index) const;
  double __StdevValue(int index) const;

  // Callers hold `model_lock_` (and the database lock for a model with a
  // table, before it).
  void __PushEntry(const SeriesEntry &entry);
  void __EvictBefore(int64_t window_start);
  void __ClearStoredLists();
  void __ResetLocked();
  // Window start used by Append; false for no lower bound.
  bool __AppendWindowStart(int64_t *start) const;
  Window __WindowBounds() const;
  std::unique_lock<std::recursive_mutex> __LockDatabase() const;
  // Reads one column of the table, oldest first: over `window` (null: every
  // row) or the `desc_row_count` newest rows (when >= 0). Takes the database
  // lock. Logs "<caller> error: " on an SQL error.
  bool __ReadColumn(const QString &column, const Window *window, int desc_row_count,
                    std::vector<QVariant> *out, const char *caller);
  void __Construct();

  ConnectionProvider connection_;
  QString table_name_;
  std::recursive_mutex *database_lock_ = nullptr;
  Clock *clock_ = &RealClock();

  std::shared_ptr<MetaImage> recent_;
  // `recent_` is a profile appended since construction, `Initialize` or
  // `Reset` (until then it holds zeros, which are no previous profile).
  bool has_previous_ = false;
  std::shared_ptr<MetaImage> mean_;
  std::shared_ptr<MetaImage> stdev_;
  WindowStatistics statistics_;  // the running sums and counts
  int sample_count_ = 0;
  cv::Point2d target_point_{0, 0};
  std::deque<int64_t> stored_time_;
  std::deque<cv::Point2d> stored_centroid_;
  std::deque<cv::Point2d> stored_error_;
  std::vector<std::deque<std::pair<int64_t, double>>> list_models_;
  std::vector<int> list_model_indices_;
  std::vector<EventCondition> event_conditions_;
  ListPolicyState policy_;
  int time_range_ = TIMERANGE_LAST5MINS;
  int64_t custom_start_ = 0;
  int64_t custom_end_ = 0;
  mutable std::mutex model_lock_;

  std::deque<cv::Mat> recent_frames_;
  int max_frame_count_ = kMaxFrameCount;
  std::atomic<int64_t> new_frame_count_{0};
  std::mutex frame_lock_;
  std::condition_variable frame_arrived_;
  std::mutex frame_copy_lock_;
  std::atomic<uint64_t> frame_wait_generation_{0};
  struct FrameWindow {
    const MetaImage *image = nullptr;
    std::vector<cv::Mat> frames;
    int event_index = 0;
    int after = 0;
    bool claimed = false;  // a save waits for it: never given up for a newer one
  };
  std::deque<FrameWindow> frame_windows_;  // guarded by frame_lock_
  int frame_window_users_ = 0;             // guarded by frame_lock_

  mutable std::mutex reader_lock_;
  std::condition_variable reader_released_;
  bool updating_ = false;
  std::map<int, bool> readers_;
  int next_reader_id_ = 0;
};

// Scope guard of one reading through the gate: marks the reader busy, and
// clears the mark on every path. Read the model's lists only while CanRead()
// is true (no update under way); when it is false the mark is already clear.
class BeamDataReaderGuard {
 public:
  BeamDataReaderGuard(BeamDataModel *model, int reader_id) : model_(model), id_(reader_id) {
    // An unknown reader is not waited for by the writers: it must not read.
    if (!model_ || !model_->SetReaderBusy(id_, true)) return;
    if (model_->IsUpdating()) {
      model_->SetReaderBusy(id_, false);
      return;
    }
    busy_ = true;
  }
  ~BeamDataReaderGuard() { Release(); }
  BeamDataReaderGuard(const BeamDataReaderGuard &) = delete;
  BeamDataReaderGuard &operator=(const BeamDataReaderGuard &) = delete;
  bool CanRead() const { return busy_; }
  // Clears the mark early (after copying what the reader needs).
  void Release() {
    if (busy_) model_->SetReaderBusy(id_, false);
    busy_ = false;
  }

 private:
  BeamDataModel *model_;
  int id_;
  bool busy_ = false;
};

}  // namespace zandel_sdk

#include "beam_data_model.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <limits>

#include "beam_table_schema.h"
#include "time_window.h"

namespace zandel_sdk {
namespace {
const std::deque<std::pair<int64_t, double>> kEmptySeries;

// The values of a profile padded to the 27 of DataIndex (a published result
// always has 27; the padding keeps a malformed one from reading past the end).
std::vector<double> Padded(const std::vector<double> &data) {
  std::vector<double> d = data;
  if (d.size() < static_cast<size_t>(kDataCount)) d.resize(kDataCount, 0.0);
  return d;
}
}  // namespace

BeamDataModel::BeamDataModel(QObject *parent) : QObject(parent) { __Construct(); }

BeamDataModel::BeamDataModel(ConnectionProvider connection, const QString &table_name,
                             std::recursive_mutex *database_lock, QObject *parent)
    : QObject(parent),
      connection_(std::move(connection)),
      table_name_(table_name),
      database_lock_(database_lock) {
  __Construct();
}

void BeamDataModel::__Construct() {
  RegisterBeamDataMetaTypes();
  list_models_.resize(kDataCount);
  recent_ = std::make_shared<MetaImage>();
  mean_ = std::make_shared<MetaImage>();
  stdev_ = std::make_shared<MetaImage>();
  Initialize();
}

BeamDataModel::~BeamDataModel() = default;

void BeamDataModel::SetClock(Clock &clock) {
  std::lock_guard<std::mutex> lock(model_lock_);
  clock_ = &clock;
}

int64_t BeamDataModel::NowMs() const { return clock_->WallMs(); }

std::unique_lock<std::recursive_mutex> BeamDataModel::__LockDatabase() const {
  if (!database_lock_) return std::unique_lock<std::recursive_mutex>();
  return std::unique_lock<std::recursive_mutex>(*database_lock_);
}

bool BeamDataModel::Append(std::shared_ptr<MetaImage> image, bool emit_signals, bool check_events) {
  if (!image) return false;
  // The frame copy is made before any lock is taken.
  cv::Mat frame_copy = image->image.empty() ? cv::Mat() : image->image.clone();
  AppendOutcome outcome;
  {
    auto database = __LockDatabase();
    outcome = AppendPrepared(image, std::move(frame_copy), emit_signals, check_events);
  }
  EmitAppendSignals(outcome);
  return outcome.accepted;
}

BeamDataModel::AppendOutcome BeamDataModel::AppendPrepared(std::shared_ptr<MetaImage> image,
                                                           cv::Mat frame_copy, bool emit_signals,
                                                           bool check_events) {
  AppendOutcome outcome;
  outcome.image = image;
  outcome.emit_signals = emit_signals;
  if (!image) return outcome;

  std::lock_guard<std::mutex> lock(model_lock_);
  BeginUpdate();
  // Every holder of this result sees the width pairs in order from now on.
  OrderWidthPairs(&image->data);
  if (!stored_time_.empty() && image->time < stored_time_.back()) {
    qDebug() << "Inserting data is earlier than the previously inserted data. whole data size="
             << static_cast<qulonglong>(stored_time_.size());
    EndUpdate();
    return outcome;
  }
  const std::vector<double> data = Padded(image->data);
  ++sample_count_;
  target_point_ = cv::Point2d(data[INDEX_TARGET_POSITION_X], data[INDEX_TARGET_POSITION_Y]);
  if (auto entry = policy_.Feed(image->time, data)) __PushEntry(*entry);

  int64_t window_start = 0;
  if (__AppendWindowStart(&window_start)) __EvictBefore(window_start);

  if (check_events && !event_conditions_.empty()) {
    // A reference without samples (no profile in the window, no previous
    // profile) is NaN or empty, so no condition fires against it.
    const std::vector<double> mean = statistics_.ReferenceMean(mean_->data);
    static const std::vector<double> kNoPrevious;
    const std::vector<double> &previous = has_previous_ ? recent_->data : kNoPrevious;
    for (const EventCondition &condition : event_conditions_)
      if (EventConditionFires(condition, data, mean, previous)) outcome.fired.push_back(condition);
  }
  statistics_.Add(data);
  statistics_.Update(&mean_->data, &stdev_->data);
  recent_ = image;
  has_previous_ = true;
  {
    std::lock_guard<std::mutex> frames(frame_lock_);
    // Windows still collecting take this frame as one of their frames after.
    for (FrameWindow &window : frame_windows_) {
      if (window.after >= kFramesAround) continue;
      window.frames.push_back(frame_copy);
      ++window.after;
    }
    recent_frames_.push_back(std::move(frame_copy));
    while (static_cast<int>(recent_frames_.size()) > max_frame_count_) recent_frames_.pop_front();
    ++new_frame_count_;
    if (!outcome.fired.empty() && frame_window_users_ > 0) {
      FrameWindow window;
      window.image = image.get();
      const int count = std::min<int>(static_cast<int>(recent_frames_.size()), kFramesAround + 1);
      window.frames.assign(recent_frames_.end() - count, recent_frames_.end());
      window.event_index = count - 1;
      // The oldest windows are the ones the next save takes: a full set
      // keeps them.
      if (static_cast<int>(frame_windows_.size()) < kMaxFrameWindows)
        frame_windows_.push_back(std::move(window));
    }
  }
  frame_arrived_.notify_all();
  EndUpdate();
  outcome.accepted = true;
  return outcome;
}

void BeamDataModel::EmitAppendSignals(const AppendOutcome &outcome) {
  if (!outcome.accepted) return;
  if (outcome.emit_signals) emit countChanged();
  for (const EventCondition &condition : outcome.fired) emit eventOccured(outcome.image, condition);
  if (outcome.emit_signals) {
    emit dataChanged();
    emit listModelChanged();
  }
}

void BeamDataModel::__PushEntry(const SeriesEntry &entry) {
  stored_time_.push_back(entry.time);
  stored_centroid_.emplace_back(entry.data[INDEX_CENTROID_X], entry.data[INDEX_CENTROID_Y]);
  stored_error_.emplace_back(entry.data[INDEX_ERROR_X], entry.data[INDEX_ERROR_Y]);
  for (int index : list_model_indices_) list_models_[index].emplace_back(entry.time, entry.data[index]);
}

bool BeamDataModel::__AppendWindowStart(int64_t *start) const {
  if (time_range_ == TIMERANGE_CUSTOM) {
    *start = custom_start_;
    return true;
  }
  const auto span = TimeRangeSpanMs(time_range_);
  if (!span) return false;  // "all": nothing is ever evicted
  *start = clock_->WallMs() - *span;
  return true;
}

void BeamDataModel::__EvictBefore(int64_t window_start) {
  // The registered series are loaded from the table, not thinned by the
  // policy, so each one is trimmed by its own times.
  for (int index : list_model_indices_) {
    auto &series = list_models_[index];
    while (!series.empty() && series.front().first < window_start) series.pop_front();
  }
  while (!stored_time_.empty() && stored_time_.front() < window_start) {
    const int64_t removed = stored_time_.front();
    stored_time_.pop_front();
    stored_centroid_.pop_front();
    stored_error_.pop_front();
    --sample_count_;
    if (!HasDatabase()) continue;
    // The caller holds the database lock (Insert, the reload).
    QSqlDatabase database = connection_ ? connection_() : QSqlDatabase();
    if (!database.isValid()) continue;
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.prepare("SELECT * FROM " + QString::fromStdString(QuoteIdentifier(table_name_.toStdString())) +
                   " WHERE time = :time") ||
        (q.bindValue(":time", static_cast<qlonglong>(removed)), !q.exec())) {
      // A failing re-read subtracts nothing; the entry is evicted all the same.
      continue;
    }
    const QSqlRecord record = q.record();
    std::vector<int> columns(kDataCount, -1);
    for (int i = WindowStatistics::kFirst; i <= WindowStatistics::kLast; ++i)
      columns[i] = record.indexOf(kDataColumnNames[i]);
    while (q.next()) {
      std::vector<double> values(kDataCount, 0.0);
      std::vector<bool> present(kDataCount, false);
      for (int i = WindowStatistics::kFirst; i <= WindowStatistics::kLast; ++i) {
        if (columns[i] < 0) continue;
        const QVariant v = q.value(columns[i]);
        if (v.isNull()) continue;  // a NaN is stored as NULL and was never summed
        values[i] = v.toDouble();
        present[i] = true;
      }
      statistics_.Subtract(values, present);
    }
  }
}

void BeamDataModel::__ClearStoredLists() {
  stored_time_.clear();
  stored_centroid_.clear();
  stored_error_.clear();
  for (int index : list_model_indices_) list_models_[index].clear();
}

void BeamDataModel::Initialize() {
  {
    std::lock_guard<std::mutex> lock(model_lock_);
    BeginUpdate();
    recent_ = std::make_shared<MetaImage>();
    has_previous_ = false;
    mean_ = std::make_shared<MetaImage>();
    stdev_ = std::make_shared<MetaImage>();
    statistics_.Clear();
    __ClearStoredLists();
    {
      std::lock_guard<std::mutex> frames(frame_lock_);
      recent_frames_.clear();
    }
    sample_count_ = 0;
    EndUpdate();
  }
  emit dataChanged();
  emit countChanged();
  emit listModelChanged();
}

void BeamDataModel::__ResetLocked() {
  sample_count_ = 0;
  // The previous result is shared with its producer: replace, never touch.
  auto zeroed = std::make_shared<MetaImage>(*recent_);
  std::fill(zeroed->data.begin(), zeroed->data.end(), 0.0);
  recent_ = zeroed;
  has_previous_ = false;
  std::fill(mean_->data.begin(), mean_->data.end(), 0.0);
  std::fill(stdev_->data.begin(), stdev_->data.end(), 0.0);
  statistics_.Clear();
  __ClearStoredLists();
  policy_.Restart();
}

void BeamDataModel::Reset() {
  {
    std::lock_guard<std::mutex> lock(model_lock_);
    BeginUpdate();
    __ResetLocked();
    EndUpdate();
  }
  emit countChanged();
  emit listModelChanged();
  emit dataChanged();
}

std::vector<cv::Mat> BeamDataModel::CopyRecentFrames(int n, int timeout_ms, const std::atomic<bool> *cancel,
                                                     bool *complete) {
  std::lock_guard<std::mutex> copy_lock(frame_copy_lock_);
  std::vector<cv::Mat> ring;
  bool arrived = true;
  {
    std::unique_lock<std::mutex> frames(frame_lock_);
    new_frame_count_ = 0;
    if (n > 0) {
      const uint64_t generation = frame_wait_generation_;
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
      frame_arrived_.wait_until(frames, deadline, [&] {
        return new_frame_count_ >= n || (cancel && cancel->load()) || frame_wait_generation_ != generation;
      });
      arrived = new_frame_count_ >= n;
    }
    // Ring entries are never changed after they are pushed: sharing their
    // pixels here is safe, and the deep copies below run without the lock the
    // acquisition thread needs.
    ring.assign(recent_frames_.begin(), recent_frames_.end());
  }
  if (complete) *complete = arrived;
  std::vector<cv::Mat> copies;
  copies.reserve(ring.size());
  for (const cv::Mat &frame : ring) copies.push_back(frame.clone());
  return copies;
}

void BeamDataModel::CancelFrameWaits() {
  {
    std::lock_guard<std::mutex> frames(frame_lock_);
    ++frame_wait_generation_;
  }
  frame_arrived_.notify_all();
}

void BeamDataModel::SetFrameWindowCollection(bool on) {
  std::lock_guard<std::mutex> frames(frame_lock_);
  frame_window_users_ = std::max(0, frame_window_users_ + (on ? 1 : -1));
  if (frame_window_users_ == 0) frame_windows_.clear();
}

void BeamDataModel::ReleaseFrameWindow(const MetaImage *image) {
  std::lock_guard<std::mutex> frames(frame_lock_);
  const auto it = std::find_if(frame_windows_.begin(), frame_windows_.end(), [&](const FrameWindow &window) {
    return window.image == image && !window.claimed;
  });
  if (it != frame_windows_.end()) frame_windows_.erase(it);
}

std::vector<cv::Mat> BeamDataModel::TakeFrameWindow(const MetaImage *image, int timeout_ms,
                                                    const std::atomic<bool> *cancel, bool *found,
                                                    bool *complete, int *event_index) {
  std::unique_lock<std::mutex> frames(frame_lock_);
  const auto find = [&] {
    return std::find_if(frame_windows_.begin(), frame_windows_.end(),
                        [&](const FrameWindow &window) { return window.image == image; });
  };
  if (found) *found = false;
  if (complete) *complete = false;
  if (event_index) *event_index = 0;
  if (!image || find() == frame_windows_.end()) return {};
  find()->claimed = true;
  const uint64_t generation = frame_wait_generation_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  // A window pushed out by newer ones while waiting ends the wait as well.
  frame_arrived_.wait_until(frames, deadline, [&] {
    const auto it = find();
    return it == frame_windows_.end() || it->after >= kFramesAround || (cancel && cancel->load()) ||
           frame_wait_generation_ != generation;
  });
  const auto it = find();
  if (it == frame_windows_.end()) return {};
  if (found) *found = true;
  if (complete) *complete = it->after >= kFramesAround;
  if (event_index) *event_index = it->event_index;
  std::vector<cv::Mat> window = std::move(it->frames);
  // The windows before this one belong to occurrences that were not saved.
  frame_windows_.erase(frame_windows_.begin(), it + 1);
  return window;
}

int BeamDataModel::RegisterReader() {
  std::lock_guard<std::mutex> lock(reader_lock_);
  const int id = next_reader_id_++;
  readers_[id] = false;
  return id;
}

void BeamDataModel::UnregisterReader(int id) {
  {
    std::lock_guard<std::mutex> lock(reader_lock_);
    readers_.erase(id);
  }
  reader_released_.notify_all();
}

bool BeamDataModel::SetReaderBusy(int id, bool busy) {
  {
    std::lock_guard<std::mutex> lock(reader_lock_);
    const auto it = readers_.find(id);
    if (it == readers_.end()) return false;
    it->second = busy;
  }
  if (!busy) reader_released_.notify_all();
  return true;
}

bool BeamDataModel::IsUpdating() const {
  std::lock_guard<std::mutex> lock(reader_lock_);
  return updating_;
}

void BeamDataModel::BeginUpdate() {
  std::unique_lock<std::mutex> lock(reader_lock_);
  // `updating_` is set before the wait: a reader that marks itself from now on
  // sees it and skips, so the writer (the acquisition thread) waits for the
  // readings already under way only, never for a stream of new ones. No
  // reading overlaps the update either way: a reader reads only when it saw
  // `updating_` clear after marking itself, and the writer waits for every mark
  // to clear after setting it.
  updating_ = true;
  reader_released_.wait(lock, [this] {
    for (const auto &reader : readers_)
      if (reader.second) return false;
    return true;
  });
}

void BeamDataModel::EndUpdate() {
  std::lock_guard<std::mutex> lock(reader_lock_);
  updating_ = false;
}

void BeamDataModel::AddEventCondition(const EventCondition &condition) {
  std::lock_guard<std::mutex> lock(model_lock_);
  event_conditions_.push_back(condition);
}

bool BeamDataModel::RemoveEventCondition(const EventCondition &condition) {
  std::lock_guard<std::mutex> lock(model_lock_);
  for (auto it = event_conditions_.begin(); it != event_conditions_.end(); ++it) {
    if (*it == condition) {
      event_conditions_.erase(it);
      return true;
    }
  }
  return false;
}

void BeamDataModel::ClearEventConditions() {
  std::lock_guard<std::mutex> lock(model_lock_);
  event_conditions_.clear();
}

std::vector<EventCondition> BeamDataModel::GetEventConditions() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return event_conditions_;
}

const std::deque<std::pair<int64_t, double>> &BeamDataModel::GetListModel(int data_index) const {
  if (data_index < 0 || data_index >= kDataCount) return kEmptySeries;
  return list_models_[data_index];
}

std::vector<int> BeamDataModel::GetListModelIndices() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return list_model_indices_;
}

std::shared_ptr<MetaImage> BeamDataModel::GetRecent() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return recent_;
}

std::vector<double> BeamDataModel::GetMeanValues() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return mean_->data;
}

std::vector<double> BeamDataModel::GetStdevValues() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return stdev_->data;
}

int BeamDataModel::GetSampleCount() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return sample_count_;
}

}  // namespace zandel_sdk

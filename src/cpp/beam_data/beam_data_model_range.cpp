// BeamDataModel: time ranges, reload from the table, list-model policies,
// series registration and the direct column reads.
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <limits>

#include "beam_data_model.h"
#include "beam_table_schema.h"
#include "sql_prepare.h"
#include "time_window.h"

namespace zandel_sdk {
namespace {
// The smallest 64-bit value, so that `time >= :start` holds for any integer time and the same
// bounded query also serves the unlimited range.
constexpr int64_t kNoLowerBound = std::numeric_limits<int64_t>::min();

// Without the null test a NULL would convert to 0.0 and pass for a real reading.
double ToValue(const QVariant &v) {
  // SQLite stores a NaN as NULL.
  return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}
}  // namespace

// Works only on its argument and the clock, not on the model's current range, and so needs no
// lock. The null QDateTime for TIMERANGE_ALL means there is no start.
QDateTime BeamDataModel::TimeRangeStart(int time_range) const {
  if (time_range == TIMERANGE_ALL) return QDateTime();
  const int64_t now = clock_->WallMs();
  const auto span = TimeRangeSpanMs(time_range);
  // With now = 1000000 and a span of 60000 the start is 940000. A range without a span starts at
  // now.
  return QDateTime::fromMSecsSinceEpoch(span ? now - *span : now);
}

// The caller must hold `model_lock_`, since the range and custom bounds are read here; the mutex
// cannot be taken a second time. Except for custom bounds the result depends on the clock, so work
// that needs one consistent window must call this once and keep the copy.
BeamDataModel::Window BeamDataModel::__WindowBounds() const {
  if (time_range_ == TIMERANGE_CUSTOM) return Window{custom_start_, custom_end_};
  const int64_t now = clock_->WallMs();
  const auto span = TimeRangeSpanMs(time_range_);
  if (time_range_ == TIMERANGE_ALL) return Window{kNoLowerBound, now};
  // Without a span both ends are now, which SetTimeRange treats as an empty window.
  return Window{span ? now - *span : now, now};
}

// Stores the range under the model lock, then refills the model from the table under the database
// lock, and emits once both are free. The early returns emit nothing.
void BeamDataModel::SetTimeRange(int time_range, qint64 custom_start, qint64 custom_end) {
  Window window;
  {
    std::lock_guard<std::mutex> lock(model_lock_);
    const int old = time_range_;
    time_range_ = time_range;
    // A custom range goes on even if the range was custom before, because its bounds may have
    // changed. Any other range that is already set returns early.
    if (time_range == TIMERANGE_CUSTOM) {
      custom_start_ = custom_start;
      custom_end_ = custom_end;
    } else if (time_range == old) {
      return;
    }
    window = __WindowBounds();
  }
  // Start 5000 with end 5000 stops here: the new range stays stored, but the rows already in the
  // model are kept.
  if (!(window.start < window.end) || !HasDatabase()) return;

  {
    // The database lock is taken before the reset: a live insert of this
    // table cannot slip in between and leave the model nearly empty.
    auto database = __LockDatabase();
    {
      // The model lock covers only the reset, while the database lock lasts until the rows are in.
      // Readers can therefore see a partly filled model during the reload.
      std::lock_guard<std::mutex> lock(model_lock_);
      BeginUpdate();
      __ResetLocked();
      EndUpdate();
    }
    QSqlDatabase connection = connection_ ? connection_() : QSqlDatabase();
    QSqlQuery q(connection);
    // The rows are walked once from first to last, so the result need not keep earlier rows in
    // memory. This has to be set before the query is executed.
    q.setForwardOnly(true);
    const QString table = QString::fromStdString(QuoteIdentifier(table_name_.toStdString()));
    // Prepares a statement over the window and binds its two ends; a failed
    // prepare says why itself.
    const auto window_query = [&](const QString &statement) {
      if (!PrepareOrLog(q, statement, "SetListModelPolicy failed:")) return false;
      q.bindValue(":start", static_cast<qlonglong>(window.start));
      q.bindValue(":end", static_cast<qlonglong>(window.end));
      return true;
    };
    // A failed prepare or exec from here on is only logged: the model stays as the reset left it,
    // and the signals at the end still go out.
    if (!window_query("SELECT COUNT(time) FROM " + table + " WHERE time >= :start AND time <= :end")) {
      // Told by the prepare.
    } else if (!q.exec() || q.lastError().isValid()) {
      qCritical() << "SetListModelPolicy failed:" << q.lastError().text();
    } else {
      // Releases the first result so that the same query object can be prepared again.
      q.finish();
      if (!window_query("SELECT * FROM " + table + " WHERE time >= :start AND time <= :end")) {
        // Told by the prepare.
      } else if (!q.exec()) {
        qCritical() << "SetListModelPolicy failed:" << q.lastError().text();
      } else {
        const QSqlRecord record = q.record();
        const int time_column = record.indexOf("time");
        std::vector<int> columns(kDataCount);
        // Looked up by name once before the loop, so the column order in the table does not
        // matter. A column the table lacks gets -1.
        for (int i = 0; i < kDataCount; ++i) columns[i] = record.indexOf(kDataColumnNames[i]);
        while (q.next()) {
          auto image = std::make_shared<MetaImage>();
          image->time = q.value(time_column).toLongLong();
          // Two kinds of gap stay distinct: a column absent from the table gives 0.0, a NULL in an
          // existing column gives NaN.
          for (int i = 0; i < kDataCount; ++i)
            image->data[i] = columns[i] < 0 ? 0.0 : ToValue(q.value(columns[i]));
          // Rows carry no frame: each pushes an empty frame into the ring.
          AppendPrepared(image, cv::Mat(), false, false);
        }
      }
    }
  }
  // One set of signals for the whole reload, after every lock is released.
  emit countChanged();
  emit dataChanged();
  emit listModelChanged();
  emit timeRangeChanged();
}

void BeamDataModel::SetListModelPolicy(int policy) {
  {
    std::lock_guard<std::mutex> lock(model_lock_);
    if (policy == policy_.policy()) return;
    BeginUpdate();
    policy_.SetPolicy(policy);
    // The stored lists were built under the previous policy, so they are dropped within the same
    // update.
    __ClearStoredLists();
    EndUpdate();
  }
  // Emitted after the lock is released: a directly connected slot may call a getter such as
  // GetListModelPolicy, which takes the same non-recursive mutex and would deadlock.
  emit listModelPolicyChanged(policy);
  emit listModelChanged();
}

// The count is stored whichever policy is active, and the lists are cleared with it. An unchanged
// count returns without a signal.
void BeamDataModel::SetListModelPolicyCustom(int count) {
  {
    std::lock_guard<std::mutex> lock(model_lock_);
    if (count == policy_.custom_count()) return;
    BeginUpdate();
    policy_.SetCustomCount(count);
    __ClearStoredLists();
    EndUpdate();
  }
  emit listModelChanged();
}

// Loads the current window of one column as (time, value) pairs and then marks the column as
// registered. It returns false for an index out of range, a column already registered, or reads of
// different length. Without a database it registers an empty series and returns true.
bool BeamDataModel::RegisterListModel(int data_index) {
  if (data_index < 0 || data_index >= kDataCount) return false;
  // Database lock first, model lock second, as in SetTimeRange and RefreshMeanStdev; the reverse
  // order could deadlock against them. __ReadColumn takes the database lock again below, so that
  // lock must allow nesting on one thread.
  auto database = __LockDatabase();
  std::lock_guard<std::mutex> lock(model_lock_);
  BeginUpdate();
  for (int index : list_model_indices_) {
    if (index == data_index) {
      // Each return after BeginUpdate needs its own EndUpdate.
      EndUpdate();
      return false;
    }
  }
  // Computed once for both reads; a second look at the clock could give times and values different
  // bounds.
  const Window window = __WindowBounds();
  auto &series = list_models_[data_index];
  series.clear();
  if (HasDatabase()) {
    std::vector<QVariant> times, values;
    __ReadColumn("time", &window, -1, &times, "BeamDataModel::GetTimeColumn");
    __ReadColumn(kDataColumnNames[data_index], &window, -1, &values, "BeamDataModel::GetDataColumn");
    // A failed read leaves its vector empty, so a failure of just one of the two shows up here
    // whenever the other returned rows.
    if (times.size() != values.size()) {
      qCritical() << "BeamDataModel::RegisterListModel failed: The count of stored_time and stored_data are "
                     "different.";
      EndUpdate();
      return false;
    }
    // Pairs the columns by position, which relies on both reads returning the rows in the same
    // order.
    for (size_t k = 0; k < times.size(); ++k) series.emplace_back(times[k].toLongLong(), ToValue(values[k]));
  }
  // Recorded last, so a call that failed above leaves the column unregistered and can be repeated.
  list_model_indices_.push_back(data_index);
  EndUpdate();
  return true;
}

// Reads one column in one of three modes: the newest `desc_row_count` rows if that is zero or
// more, else the rows inside `window`, else the whole table when `window` is null. On failure it
// logs under the name in `caller` and returns false with `out` empty.
bool BeamDataModel::__ReadColumn(const QString &column, const Window *window, int desc_row_count,
                                 std::vector<QVariant> *out, const char *caller) {
  out->clear();
  auto database = __LockDatabase();
  QSqlDatabase connection = connection_ ? connection_() : QSqlDatabase();
  QSqlQuery q(connection);
  q.setForwardOnly(true);
  const QString table = QString::fromStdString(QuoteIdentifier(table_name_.toStdString()));
  // `column` is one of the fixed column names, never user text.
  QString statement = "SELECT " + column + " FROM " + table;
  // The row count wins over the window. The binding below must test in the same order, or it would
  // bind placeholders the statement does not contain.
  if (desc_row_count >= 0)
    statement += " ORDER BY time DESC limit :count";
  else if (window)
    statement += " WHERE time >= :start AND time <= :end";
  bool ok = q.prepare(statement);
  if (ok) {
    if (desc_row_count >= 0) {
      q.bindValue(":count", desc_row_count);
    } else if (window) {
      q.bindValue(":start", static_cast<qlonglong>(window->start));
      q.bindValue(":end", static_cast<qlonglong>(window->end));
    }
    ok = q.exec();
  }
  if (!ok) {
    qCritical().noquote() << QString(caller) + " error: " + q.lastError().text();
    return false;
  }
  while (q.next()) out->push_back(q.value(0));
  // The limit needs newest first, but callers get oldest first: of times 10, 20, 30, 40 a count of
  // 2 selects 40, 30 and returns 30, 40.
  if (desc_row_count >= 0) std::reverse(out->begin(), out->end());
  return true;
}

// Fills the caller's vector from a read, or empties it when the read failed.
template <typename T, typename Convert>
static bool FillColumn(std::vector<T> *data, bool ok, const std::vector<QVariant> &values, Convert convert) {
  if (!ok) {
    // Cleared so that the caller cannot mistake the contents of an earlier call for this result.
    data->clear();
    return false;
  }
  data->resize(values.size());
  for (size_t k = 0; k < values.size(); ++k) (*data)[k] = convert(values[k]);
  return true;
}

// Both ends of the window are inclusive, and with `all` set they are ignored. Without a database
// the vector is left untouched, whereas a failed read empties it.
bool BeamDataModel::GetTimeColumn(std::vector<int64_t> *data, bool all, QDateTime start, QDateTime end) {
  if (!HasDatabase() || !data) return false;
  const Window window{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
  std::vector<QVariant> values;
  const bool ok = __ReadColumn("time", all ? nullptr : &window, -1, &values, "BeamDataModel::GetTimeColumn");
  return FillColumn(data, ok, values, [](const QVariant &v) { return static_cast<int64_t>(v.toLongLong()); });
}

bool BeamDataModel::GetTimeColumn(std::vector<int64_t> *data, bool all, QDateTime start) {
  return GetTimeColumn(data, all, start, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

bool BeamDataModel::GetTimeColumn(std::vector<int64_t> *data, bool all) {
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  return GetTimeColumn(data, all, epoch, epoch);
}

// The argument type selects the overload: 1 reads the newest row, `true` reads the whole table.
bool BeamDataModel::GetTimeColumn(std::vector<int64_t> *data, int desc_row_count) {
  if (!HasDatabase() || !data) return false;
  std::vector<QVariant> values;
  // A negative count is raised to 0, because __ReadColumn takes a negative one as "no limit". Zero
  // succeeds with an empty vector.
  const bool ok =
      __ReadColumn("time", nullptr, std::max(0, desc_row_count), &values, "BeamDataModel::GetTimeColumn");
  return FillColumn(data, ok, values, [](const QVariant &v) { return static_cast<int64_t>(v.toLongLong()); });
}

bool BeamDataModel::GetDataColumn(int data_index, std::vector<double> *data, bool all, QDateTime start,
                                  QDateTime end) {
  // The index is checked before it is used to look up the column name.
  if (!HasDatabase() || !data || data_index < 0 || data_index >= kDataCount) return false;
  const Window window{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
  std::vector<QVariant> values;
  const bool ok = __ReadColumn(kDataColumnNames[data_index], all ? nullptr : &window, -1, &values,
                               "BeamDataModel::GetDataColumn");
  // NULL entries stay in the vector as NaN, so positions still match the rows read.
  return FillColumn(data, ok, values, ToValue);
}

bool BeamDataModel::GetDataColumn(int data_index, std::vector<double> *data, bool all, QDateTime start) {
  return GetDataColumn(data_index, data, all, start, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

bool BeamDataModel::GetDataColumn(int data_index, std::vector<double> *data, bool all) {
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  return GetDataColumn(data_index, data, all, epoch, epoch);
}

bool BeamDataModel::GetDataColumn(int data_index, std::vector<double> *data, int desc_row_count) {
  if (!HasDatabase() || !data || data_index < 0 || data_index >= kDataCount) return false;
  std::vector<QVariant> values;
  const bool ok = __ReadColumn(kDataColumnNames[data_index], nullptr, std::max(0, desc_row_count), &values,
                               "BeamDataModel::GetDataColumn");
  return FillColumn(data, ok, values, ToValue);
}

// Recomputes mean and deviation column by column from the table rows of the current window, not
// from the rows held in the model.
void BeamDataModel::RefreshMeanStdev() {
  if (!HasDatabase()) return;
  Window window;
  {
    // Released again before the database lock is taken, to keep the order of database first, model
    // second.
    std::lock_guard<std::mutex> lock(model_lock_);
    window = __WindowBounds();
  }
  {
    auto database = __LockDatabase();
    for (int i = WindowStatistics::kFirst; i <= WindowStatistics::kLast; ++i) {
      std::vector<QVariant> column;
      // A column that cannot be read keeps its previous mean and deviation; the others are still
      // refreshed.
      if (!__ReadColumn(kDataColumnNames[i], &window, -1, &column, "BeamDataModel::RefreshMeanStdev"))
        continue;
      std::vector<double> values;
      values.reserve(column.size());
      for (const QVariant &v : column) {
        const double x = ToValue(v);
        // One NaN would turn the whole mean into NaN. From 2, NaN, 4 only 2 and 4 are passed on.
        if (std::isfinite(x)) values.push_back(x);
      }
      double mean = 0, stdev = 0;
      SampleMeanStdev(values, &mean, &stdev);
      // Taken just for the two writes, so property reads on the GUI thread do not wait for the
      // queries.
      std::lock_guard<std::mutex> lock(model_lock_);
      mean_->data[i] = mean;
      stdev_->data[i] = stdev;
    }
  }
  emit dataChanged();
}

void BeamDataModel::StartRefreshMeanStdevInterval(int interval_milliseconds) { (void)interval_milliseconds; }

void BeamDataModel::StopRefreshMeanStdevInterval() {}

int BeamDataModel::GetIndexOfNearestTime(QDateTime time) {
  std::lock_guard<std::mutex> lock(model_lock_);
  // The index refers to the stored rows at this moment; a later append or reload can make it
  // stale.
  return NearestTimeIndex(stored_time_, time.toMSecsSinceEpoch());
}

QString BeamDataModel::DataColumnName(int data_index) {
  // An index out of range gives a null string instead of reading past the name array.
  if (data_index < 0 || data_index >= kDataCount) return QString();
  return kDataColumnNames[data_index];
}

int BeamDataModel::GetListModelPolicy() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return policy_.policy();
}

QString BeamDataModel::GetListModelPolicyString() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return QString::fromStdString(PolicyText(policy_.policy()));
}

int BeamDataModel::GetListModelPolicyCustom() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return policy_.custom_count();
}

int BeamDataModel::GetTimeRange() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return time_range_;
}

int BeamDataModel::GetCount() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  // Counts the rows held in the model, which can differ from the number in the table.
  return static_cast<int>(stored_time_.size());
}

QDateTime BeamDataModel::GetTime() const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return QDateTime::fromMSecsSinceEpoch(recent_->time);
}

}  // namespace zandel_sdk

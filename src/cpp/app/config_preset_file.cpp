/*
 * Moves a preset between a Values struct and QSettings keys. VisitKeys holds the single list of
 * keys and hands each key, with a reference to its field, to a visitor: Reader fills the field
 * from the settings, Writer stores the field into them. ReadConfigPreset starts from the defaults
 * so that absent keys need no handling of their own. A new preset value needs a line in VisitKeys
 * to be read and written.
 */
#include "config_preset_file.h"

#include <cmath>

namespace {

using config_preset::Values;

// Indexes count from 0 in memory but from 1 in the file: index 0 with "clipLevel" gives
// "profiler/1/clipLevel".
QString Profiler(int i, const char *key) { return QStringLiteral("profiler/%1/%2").arg(i + 1).arg(key); }
QString Camera(int i, const char *key) { return QStringLiteral("camera/%1/%2").arg(i + 1).arg(key); }

// Visitor that overwrites fields in place; a field keeps its incoming value when its key is
// absent. It refers to the settings object, which must outlive it.
class Reader {
 public:
  Reader(const QSettings &settings, QString prefix, QStringList *unusable)
      : settings_(settings), prefix_(std::move(prefix)), unusable_(unusable) {}

  void Double(const QString &key, std::optional<double> &value) const {
    Number(key, value, [](const QVariant &v, bool *ok) { return v.toDouble(ok); });
  }

  void Int(const QString &key, std::optional<int> &value) const {
    Number(key, value, [](const QVariant &v, bool *ok) { return v.toInt(ok); });
  }

  void Bool(const QString &key, bool &value) const {
    const QVariant stored = settings_.value(prefix_ + key);
    if (stored.isValid()) value = stored.toBool();
  }

 private:
  // Has three outcomes: an absent key leaves the value alone, a finite number replaces it, and
  // anything else empties it. The converter is passed in so that doubles and integers share these
  // rules.
  template <typename T, typename Convert>
  void Number(const QString &key, std::optional<T> &value, const Convert &convert) const {
    const QVariant stored = settings_.value(prefix_ + key);
    if (!stored.isValid()) return;
    bool ok = false;
    const T v = convert(stored, &ok);
    // The conversion flag alone is not enough, because text such as "nan" or "inf" can convert to
    // a double successfully.
    if (ok && std::isfinite(static_cast<double>(v))) {
      value = v;
    } else {
      // Emptied rather than left at the default, so that a damaged number is not mistaken for a
      // stored choice.
      value.reset();
      // The key is listed without the prefix; a null list means the caller does not want the
      // report.
      if (unusable_) *unusable_ << key;
    }
  }

  const QSettings &settings_;
  const QString prefix_;
  QStringList *unusable_;
};

// One visit of every key, for the reader and the writer alike, so the two
// cannot disagree on a key's name or type.
template <typename Visitor>
void VisitKeys(Values &v, const Visitor &visit) {
  for (int i = 0; i < 2; ++i) {
    visit.Double(Camera(i, "exposure"), v.cameras[i].exposure);
    visit.Double(Camera(i, "gain"), v.cameras[i].gain);
  }
  visit.Double(QStringLiteral("camera/fps"), v.fps);
  visit.Bool(QStringLiteral("camera/userTrigger"), v.user_trigger);
  visit.Int(QStringLiteral("camera/triggerActivation"), v.trigger_activation);
  visit.Bool(QStringLiteral("camera/ptp"), v.ptp);
  visit.Int(QStringLiteral("mount/manualSpeed"), v.manual_speed);
  for (int i = 0; i < 2; ++i) {
    // A reference, not a copy: what the reader stores through it must land in v.
    config_preset::ProfilerValues &p = v.profilers[i];
    visit.Double(Profiler(i, "clipLevel"), p.clip_level);
    visit.Bool(Profiler(i, "firstOrderMomentOnly"), p.first_order_moment_only);
    visit.Double(Profiler(i, "ipX"), p.ip_x);
    visit.Double(Profiler(i, "ipY"), p.ip_y);
    visit.Bool(Profiler(i, "lowpassFilterEnabled"), p.lowpass_filter_enabled);
    visit.Bool(Profiler(i, "backgroundRemovalEnabled"), p.background_removal_enabled);
    visit.Bool(Profiler(i, "medianFilterEnabled"), p.median_filter_enabled);
    visit.Bool(Profiler(i, "thresholdEnabled"), p.threshold_enabled);
    visit.Double(Profiler(i, "backgroundRemovalFactor"), p.background_removal_factor);
    visit.Int(Profiler(i, "medianFilterKernelSize"), p.median_filter_kernel_size);
    visit.Double(Profiler(i, "thresholdGaussianSigma"), p.threshold_gaussian_sigma);
    visit.Double(Profiler(i, "sensorThreshold"), p.sensor_threshold);
  }
  visit.Int(QStringLiteral("profiler/profilingAverageCount"), v.profiling_average_count);
  visit.Bool(QStringLiteral("profiler/realMetric"), v.real_metric);
  visit.Int(QStringLiteral("profiler/modelTimeRangeIndex"), v.model_time_range_index);
  visit.Int(QStringLiteral("control/nearMarginOfError"), v.near_margin_of_error);
  visit.Int(QStringLiteral("control/farMarginOfError"), v.far_margin_of_error);
  visit.Double(QStringLiteral("control/nearStepScaling"), v.near_step_scaling);
  visit.Double(QStringLiteral("control/farStepScaling"), v.far_step_scaling);
  visit.Double(QStringLiteral("control/errorScaling"), v.error_scaling);
}

// Visitor that stores fields under the prefix. Its parameters are non-const references only to
// match the calls VisitKeys makes for the reader; it changes none of them.
class Writer {
 public:
  Writer(QSettings &settings, QString prefix) : settings_(settings), prefix_(std::move(prefix)) {}

  void Double(const QString &key, std::optional<double> &value) const {
    // An empty value writes nothing and removes nothing, so an earlier number under the key stays.
    if (value) settings_.setValue(prefix_ + key, *value);
  }
  void Int(const QString &key, std::optional<int> &value) const {
    if (value) settings_.setValue(prefix_ + key, *value);
  }
  // A flag has no empty state, so it is written on each save.
  void Bool(const QString &key, bool &value) const { settings_.setValue(prefix_ + key, value); }

 private:
  QSettings &settings_;
  const QString prefix_;
};

// Ends in a slash so that keys can be appended directly: "config" and "lab" give "config/lab/".
QString Prefix(const QString &root, const QString &name) {
  return root + QLatin1Char('/') + name + QLatin1Char('/');
}

}  // namespace

config_preset::Values ReadConfigPreset(const QSettings &settings, const QString &root, const QString &name,
                                       const config_preset::Values &defaults, QStringList *unusable) {
  Values values = defaults;
  VisitKeys(values, Reader(settings, Prefix(root, name), unusable));
  return values;
}

void WriteConfigPreset(QSettings &settings, const QString &root, const QString &name,
                       const config_preset::Values &values) {
  // VisitKeys needs a mutable Values, while the caller's is const.
  Values copy = values;
  VisitKeys(copy, Writer(settings, Prefix(root, name)));
}

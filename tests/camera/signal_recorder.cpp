/*
 * Turns signals of a LucidCamera into text entries and keeps them in arrival order. The
 * constructor connects lambdas that format a signal's arguments and hand the entry to Add, which
 * appends it to a list guarded by a mutex. Events copies that list under the same mutex, and Count
 * searches such a copy, so a test can read while another thread is still emitting.
 */
#include "signal_recorder.h"

namespace camera_test {
using zandel_sdk::LucidCamera;

namespace {
// Ten significant digits without trailing zeros: 3.0 becomes "3" and 0.25 becomes "0.25". The int
// arguments pass through here as well, and ten digits hold a 32-bit int exactly.
QString N(double v) { return QString::number(v, 'g', 10); }
}  // namespace

// A direct connection runs the lambda on the emitting thread before the emission returns, so
// entries appear without an event loop.
SignalRecorder::SignalRecorder(LucidCamera &c) {
  // Direct connections through the recorder's own context object, so they
  // end with the recorder (signals come from the acquisition thread too).
  const auto d = Qt::DirectConnection;
  QObject *x = &context_;
  QObject::connect(
      &c, &LucidCamera::exposureChanged, x, [this](double v) { Add("exposureChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::gainChanged, x, [this](double v) { Add("gainChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::fpsChanged, x, [this](double v) { Add("fpsChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::exposureRangeChanged, x,
      [this](double a, double b) { Add("exposureRangeChanged(" + N(a) + "," + N(b) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::gainRangeChanged, x,
      [this](double a, double b) { Add("gainRangeChanged(" + N(a) + "," + N(b) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::fpsRangeChanged, x,
      [this](double a, double b) { Add("fpsRangeChanged(" + N(a) + "," + N(b) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::roiWidthChanged, x, [this](int v) { Add("roiWidthChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::roiHeightChanged, x, [this](int v) { Add("roiHeightChanged(" + N(v) + ")"); }, d);
  // The bool is written as a number, so an expected entry reads "streamingChanged(1)" or
  // "streamingChanged(0)".
  QObject::connect(
      &c, &LucidCamera::streamingChanged, x, [this](bool v) { Add(QString("streamingChanged(%1)").arg(v)); },
      d);
  QObject::connect(
      &c, &LucidCamera::triggerModeChanged, x,
      [this](bool v) { Add(QString("triggerModeChanged(%1)").arg(v)); }, d);
  QObject::connect(
      &c, &LucidCamera::triggerSourceChanged, x, [this](int v) { Add("triggerSourceChanged(" + N(v) + ")"); },
      d);
  QObject::connect(
      &c, &LucidCamera::triggerActivationChanged, x,
      [this](int v) { Add("triggerActivationChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::userNameChanged, x, [this](const QString &v) { Add("userNameChanged(" + v + ")"); },
      d);
  QObject::connect(
      &c, &LucidCamera::physicalPixelSizeChanged, x,
      [this](double v) { Add("physicalPixelSizeChanged(" + N(v) + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::connectedChanged, x, [this](bool v) { Add(QString("connectedChanged(%1)").arg(v)); },
      d);
  QObject::connect(
      &c, &LucidCamera::deviceLostExceptionThrown, x,
      [this](const QString &v) { Add("deviceLostExceptionThrown(" + v + ")"); }, d);
  QObject::connect(
      &c, &LucidCamera::beforeStreamingStarted, x, [this] { Add("beforeStreamingStarted"); }, d);
  QObject::connect(
      &c, &LucidCamera::beforeStreamingFinished, x, [this] { Add("beforeStreamingFinished"); }, d);
  QObject::connect(
      &c, &LucidCamera::afterStreamingFinished, x, [this] { Add("afterStreamingFinished"); }, d);
  QObject::connect(
      &c, &LucidCamera::streamingFailed, x, [this] { Add("streamingFailed"); }, d);
}

void SignalRecorder::Add(const QString &e) {
  std::lock_guard<std::mutex> g(lock_);
  events_ << e;
}

// The returned list is a snapshot: entries added later don't appear in it.
QStringList SignalRecorder::Events() const {
  std::lock_guard<std::mutex> g(lock_);
  return events_;
}

// Matches the start of an entry: "gain" counts gainChanged and gainRangeChanged, "gainChanged(3)"
// just that value. Events takes the lock, which isn't recursive, so this method must not hold it.
int SignalRecorder::Count(const QString &prefix) const {
  int n = 0;
  for (const QString &e : Events()) n += e.startsWith(prefix);
  return n;
}

// The connections stay, so recording goes on with an empty list.
void SignalRecorder::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  events_.clear();
}

}  // namespace camera_test

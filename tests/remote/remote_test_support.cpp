/*
 * Runs a real gRPC server over loopback against an in-memory application and lets one test thread
 * both call it and serve it. ServerRig wires the parts together: Init, then the test rows, then
 * Start, with Stop before teardown. Get and the Set helpers make the blocking stub call on a
 * worker thread through CallOffGui, while PumpUntil turns the Qt loop on the calling thread. Row
 * functions read and write the atomics of TestSettings by reference, so a test can change a
 * setting or check an effect while the server runs.
 */
#include "remote_test_support.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace remote_test {

// Compares the caller with the thread the QCoreApplication lives in, so an application must exist.
// The flag is not cleared here: one stray call among many stays visible.
void FakeRemoteBackend::__Note() {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) delegated_off_gui = true;
}
QStringList FakeRemoteBackend::AvailableSettingsNames() const {
  std::lock_guard<std::mutex> lock(presets_mutex_);
  return presets_;
}
QString FakeRemoteBackend::LoadedSettingsName() const {
  std::lock_guard<std::mutex> lock(presets_mutex_);
  return loaded_;
}
bool FakeRemoteBackend::IsValidPresetName(const QString &name) const {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
// Takes any name, including one absent from `presets_`; no check is made here.
void FakeRemoteBackend::LoadConfigSettings(const QString &name) {
  std::lock_guard<std::mutex> lock(presets_mutex_);
  loaded_ = name;
}
void FakeRemoteBackend::SaveConfigSettings() {}
void FakeRemoteBackend::SaveConfigSettingsAs(const QString &name) {
  std::lock_guard<std::mutex> lock(presets_mutex_);
  // Saving under an existing name leaves the list as it is, so names stay unique. `loaded_` does
  // not follow the new name.
  if (!presets_.contains(name)) presets_.append(name);
}
void FakeRemoteBackend::RemoveConfigSetting(const QString &name) {
  std::lock_guard<std::mutex> lock(presets_mutex_);
  presets_.removeAll(name);
}

void FakeRemoteBackend::DelegateStartCameraStreaming() {
  // Noted before the counter rises, so a test that waits for the count already finds the thread
  // flag settled.
  __Note();
  // Only counts the request. The `streaming` setting stays as the test left it, which lets the
  // test decide whether a start succeeds.
  ++start_streaming;
}
void FakeRemoteBackend::DelegateStopCameraStreaming() {
  __Note();
  ++stop_streaming;
}
void FakeRemoteBackend::DelegateStartAutoAligning() {
  __Note();
  ++start_aligning;
}
void FakeRemoteBackend::DelegateStopAutoAligning() {
  __Note();
  ++stop_aligning;
}

Watchdog::Watchdog(const char *what, std::chrono::seconds limit) {
  // Started in the constructor body, when every member the thread uses is initialised. `what` is
  // kept as a bare pointer, so its text must outlive the watchdog, as a string literal does.
  thread_ = std::thread([this, what, limit] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping and after each wake-up, so an early `done_` ends
    // the wait at once and a spurious wake-up does not.
    if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
      std::fprintf(stderr, "hang in %s\n", what);
      std::fflush(stderr);
      // _Exit runs no destructors or exit handlers, which might block on the very thing that
      // hangs; hence the flush by hand.
      std::_Exit(1);
    }
  });
}

Watchdog::~Watchdog() {
  {
    // The inner scope frees the mutex before the join. The watchdog thread must retake it to leave
    // its wait, so joining with it held would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

namespace {
// File-wide state, because a Qt message handler is a plain function with no object to reach.
std::mutex g_log_mutex;
QStringList g_log_lines;
QtMessageHandler g_previous_handler = nullptr;
}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.clear();
  // Installed under the lock: a message arriving from another thread waits in __Handler until the
  // previous handler has been stored.
  g_previous_handler = qInstallMessageHandler(&LogCapture::__Handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(g_previous_handler); }

void LogCapture::__Handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_lines.push_back(message);
  }
  // Called outside the lock, so slow output does not hold up Lines or Count. Debug messages are
  // captured but not passed on.
  if (g_previous_handler && type != QtDebugMsg) g_previous_handler(type, context, message);
}

QStringList LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_lines;
}

int LogCapture::Count(const QString &needle) const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  int count = 0;
  // Counts lines, not occurrences: a line holding the needle twice adds 1.
  for (const QString &line : g_log_lines) count += line.contains(needle) ? 1 : 0;
  return count;
}

// The caller holds `lock`; each wait_for releases it for up to 1 ms so other threads can change
// what `wake` reads. AdvanceMs notifies nobody, so this polling is what notices moved time. From
// time 0 with a deadline of 3,000,000,000 ns, AdvanceMs(2999) keeps waiting and one more
// millisecond returns false. If `wake` and the deadline hold together, the result is true.
bool GatedClock::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                           int64_t deadline_ns, const std::function<bool()> &wake) {
  // Counted before the first check, so a test can watch Waits() and move the time once the wait
  // has begun; the deadline is already fixed by then.
  ++waits_;
  while (true) {
    if (wake()) return true;
    if (now_ns_ >= deadline_ns) return false;
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
}

namespace {

using remote::BoundsPrecision;
using remote::BoundsText;
using remote::KeyBounds;
using remote::KeyRow;
using remote::KeyValue;
using remote::SetCheck;
using remote::SetOutcome;
using remote::ValueType;

// The row keeps references to `target` and `actions`, so both must outlive the key table that
// holds it.
KeyRow BoolRow(const std::string &key, std::atomic<bool> &target, std::atomic<int> &actions) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kBool;
  row.get = [&target] { return KeyValue(target.load()); };
  row.checks = {SetCheck::kType};
  row.set = [&target, &actions](const KeyValue &v) {
    // std::get throws when the variant holds another type, so the row relies on its kType check.
    target = std::get<bool>(v);
    ++actions;
    return SetOutcome{};
  };
  return row;
}

KeyRow IntRow(const std::string &key, std::atomic<int> &target, std::atomic<int> &actions, KeyBounds bounds,
              std::optional<std::string> step, std::vector<SetCheck> checks) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kInt;
  row.get = [&target] { return KeyValue(static_cast<int32_t>(target.load())); };
  // Captured by value, since the row outlives the argument. The setter does not clamp; refusing a
  // value is left to `checks`.
  row.bounds = [bounds] { return bounds; };
  row.step = std::move(step);
  row.checks = std::move(checks);
  row.set = [&target, &actions](const KeyValue &v) {
    target = std::get<int32_t>(v);
    ++actions;
    return SetOutcome{};
  };
  return row;
}

template <typename Stored>
KeyRow FloatRow(const std::string &key, std::atomic<Stored> &target, std::atomic<int> &actions,
                KeyBounds bounds, BoundsPrecision precision, std::optional<std::string> step,
                std::vector<SetCheck> checks) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kFloat;
  // Quantities held as double travel as float: narrowed on Get, widened on Set.
  row.get = [&target] { return KeyValue(static_cast<float>(target.load())); };
  row.bounds = [bounds] { return bounds; };
  row.precision = precision;
  row.step = std::move(step);
  row.checks = std::move(checks);
  row.set = [&target, &actions](const KeyValue &v) {
    // For a double target the widened float is stored: a Set of 0.1f leaves about 0.100000001, not
    // 0.1, so exact comparisons must start from the float.
    target = static_cast<Stored>(std::get<float>(v));
    ++actions;
    return SetOutcome{};
  };
  return row;
}

}  // namespace

void AddTestRows(GrpcServer &server, RemoteBackend &backend, std::atomic<bool> &aligning, TestSettings &s) {
  remote::KeyTable &keys = server.GetOrvanta().Keys();
  const auto add = [&keys](KeyRow row) {
    // Copied first, because the row has been moved from by the time the message needs its key.
    const std::string key = row.key;
    if (!keys.Add(std::move(row))) {
      std::fprintf(stderr, "test row %s refused\n", key.c_str());
      std::abort();
    }
  };
  add(BoolRow("noise.near.lowpassFilterEnabled", s.lowpass, s.actions));
  add(BoolRow("noise.near.backgroundRemovalEnabled", s.background_removal, s.actions));
  {
    KeyRow row;
    row.key = "camera.connected";
    row.type = ValueType::kBool;
    row.get = [&s] { return KeyValue(s.camera_connected.load()); };
    add(std::move(row));
  }
  add(IntRow("mount.manualSpeed", s.manual_speed, s.actions, {1, 5}, std::nullopt,
             {SetCheck::kType, SetCheck::kRange}));
  add(IntRow("noise.profilesToAverage", s.profiles, s.actions, {1, 10}, "1",
             {SetCheck::kType, SetCheck::kRange, SetCheck::kBusy}));
  // An even size such as 4 lies within 1 to 31, so the odd check alone has to refuse it.
  add(IntRow("noise.near.medianFilterKernelSize", s.kernel, s.actions, {1, 31}, "2 (odd value)",
             {SetCheck::kType, SetCheck::kRange, SetCheck::kOdd}));
  add(FloatRow("control.statsPeriod", s.stats_period, s.actions, {1, 20}, BoundsPrecision::kSingle, "0.1",
               {SetCheck::kType, SetCheck::kRange, SetCheck::kHistory, SetCheck::kBusy}));
  add(FloatRow("control.near.clipLevel", s.clip_level, s.actions, {0, 1}, BoundsPrecision::kSingle, "0.001",
               {SetCheck::kType, SetCheck::kRange}));
  add(FloatRow("camera.fps", s.fps, s.actions, {1, 20}, BoundsPrecision::kSingle, "0.1",
               {SetCheck::kType, SetCheck::kRange}));
  {
    KeyRow row =
        FloatRow("noise.near.backgroundRemovalOffset", s.offset, s.actions, {0, 255},
                 BoundsPrecision::kSingle, "1", {SetCheck::kType, SetCheck::kRange, SetCheck::kPrerequisite});
    // Read afresh at each call, so switching background removal on takes effect at once. It starts
    // off, so a test must enable it before an offset is accepted.
    row.prerequisite = [&s] { return s.background_removal.load(); };
    row.prerequisite_text = ", noise.near.backgroundRemovalEnabled should be enabled first";
    add(std::move(row));
  }
  add(FloatRow("control.errorScaling", s.error_scaling, s.actions, {0.01, 1.0}, BoundsPrecision::kDouble,
               "0.01", {SetCheck::kType, SetCheck::kRange, SetCheck::kAligning}));
  {
    KeyRow row = FloatRow("control.near.targetX", s.target_x, s.actions, {-1224, 1224},
                          BoundsPrecision::kDouble, "0.1", {SetCheck::kType, SetCheck::kRange});
    row.bounds_text = BoundsText::kIntegers;
    add(std::move(row));
  }
  {
    KeyRow row;
    row.key = "control.align";
    row.type = ValueType::kBool;
    row.get = [&aligning] { return KeyValue(aligning.load()); };
    row.checks = {SetCheck::kType, SetCheck::kAligning};
    row.set = [&aligning, &s](const KeyValue &v) {
      // Anyone who passed the check while another action ran would count twice.
      if (std::get<bool>(v)) aligning = true;
      ++s.actions;
      return SetOutcome{};
    };
    add(std::move(row));
  }
  {
    KeyRow row;
    row.key = "camera.streaming";
    row.type = ValueType::kBool;
    row.get = [&s] { return KeyValue(s.streaming.load()); };
    row.checks = {SetCheck::kType};
    // True always schedules the follow-up, but asks for a start only if not yet streaming. With
    // `streaming` false, `start_streaming` becomes 1; if the test sets `streaming` within the 3000
    // ms the answer is OK, otherwise FAILED_PRECONDITION. The follow-up reads the flag when it
    // runs, not when the Set arrives.
    row.set = [&backend, &s](const KeyValue &v) {
      ++s.actions;
      SetOutcome outcome;
      if (!std::get<bool>(v)) {
        backend.DelegateStopCameraStreaming();
        return outcome;
      }
      if (!s.streaming) backend.DelegateStartCameraStreaming();
      outcome.follow_up_ms = 3000.0;
      outcome.follow_up = [&s] {
        ++s.follow_ups;
        return s.streaming
                   ? grpc::Status::OK
                   : grpc::Status(grpc::StatusCode::FAILED_PRECONDITION,
                                  "camera streaming cannot be started for some unknown reason; if PTP "
                                  "is activated earlier, try again later");
      };
      return outcome;
    };
    add(std::move(row));
  }
}

// The channel connects lazily, so a port nobody listens on shows up as the status of the first
// call, not here.
std::unique_ptr<zandel::v4::OrvantaSystem::Stub> OrvantaStub(int port) {
  return zandel::v4::OrvantaSystem::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

std::unique_ptr<zandel::v4::System::Stub> SystemStub(int port) {
  return zandel::v4::System::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

bool PumpUntil(const std::function<bool()> &done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // `done` is tested before the time, so a condition met during the last pass still counts as
  // success.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Returns at once when nothing is pending, hence the yield. It serves the calling thread's
    // events, so call this from the GUI thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::yield();
  }
  return true;
}

void CallOffGui(const std::function<void()> &call) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  // A time-out does not abandon the call: the join still waits for it, which also keeps the
  // captured references valid. Calls through Get and Set end by their own 20 s deadline.
  PumpUntil([&] { return done.load(); });
  worker.join();
}

namespace {
// Failures of the transport and expired deadlines land here too, so `code` need not come from the
// service.
void Fill(Answer &answer, const grpc::Status &status) {
  answer.code = status.error_code();
  answer.message = status.error_message();
  answer.details = status.error_details();
}
}  // namespace

Answer Get(int port, const std::string &key) {
  Answer answer;
  CallOffGui([&] {
    auto stub = OrvantaStub(port);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    zandel::v4::GetRequest request;
    request.set_key(key);
    // Written on the worker and read only after CallOffGui has joined it, so `answer` needs no
    // lock.
    Fill(answer, stub->Get(&context, request, &answer.response));
  });
  return answer;
}

namespace {
Answer SetRequestCall(int port, const zandel::v4::SetRequest &request) {
  Answer answer;
  CallOffGui([&] {
    auto stub = OrvantaStub(port);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    google::protobuf::Empty reply;
    Fill(answer, stub->Set(&context, request, &reply));
  });
  return answer;
}
}  // namespace

Answer Set(int port, const std::string &key, const zandel::v4::Value &value) {
  zandel::v4::SetRequest request;
  request.set_key(key);
  *request.mutable_value() = value;
  return SetRequestCall(port, request);
}

// Never touches mutable_value(), which would mark the field present; the request differs from one
// carrying an empty Value.
Answer SetWithoutValue(int port, const std::string &key) {
  zandel::v4::SetRequest request;
  request.set_key(key);
  return SetRequestCall(port, request);
}

zandel::v4::Value BoolValue(bool b) {
  zandel::v4::Value v;
  v.set_bool_value(b);
  return v;
}
zandel::v4::Value IntValue(int32_t i) {
  zandel::v4::Value v;
  v.set_int_value(i);
  return v;
}
zandel::v4::Value FloatValue(float f) {
  zandel::v4::Value v;
  v.set_float_value(f);
  return v;
}
zandel::v4::Value StringValue(const std::string &s) {
  zandel::v4::Value v;
  v.set_string_value(s);
  return v;
}

}  // namespace remote_test

#include "loopback_port.h"

namespace remote_test {

ServerRig::ServerRig() {
  pipes.GetPipe(QStringLiteral("NearRes"));
  pipes.GetPipe(QStringLiteral("FarRes"));
  server.Init(&backend, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pipes);
  // Passing `backend.aligning` makes "control.align" and IsAutoAligning share one flag, so a
  // started alignment is seen by the aligning checks.
  AddTestRows(server, backend, backend.aligning, settings);
  port = orvanta_test::FreeLoopbackPort();
  server.Start(QStringLiteral("127.0.0.1"), port);
}

// Stops serving while the backend, settings and pipes still exist, since members are destroyed
// only after this body.
ServerRig::~ServerRig() { server.Stop(); }

}  // namespace remote_test

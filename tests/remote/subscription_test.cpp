// The two subscriptions: the bounded queue, the beam-profile records and
// their units, the log's levels, several subscribers, a client that never
// reads, and a server stop with subscriptions open, called by the generated
// C++ stubs on 127.0.0.1 (Debian's python3-grpcio reads the first messages
// in remote_wire_test).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "beam_profile_records.h"
#include "log_emitter.h"
#include "logger.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "remote_test_support.h"
#include "subscriber_queue.h"

namespace {

using namespace remote_test;

// One subscription read on a thread of its own: every message it receives,
// until Cancel (or the server ends it).
template <typename Message>
class Subscriber {
 public:
  using Open = std::function<std::unique_ptr<grpc::ClientReader<Message>>(grpc::ClientContext *)>;
  explicit Subscriber(Open open, bool read = true) {
    thread_ = std::thread([this, open, read] {
      auto reader = open(&context_);
      reader->WaitForInitialMetadata();
      headers_ = true;
      if (read) {
        Message message;
        while (reader->Read(&message)) {
          std::lock_guard<std::mutex> lock(mutex_);
          messages_.push_back(message);
        }
      } else {
        // A client that never reads: it waits for its cancellation only.
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return cancelled_; });
      }
      status_ = reader->Finish();
      ended_ = true;
    });
  }
  ~Subscriber() {
    Cancel();
    thread_.join();
  }
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    cv_.notify_all();
    context_.TryCancel();
  }
  std::vector<Message> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }
  bool Headers() const { return headers_; }
  bool Ended() const { return ended_; }
  grpc::Status Status() const { return status_; }

 private:
  grpc::ClientContext context_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  std::vector<Message> messages_;
  std::atomic<bool> headers_{false};
  std::atomic<bool> ended_{false};
  grpc::Status status_;
  std::thread thread_;
};

using LogSubscriber = Subscriber<zandel::v4::SystemLogStream>;
using ProfileSubscriber = Subscriber<zandel::v4::BeamProfileStream>;

std::unique_ptr<LogSubscriber> SubscribeLog(int port, bool read = true) {
  auto stub = std::shared_ptr<zandel::v4::System::Stub>(SystemStub(port));
  return std::make_unique<LogSubscriber>(
      [stub](grpc::ClientContext *context) { return stub->MonitorSystemLog(context, {}); }, read);
}

std::unique_ptr<ProfileSubscriber> SubscribeProfiles(int port) {
  auto stub = std::shared_ptr<zandel::v4::OrvantaSystem::Stub>(OrvantaStub(port));
  return std::make_unique<ProfileSubscriber>(
      [stub](grpc::ClientContext *context) { return stub->MonitorBeamProfile(context, {}); });
}

TEST(SubscriberQueueTest, AFullQueueDropsItsOldestAndCountsThem) {
  remote::SubscriberQueue<int> queue(3);
  for (int i = 1; i <= 5; ++i) queue.Push(std::make_shared<const int>(i));
  EXPECT_EQ(queue.Dropped(), 2u);
  const auto all = queue.TakeAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(*all[0], 3);
  EXPECT_EQ(*all[2], 5);
  EXPECT_TRUE(queue.Empty());
  queue.Push(std::make_shared<const int>(6));
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Dropped(), 2u);
}

// Values 100 + i (latest), 200 + i (mean), 300 + i (stdev) for the near
// field, 400 + i, 500 + i, 600 + i for the far field.
remote::FieldFigures Figures(double base) {
  remote::FieldFigures f;
  for (int i = 0; i < 27; ++i) {
    f.latest.push_back(base + i);
    f.mean.push_back(base + 100 + i);
    f.stdev.push_back(base + 200 + i);
  }
  return f;
}

TEST(BeamProfileRecordsTest, RecordsAndTheirRealMetricFactors) {
  const remote::FieldFigures near = Figures(100), far = Figures(400);
  const double n = 2.74 * 1.5, f = 3.45 * 0.5 / 2.0;
  // (record, field value index, factor with real-metric units on).
  const struct {
    int record;
    bool near_field;
    int at;
    double factor;
  } rows[] = {
      {0, true, 0, 1},   {1, true, 1, n},       {3, true, 3, n},       {13, true, 13, n}, {14, true, 14, 1},
      {17, true, 17, 1}, {19, true, 19, n * n}, {24, true, 24, n * n}, {26, true, 26, 1}, {27, false, 1, f},
      {30, false, 4, f}, {32, false, 6, f},     {33, false, 25, 1},
  };
  for (const bool real_metric : {false, true}) {
    google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> records;
    remote::FillBeamProfileRecords(near, far, {real_metric, n, f}, &records);
    ASSERT_EQ(records.size(), 34);
    for (int i = 0; i < 34; ++i) EXPECT_EQ(records[i].index(), i);
    for (const auto &row : rows) {
      const remote::FieldFigures &field = row.near_field ? near : far;
      const double factor = real_metric ? row.factor : 1.0;
      const auto &r = records[row.record];
      EXPECT_DOUBLE_EQ(r.value(), field.latest[row.at] * factor) << row.record;
      EXPECT_DOUBLE_EQ(r.mean(), field.mean[row.at] * factor) << row.record;
      EXPECT_DOUBLE_EQ(r.stdev(), field.stdev[row.at] * factor) << row.record;
    }
  }
  // Before any profile every figure reads 0.
  google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> records;
  remote::FillBeamProfileRecords({}, {}, {true, n, f}, &records);
  ASSERT_EQ(records.size(), 34);
  for (const auto &r : records) EXPECT_EQ(r.value(), 0.0);
}

TEST(SubscriptionTest, LogLevelsTwoSubscribersAndACancellation) {
  ServerRig rig;
  Watchdog watchdog("log subscribers");
  // The debug flag on: debug and warning lines are shown and published.
  auto logger = zandel_sdk::Logger::Create(false, true);
  QObject::connect(zandel_sdk::Logger::GetEmitter(), &zandel_sdk::LogEmitter::changed,
                   &rig.server.GetSystem(), &SystemImpl::PublishSystemLog);
  SystemImpl &system = rig.server.GetSystem();
  auto first = SubscribeLog(rig.port);
  auto second = SubscribeLog(rig.port);
  ASSERT_TRUE(PumpUntil([&] { return first->Headers() && second->Headers(); }));
  ASSERT_TRUE(PumpUntil([&] { return system.LogSubscribers().Count() == 2; }));
  EXPECT_EQ(first->Count(), 0u);

  qDebug().noquote() << "a debug line";
  qInfo().noquote() << "an info line";
  qWarning().noquote() << "a warning line";
  qCritical().noquote() << "a critical line";
  // From another thread the line arrives queued, in its order.
  std::thread([] { qInfo().noquote() << "from a worker"; }).join();
  const struct {
    const char *text;
    zandel::v4::SystemLogType type;
  } expected[] = {
      {"a debug line", zandel::v4::SYSTEMLOGTYPE_INFO},
      {"an info line", zandel::v4::SYSTEMLOGTYPE_INFO},
      {"a warning line", zandel::v4::SYSTEMLOGTYPE_INFO},
      {"a critical line", zandel::v4::SYSTEMLOGTYPE_ERROR},
      {"from a worker", zandel::v4::SYSTEMLOGTYPE_INFO},
  };
  for (auto *subscriber : {first.get(), second.get()}) {
    ASSERT_TRUE(PumpUntil([&] { return subscriber->Count() >= 5; }));
    const auto got = subscriber->Messages();
    std::vector<std::string> texts;
    for (const auto &m : got) texts.push_back(m.message());
    for (size_t i = 0; i < 5; ++i) {
      // Lines the server itself logs may come between them; the order holds.
      const auto at = std::find(texts.begin(), texts.end(), expected[i].text);
      ASSERT_NE(at, texts.end()) << expected[i].text;
      EXPECT_EQ(got[static_cast<size_t>(at - texts.begin())].type(), expected[i].type) << expected[i].text;
      if (i > 0) {
        EXPECT_LT(std::find(texts.begin(), texts.end(), expected[i - 1].text), at);
      }
    }
  }
  // The time of a message, split into seconds and nanoseconds; any other level text is an error.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1767225600123);
  system.PublishSystemLog(at, QStringLiteral("FATAL"), QStringLiteral("odd level"));
  ASSERT_TRUE(PumpUntil([&] {
    const auto got = second->Messages();
    return !got.empty() && got.back().message() == "odd level";
  }));
  const auto last = second->Messages().back();
  EXPECT_EQ(last.timestamp().seconds(), 1767225600);
  EXPECT_EQ(last.timestamp().nanos(), 123000000);
  EXPECT_EQ(last.type(), zandel::v4::SYSTEMLOGTYPE_ERROR);

  // One cancels: its entry is gone within about a second, the other still receives.
  QElapsedTimer elapsed;
  elapsed.start();
  first->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return system.LogSubscribers().Count() == 1; }));
  EXPECT_LT(elapsed.elapsed(), 1500);
  ASSERT_TRUE(PumpUntil([&] { return first->Ended(); }));
  EXPECT_EQ(first->Status().error_code(), grpc::StatusCode::CANCELLED);
  const size_t before = first->Count();
  qInfo().noquote() << "after the cancellation";
  ASSERT_TRUE(PumpUntil([&] { return second->Messages().back().message() == "after the cancellation"; }));
  EXPECT_EQ(first->Count(), before);
  QObject::disconnect(zandel_sdk::Logger::GetEmitter(), nullptr, &system, nullptr);
}

TEST(SubscriptionTest, AClientThatNeverReadsStallsNeitherTheWindowNorTheLoggersNorTheOthers) {
  ServerRig rig;
  Watchdog watchdog("stalled subscriber", std::chrono::seconds(60));
  SystemImpl &system = rig.server.GetSystem();
  auto stalled = SubscribeLog(rig.port, /*read=*/false);
  auto reader = SubscribeLog(rig.port);
  ASSERT_TRUE(PumpUntil([&] { return system.LogSubscribers().Count() == 2; }));
  // A GUI timer keeps firing while the flood goes out.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  const QString text = QString(16384, QLatin1Char('x'));
  const QDateTime now = QDateTime::currentDateTime();
  int64_t slowest_ns = 0;
  constexpr int kBatches = 40, kPerBatch = 100;
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < kPerBatch; ++i) {
      const auto start = std::chrono::steady_clock::now();
      system.PublishSystemLog(now, QStringLiteral("INFO"), text + QString::number(b * kPerBatch + i));
      slowest_ns = std::max<int64_t>(slowest_ns, (std::chrono::steady_clock::now() - start).count());
    }
    // The reading client keeps up with every batch.
    ASSERT_TRUE(PumpUntil([&] { return reader->Count() == static_cast<size_t>((b + 1) * kPerBatch); }));
  }
  // 64 MiB went to a client that reads nothing: its queue dropped the oldest.
  EXPECT_GT(system.LogSubscribers().Dropped(), 0u);
  // A log call on another thread returns at once (it only queues).
  auto logged = std::async(std::launch::async, [] { qInfo().noquote() << "elsewhere"; });
  EXPECT_EQ(logged.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(slowest_ns, 100 * 1000000);
  const int before = ticks;
  ASSERT_TRUE(PumpUntil([&] { return ticks > before + 5; }));
  const auto got = reader->Messages();
  for (int i = 0; i < kBatches * kPerBatch; ++i) {
    ASSERT_EQ(got[static_cast<size_t>(i)].message(), (text + QString::number(i)).toStdString());
  }
  // Stop with the subscriptions open ends them at once.
  QElapsedTimer elapsed;
  elapsed.start();
  rig.server.Stop();
  EXPECT_LT(elapsed.elapsed(), 1000);
  ASSERT_TRUE(PumpUntil([&] { return reader->Ended(); }));
  EXPECT_EQ(system.LogSubscribers().Count(), 0u);
}

struct BackendRig {
  BackendRig() : backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment()) {
    port = orvanta_test::FreeLoopbackPort();
  }
  ~BackendRig() { backend.GetServer().Stop(); }
  void Start() { backend.GetServer().Start(QStringLiteral("127.0.0.1"), port); }
  Backend backend;
  int port = 0;
};

std::vector<double> Values(const zandel::v4::BeamProfileStream &m) {
  std::vector<double> v;
  for (const auto &r : m.profiles()) v.push_back(r.value());
  return v;
}

TEST(SubscriptionTest, BeamProfilesOfTheApplicationsNearField) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("beam profiles", std::chrono::seconds(60));
  OrvantaImpl &orvanta = rig.backend.GetServer().GetOrvanta();
  // The application's log reaches a log subscriber through the emitter.
  auto log = SubscribeLog(rig.port);
  auto profiles = SubscribeProfiles(rig.port);
  ASSERT_TRUE(PumpUntil([&] { return profiles->Count() == 1 && log->Headers(); }));
  const auto first = profiles->Messages().front();
  EXPECT_FALSE(first.has_timestamp());
  EXPECT_EQ(first.profiles_size(), 34);

  rig.backend.SetCameraHz(25);
  rig.backend.StartCameraStreaming();
  ASSERT_TRUE(PumpUntil([&] { return profiles->Count() >= 6; }));
  rig.backend.StopCameraStreaming();
  // Once the near field stops, the last message carries its latest profile.
  const zandel_sdk::BeamDataModel *near = rig.backend.GetProfiler(0)->GetModel();
  ASSERT_TRUE(PumpUntil([&] {
    const auto recent = near->GetRecent();
    const auto got = profiles->Messages();
    if (!recent || !got.back().has_timestamp()) return false;
    const int64_t ms = got.back().timestamp().seconds() * 1000 + got.back().timestamp().nanos() / 1000000;
    return ms == recent->time;
  }));
  const auto got = profiles->Messages();
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].has_timestamp());
    EXPECT_EQ(got[i].timestamp().nanos() % 1000000, 0);
    EXPECT_EQ(got[i].profiles_size(), 34);
  }
  // The figures, off and on real-metric units, against the models' own copies.
  const auto recent = near->GetRecent();
  const auto far_recent = rig.backend.GetProfiler(1)->GetModel()->GetRecent();
  ASSERT_TRUE(recent && far_recent);
  for (const bool real_metric : {false, true}) {
    rig.backend.SetRealMetric(real_metric);
    const size_t count = profiles->Count();
    orvanta.PublishBeamProfiles();
    ASSERT_TRUE(PumpUntil([&] { return profiles->Count() == count + 1; }));
    const std::vector<double> v = Values(profiles->Messages().back());
    const double n = real_metric
                         ? rig.backend.GetCamera(0)->GetPhysicalPixelSize() * rig.backend.GetNearPixelScale()
                         : 1.0;
    const double f = real_metric
                         ? rig.backend.GetCamera(1)->GetPhysicalPixelSize() * rig.backend.GetFarPixelScale() /
                               rig.backend.GetMicroMeterToMicroRadianDivideFactor()
                         : 1.0;
    EXPECT_DOUBLE_EQ(v[3], recent->data[3] * n);
    EXPECT_DOUBLE_EQ(v[17], recent->data[17]);
    EXPECT_DOUBLE_EQ(v[19], recent->data[19] * n * n);
    EXPECT_DOUBLE_EQ(v[24], recent->data[24] * n * n);
    EXPECT_DOUBLE_EQ(v[27], far_recent->data[1] * f);
    EXPECT_DOUBLE_EQ(v[33], far_recent->data[25]);
  }
  // The application's own log lines arrived (the streaming start, for one).
  EXPECT_GT(log->Count(), 0u);
}

}  // namespace

namespace {

// Counts a profiler's signals where they are emitted (the acquisition thread).
struct ProfileCounter {
  explicit ProfileCounter(zandel_sdk::BeamImageProfiler &profiler) {
    QObject::connect(
        &profiler, &zandel_sdk::BeamImageProfiler::newProfilingCompleted, &context, [this] { ++completed; },
        Qt::DirectConnection);
    QObject::connect(
        &profiler, &zandel_sdk::BeamImageProfiler::imageChanged, &context, [this] { ++frames; },
        Qt::DirectConnection);
  }
  QObject context;
  std::atomic<int> completed{0};
  std::atomic<int> frames{0};
};

int64_t Ms(const zandel::v4::BeamProfileStream &m) {
  return m.timestamp().seconds() * 1000 + m.timestamp().nanos() / 1000000;
}

}  // namespace

TEST(SubscriptionTest, FarFieldProfilesAloneSendNothing) {
  BackendRig rig;
  ASSERT_TRUE(app_test::RunStartUp(rig.backend));
  rig.Start();
  Watchdog watchdog("far profiles alone", std::chrono::seconds(60));
  Backend &b = rig.backend;
  b.SetCameraHz(25);
  auto near = b.GetProfiler(0);
  auto far = b.GetProfiler(1);
  ProfileCounter near_count(*near), far_count(*far);
  auto profiles = SubscribeProfiles(rig.port);
  ASSERT_TRUE(PumpUntil([&] { return profiles->Count() == 1; }));
  // The near model holds no profile yet (its placeholder has time 0).
  ASSERT_EQ(near->GetModel()->GetRecent()->time, 0);

  // The far camera streams alone: its profiles fill its model, and the
  // subscriber gets nothing.
  auto far_camera = b.GetCamera(1);
  ASSERT_TRUE(far_camera->SetStreaming(true));
  ASSERT_TRUE(PumpUntil([&] { return far_count.completed >= 5 && far->GetModel()->GetRecent()->time > 0; }));
  ASSERT_TRUE(far_camera->SetStreaming(false));
  far_camera->wait();
  EXPECT_EQ(near_count.completed, 0);

  // Both stream while the near field's recording is paused, as the brightness
  // optimisation pauses it: near frames are profiled, none completes a
  // recorded profile, far profiles go on; still nothing is sent.
  near->recordingEnabled = false;
  const int far_before = far_count.completed;
  b.StartCameraStreaming();
  ASSERT_TRUE(b.GetCamera(0)->isStreaming());
  ASSERT_TRUE(PumpUntil([&] { return near_count.frames >= 5 && far_count.completed >= far_before + 5; }));
  b.StopCameraStreaming();
  EXPECT_EQ(near_count.completed, 0);
  EXPECT_EQ(near->GetModel()->GetRecent()->time, 0);
  app_test::Pump(50);  // anything queued meanwhile reaches the service and the subscriber
  EXPECT_EQ(profiles->Count(), 1u);

  // Recording again: the next message is the first broadcast, and it carries
  // a near profile; a broadcast during the far-only phases would have come
  // first, and without a near profile (time 0).
  near->recordingEnabled = true;
  b.StartCameraStreaming();
  ASSERT_TRUE(PumpUntil([&] { return profiles->Count() >= 2; }));
  b.StopCameraStreaming();
  const auto got = profiles->Messages();
  ASSERT_TRUE(got[1].has_timestamp());
  EXPECT_GT(Ms(got[1]), 0);
  EXPECT_LE(Ms(got[1]), near->GetModel()->GetRecent()->time);
  EXPECT_GE(near_count.completed, 1);
  EXPECT_EQ(rig.backend.GetServer().GetOrvanta().ProfileSubscribers().Count(), 1u);
}

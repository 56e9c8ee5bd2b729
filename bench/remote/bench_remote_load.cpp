// The remote access under load, on the application itself: the Backend on
// the fast simulated bench (two 256 x 192 cameras up to 40 Hz, the mount
// emulator) with the main window loaded offscreen, the server on 127.0.0.1
// and the clients in this process. The GUI thread (the main thread) turns
// the application's event loop; the measurements run on a thread of their own.
//
// - BM_ThreadsAndMemoryPerSubscription: what 64 open subscriptions add.
// - BM_GuiTimePerBroadcast/N: the GUI thread's time for one beam-profile
//   broadcast with N reading subscribers (an iteration is 200 broadcasts in a
//   row on the GUI thread; the readers drain between iterations).
// - BM_SubscribersWhileStreaming/N: both cameras streaming at full rate for a
//   few seconds with N subscribers: the near profile rate, each subscriber's
//   delivery rate, the latency from the profile's time to its arrival, the
//   GUI thread's busy share and its longest delay between two turns.
// - BM_GetSet/threads/streaming: Get and Set calls of the five groups' kinds
//   (an image key through the view, a camera node, a profiler setting, the
//   mount) from 1, 4 and 16 client threads, idle and streaming: calls a
//   second, latency percentiles and the GUI thread's busy share.
// - BM_GetLatencyByKey/K: one client's Get latency per kind of key.
// - BM_AimThirtyTwoSubscribersAndAPoller: 32 subscribers at the full near rate and
//   one client polling 100 keys a second, both cameras streaming.
//
// The GUI thread's busy share is its CPU time over the wall time; its delay
// is the longest lateness of a 5 ms timer ("late_16ms" counts turns later
// than a 60 Hz frame).
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "orvanta_remote.grpc.pb.h"
#include "test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

Backend *g_backend = nullptr;
int g_port = 0;
pthread_t g_gui_thread;
std::atomic<int64_t> g_near_profiles{0};

// Runs `f` on the GUI thread and waits for it.
void OnGui(const std::function<void()> &f) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
}

double GuiCpuSeconds() {
  clockid_t id;
  if (pthread_getcpuclockid(g_gui_thread, &id) != 0) return 0.0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process's threads and resident memory (kB), from /proc.
std::pair<long, long> ThreadsAndRssKb() {
  std::ifstream status("/proc/self/status");
  long threads = 0, rss = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) threads = std::stol(line.substr(8));
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
  }
  return {threads, rss};
}

// The lateness of a 5 ms timer on the GUI thread.
class LoopProbe {
 public:
  void Start() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      const double late_ms = std::chrono::duration<double, std::milli>(now - last_).count() - kPeriodMs;
      last_ = now;
      std::lock_guard<std::mutex> lock(mutex_);
      max_late_ms_ = std::max(max_late_ms_, late_ms);
      if (late_ms > 16.0) ++late_16ms_;
    });
    last_ = Clock::now();
    timer_.start(static_cast<int>(kPeriodMs));
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    max_late_ms_ = 0.0;
    late_16ms_ = 0;
  }
  double MaxLateMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_late_ms_;
  }
  int Late16Ms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_16ms_;
  }

 private:
  static constexpr double kPeriodMs = 5.0;
  QTimer timer_;
  Clock::time_point last_;
  mutable std::mutex mutex_;
  double max_late_ms_ = 0.0;
  int late_16ms_ = 0;
};
LoopProbe *g_probe = nullptr;

// What the GUI thread and the near field did over a stretch of time.
class Window {
 public:
  Window() : start_(Clock::now()), cpu_(GuiCpuSeconds()), profiles_(g_near_profiles) { g_probe->Reset(); }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  void Report(benchmark::State &state) const {
    const double seconds = Seconds();
    state.counters["gui_busy_pct"] = 100.0 * (GuiCpuSeconds() - cpu_) / seconds;
    state.counters["gui_max_late_ms"] = g_probe->MaxLateMs();
    state.counters["late_16ms"] = g_probe->Late16Ms();
    state.counters["near_hz"] = static_cast<double>(g_near_profiles - profiles_) / seconds;
  }

 private:
  Clock::time_point start_;
  double cpu_;
  int64_t profiles_;
};

std::shared_ptr<grpc::Channel> Channel() {
  return grpc::CreateChannel("127.0.0.1:" + std::to_string(g_port), grpc::InsecureChannelCredentials());
}

// A beam-profile subscription read on its own thread: the messages and the
// latency of each broadcast from its profile's time (ms) to its arrival.
class Subscriber {
 public:
  Subscriber() {
    thread_ = std::thread([this] {
      auto stub = zandel::v4::OrvantaSystem::NewStub(Channel());
      auto reader = stub->MonitorBeamProfile(&context_, {});
      zandel::v4::BeamProfileStream message;
      while (reader->Read(&message)) {
        const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        if (message.has_timestamp()) {
          const int64_t sent_ms =
              message.timestamp().seconds() * 1000 + message.timestamp().nanos() / 1000000;
          if (measuring_) latencies_ms_.push_back(static_cast<double>(now_ms - sent_ms));
        }
      }
      reader->Finish();
    });
  }
  ~Subscriber() {
    context_.TryCancel();
    thread_.join();
  }
  int64_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Starts keeping latencies; returns the count so far.
  int64_t Measure() {
    std::lock_guard<std::mutex> lock(mutex_);
    measuring_ = true;
    latencies_ms_.clear();
    return count_;
  }
  std::vector<double> Latencies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latencies_ms_;
  }

 private:
  grpc::ClientContext context_;
  mutable std::mutex mutex_;
  int64_t count_ = 0;
  bool measuring_ = false;
  std::vector<double> latencies_ms_;
  std::thread thread_;
};

size_t RegisteredSubscribers() {
  size_t n = 0;
  OnGui([&] { n = g_backend->GetServer().GetOrvanta().ProfileSubscribers().Count(); });
  return n;
}

// Opens `n` subscriptions and waits until each has its first message.
std::vector<std::unique_ptr<Subscriber>> Subscribe(int n) {
  std::vector<std::unique_ptr<Subscriber>> subscribers;
  for (int i = 0; i < n; ++i) subscribers.push_back(std::make_unique<Subscriber>());
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    bool all = RegisteredSubscribers() == static_cast<size_t>(n);
    for (const auto &s : subscribers) all = all && s->Count() >= 1;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return subscribers;
}

void Streaming(bool on) {
  OnGui([on] {
    if (on) {
      g_backend->SetCameraHz(g_backend->GetCameraHzMax());
      g_backend->StartCameraStreaming();
    } else {
      g_backend->StopCameraStreaming();
    }
  });
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The threads and memory 64 open subscriptions add to the process, per
// subscription; the client's own reader thread (one per subscriber) is left
// out. Registered first: it must run before any other subscription was open,
// since the server's worker pool keeps its idle threads afterwards.
void BM_ThreadsAndMemoryPerSubscription(benchmark::State &state) {
  constexpr int kSubscriptions = 64;
  for (auto _ : state) {
    const auto [threads_before, rss_before] = ThreadsAndRssKb();
    auto subscribers = Subscribe(kSubscriptions);
    const auto [threads_after, rss_after] = ThreadsAndRssKb();
    state.counters["server_threads_per_sub"] =
        static_cast<double>(threads_after - threads_before - kSubscriptions) / kSubscriptions;
    state.counters["rss_kb_per_sub"] = static_cast<double>(rss_after - rss_before) / kSubscriptions;
  }
}
BENCHMARK(BM_ThreadsAndMemoryPerSubscription)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GuiTimePerBroadcast(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  auto subscribers = Subscribe(n);
  constexpr int kBroadcasts = 200;
  double gui_seconds = 0.0;
  int64_t broadcasts = 0;
  for (auto _ : state) {
    double seconds = 0.0;
    OnGui([&] {
      const auto start = Clock::now();
      for (int i = 0; i < kBroadcasts; ++i) g_backend->GetServer().GetOrvanta().PublishBeamProfiles();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    state.SetIterationTime(seconds);
    gui_seconds += seconds;
    broadcasts += kBroadcasts;
    // The readers drain before the next round, so no queue drops.
    const auto end = Clock::now() + std::chrono::seconds(30);
    for (const auto &s : subscribers) {
      while (s->Count() < 1 + broadcasts && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  state.counters["gui_us_per_broadcast"] =
      1e6 * gui_seconds / static_cast<double>(std::max<int64_t>(broadcasts, 1));
  uint64_t dropped = 0;
  OnGui([&] { dropped = g_backend->GetServer().GetOrvanta().ProfileSubscribers().Dropped(); });
  state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_GuiTimePerBroadcast)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SubscribersWhileStreaming(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  auto subscribers = Subscribe(n);
  Streaming(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settled rate
  for (auto _ : state) {
    std::vector<int64_t> counts;
    for (const auto &s : subscribers) counts.push_back(s->Measure());
    const Window window;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double seconds = window.Seconds();
    state.SetIterationTime(seconds);
    window.Report(state);
    std::vector<double> latencies;
    double slowest_rate = 1e9;
    for (size_t i = 0; i < subscribers.size(); ++i) {
      slowest_rate =
          std::min(slowest_rate, static_cast<double>(subscribers[i]->Count() - counts[i]) / seconds);
      const std::vector<double> l = subscribers[i]->Latencies();
      latencies.insert(latencies.end(), l.begin(), l.end());
    }
    if (n > 0) {
      state.counters["slowest_sub_hz"] = slowest_rate;
      state.counters["latency_p50_ms"] = Percentile(latencies, 0.50);
      state.counters["latency_p99_ms"] = Percentile(latencies, 0.99);
      state.counters["latency_max_ms"] = Percentile(latencies, 1.0);
    }
  }
  Streaming(false);
  uint64_t dropped = 0;
  OnGui([&] { dropped = g_backend->GetServer().GetOrvanta().ProfileSubscribers().Dropped(); });
  state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_SubscribersWhileStreaming)
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One call of the mix: Gets and Sets of an image key (through the main
// window's view), a camera node, a profiler setting and the mount.
grpc::Status Call(zandel::v4::OrvantaSystem::Stub &stub, int i) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  if (i % 5 == 1 || i % 5 == 3) {
    zandel::v4::SetRequest request;
    google::protobuf::Empty reply;
    if (i % 5 == 1) {
      request.set_key("image.near.centroid");
      request.mutable_value()->set_bool_value((i / 5) % 2 == 0);
    } else {
      request.set_key("image.far.colormap");
      request.mutable_value()->set_int_value((i / 5) % 8);
    }
    return stub.Set(&context, request, &reply);
  }
  static const char *const kGets[] = {"image.near.colormap", "", "camera.near.exposure", "",
                                      "noise.near.thresholdEnabled"};
  zandel::v4::GetRequest request;
  request.set_key(i % 10 == 4 ? "mount.connected" : kGets[i % 5]);
  zandel::v4::GetResponse response;
  return stub.Get(&context, request, &response);
}

// `threads` clients calling as fast as they can (or, with `per_second`,
// each at that pace) for `seconds`; their latencies and failures.
struct Load {
  std::vector<double> latencies_us;
  int64_t calls = 0;
  int64_t failures = 0;
};
Load RunClients(int threads, double seconds, double per_second = 0.0) {
  std::mutex mutex;
  Load load;
  std::vector<std::thread> clients;
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int t = 0; t < threads; ++t) {
    clients.emplace_back([&, t] {
      auto stub = zandel::v4::OrvantaSystem::NewStub(Channel());
      Call(*stub, 0);  // connected before timing
      std::vector<double> mine;
      int64_t failures = 0;
      auto next = Clock::now();
      for (int i = t; Clock::now() < end; ++i) {
        if (per_second > 0) {
          next +=
              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / per_second));
          std::this_thread::sleep_until(next);
        }
        const auto start = Clock::now();
        if (!Call(*stub, i).ok()) ++failures;
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      std::lock_guard<std::mutex> lock(mutex);
      load.latencies_us.insert(load.latencies_us.end(), mine.begin(), mine.end());
      load.calls += static_cast<int64_t>(mine.size());
      load.failures += failures;
    });
  }
  for (auto &c : clients) c.join();
  return load;
}

void ReportLoad(benchmark::State &state, const Load &load, double seconds) {
  state.counters["calls_per_s"] = static_cast<double>(load.calls) / seconds;
  state.counters["p50_us"] = Percentile(load.latencies_us, 0.50);
  state.counters["p99_us"] = Percentile(load.latencies_us, 0.99);
  state.counters["max_us"] = Percentile(load.latencies_us, 1.0);
  state.counters["failures"] = static_cast<double>(load.failures);
}

void BM_GetSet(benchmark::State &state) {
  const int threads = static_cast<int>(state.range(0));
  const bool streaming = state.range(1) != 0;
  Streaming(streaming);
  for (auto _ : state) {
    const Window window;
    const Load load = RunClients(threads, 3.0);
    const double seconds = window.Seconds();
    state.SetIterationTime(seconds);
    window.Report(state);
    ReportLoad(state, load, seconds);
  }
  Streaming(false);
}
BENCHMARK(BM_GetSet)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"threads", "streaming"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The latency of one Get of each kind from one client, the bench idle: the
// worker's own refusal (no GUI task), a profiler setting, the mount, a camera
// node, and an image key (the view looked up in the main window).
const char *const kLatencyKeys[] = {"camera", "noise.near.thresholdEnabled", "mount.connected",
                                    "camera.near.exposure", "image.near.colormap"};
void BM_GetLatencyByKey(benchmark::State &state) {
  const std::string key = kLatencyKeys[state.range(0)];
  state.SetLabel(key);
  auto stub = zandel::v4::OrvantaSystem::NewStub(Channel());
  std::vector<double> micros;
  const Window window;
  for (auto _ : state) {
    grpc::ClientContext context;
    zandel::v4::GetRequest request;
    request.set_key(key);
    zandel::v4::GetResponse response;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(stub->Get(&context, request, &response));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  window.Report(state);
  state.counters["p50_us"] = Percentile(micros, 0.50);
  state.counters["p99_us"] = Percentile(micros, 0.99);
}
BENCHMARK(BM_GetLatencyByKey)->DenseRange(0, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AimThirtyTwoSubscribersAndAPoller(benchmark::State &state) {
  auto subscribers = Subscribe(32);
  Streaming(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (auto _ : state) {
    std::vector<int64_t> counts;
    for (const auto &s : subscribers) counts.push_back(s->Measure());
    const Window window;
    const Load load = RunClients(1, 5.0, 100.0);
    const double seconds = window.Seconds();
    state.SetIterationTime(seconds);
    window.Report(state);
    ReportLoad(state, load, seconds);
    double slowest_rate = 1e9;
    std::vector<double> latencies;
    for (size_t i = 0; i < subscribers.size(); ++i) {
      slowest_rate =
          std::min(slowest_rate, static_cast<double>(subscribers[i]->Count() - counts[i]) / seconds);
      const std::vector<double> l = subscribers[i]->Latencies();
      latencies.insert(latencies.end(), l.begin(), l.end());
    }
    state.counters["slowest_sub_hz"] = slowest_rate;
    state.counters["latency_p99_ms"] = Percentile(latencies, 0.99);
  }
  Streaming(false);
}
BENCHMARK(BM_AimThirtyTwoSubscribersAndAPoller)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  benchmark::Initialize(&argc, argv);
  g_gui_thread = pthread_self();

  Backend backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
  g_backend = &backend;
  QSignalSpy end(&backend, &Backend::endBusyWork);
  backend.GetEngine().load(QUrl(QStringLiteral("qrc:/main.qml")));
  if (backend.GetEngine().rootObjects().isEmpty()) return 1;
  if (!app_test::PumpUntil([&] { return end.count() >= 1 && !backend.IsBusyWorkRunning(); })) return 1;
  backend.WaitForBusyWork();
  QObject::connect(
      backend.GetProfiler(0).get(), &zandel_sdk::BeamImageProfiler::newProfilingCompleted,
      QCoreApplication::instance(), [] { ++g_near_profiles; }, Qt::DirectConnection);
  g_port = orvanta_test::FreeLoopbackPort();
  backend.GetServer().Start(QStringLiteral("127.0.0.1"), g_port);
  if (!backend.GetServer().IsRunning()) return 1;
  LoopProbe probe;
  g_probe = &probe;
  probe.Start();

  std::thread measurements([] {
    benchmark::RunSpecifiedBenchmarks();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  measurements.join();
  backend.GetServer().Stop();
  return 0;
}

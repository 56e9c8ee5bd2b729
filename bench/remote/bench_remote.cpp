// The cost of the remote Get on 127.0.0.1, with the server in this process
// and its GUI thread (the main thread) turning the event loop:
// - a plain round trip: a Get that the server's worker answers itself
//   ("invalid key"), no GUI-thread task;
// - a Get of a key, through one task on the GUI thread, with the loop idle
//   and with the loop busy (a timer doing 1 ms of work on every turn);
// Each reports the median and the 99th percentile of the call's latency.
// - Gets per second from 1 and 8 client threads (idle loop).
// The log is silenced: every request writes its debug line.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "grpc_server.h"
#include "loopback_port.h"
#include "orvanta_remote.grpc.pb.h"
#include "test_environment.h"

namespace {

int g_port = 0;
QTimer *g_busy_timer = nullptr;
std::atomic<int> g_profiles{3};

std::shared_ptr<grpc::Channel> Channel() {
  return grpc::CreateChannel("127.0.0.1:" + std::to_string(g_port), grpc::InsecureChannelCredentials());
}

grpc::Status GetOnce(zandel::v4::OrvantaSystem::Stub &stub, const std::string &key) {
  grpc::ClientContext context;
  zandel::v4::GetRequest request;
  request.set_key(key);
  zandel::v4::GetResponse response;
  return stub.Get(&context, request, &response);
}

// Starts or stops the busy timer on the GUI thread.
void SetBusyLoop(bool busy) {
  QMetaObject::invokeMethod(
      g_busy_timer, [busy] { busy ? g_busy_timer->start(0) : g_busy_timer->stop(); },
      Qt::BlockingQueuedConnection);
}

void Latency(benchmark::State &state, const std::string &key, bool busy) {
  SetBusyLoop(busy);
  auto stub = zandel::v4::OrvantaSystem::NewStub(Channel());
  GetOnce(*stub, key);  // connect first
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const grpc::Status status = GetOnce(*stub, key);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(status);
  }
  SetBusyLoop(false);
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

void BM_PlainRoundTrip(benchmark::State &state) { Latency(state, "camera", false); }
BENCHMARK(BM_PlainRoundTrip)->UseRealTime();

void BM_GetThroughGuiTaskIdleLoop(benchmark::State &state) {
  Latency(state, "noise.profilesToAverage", false);
}
BENCHMARK(BM_GetThroughGuiTaskIdleLoop)->UseRealTime();

void BM_GetThroughGuiTaskBusyLoop(benchmark::State &state) {
  Latency(state, "noise.profilesToAverage", true);
}
BENCHMARK(BM_GetThroughGuiTaskBusyLoop)->UseRealTime();

void BM_GetsPerSecond(benchmark::State &state) {
  static std::shared_ptr<grpc::Channel> channel = Channel();
  auto stub = zandel::v4::OrvantaSystem::NewStub(channel);
  for (auto _ : state) benchmark::DoNotOptimize(GetOnce(*stub, "noise.profilesToAverage"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetsPerSecond)->Threads(1)->Threads(8)->UseRealTime();

void Silent(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  benchmark::Initialize(&argc, argv);
  qInstallMessageHandler(&Silent);
  QCoreApplication app(argc, argv);

  GrpcServer server;
  remote::KeyRow row;
  row.key = "noise.profilesToAverage";
  row.type = remote::ValueType::kInt;
  row.get = [] { return remote::KeyValue(static_cast<int32_t>(g_profiles.load())); };
  row.bounds = [] { return remote::KeyBounds{1, 10}; };
  row.step = "1";
  server.GetOrvanta().Keys().Add(std::move(row));
  g_port = orvanta_test::FreeLoopbackPort();
  server.Start(QStringLiteral("127.0.0.1"), g_port);
  if (!server.IsRunning()) return 1;

  // The busy loop: every turn of the GUI thread holds it for 1 ms.
  QTimer busy;
  g_busy_timer = &busy;
  QObject::connect(&busy, &QTimer::timeout, [] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < end) {
    }
  });

  std::thread clients([&app] {
    benchmark::RunSpecifiedBenchmarks();
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  clients.join();
  server.Stop();
  return 0;
}

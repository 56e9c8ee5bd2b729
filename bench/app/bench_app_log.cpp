// Cost of one log message: formatting alone, and the whole file handler
// (lock, open, append, close) with the message shown or hidden.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "log_format.h"
#include "logger.h"
#include "test_environment.h"

namespace {

void BM_FormatFileLine(benchmark::State &state) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString message = QStringLiteral("BeamImageProfiler::SetRawImage error: Image is empty");
  for (auto _ : state)
    benchmark::DoNotOptimize(zandel_sdk::FormatFileLine(now, QStringLiteral("ERROR"), message));
}
BENCHMARK(BM_FormatFileLine);

void BM_FormatConsoleLine(benchmark::State &state) {
  const QString message = QStringLiteral("BeamImageProfiler::SetRawImage error: Image is empty");
  for (auto _ : state)
    benchmark::DoNotOptimize(zandel_sdk::FormatConsoleLine(QtCriticalMsg, message, nullptr, 0, nullptr));
}
BENCHMARK(BM_FormatConsoleLine);

// A hidden debug message: file line only (the common case in a run).
void BM_HiddenDebugToFile(benchmark::State &state) {
  for (auto _ : state) qDebug("Backend::Bench debug line %d", 42);
}
BENCHMARK(BM_HiddenDebugToFile);

// A shown critical message: standard error (redirected to /dev/null), the
// emitter's signal and the file line.
void BM_ShownCriticalEverywhere(benchmark::State &state) {
  std::FILE *null = std::freopen("/dev/null", "w", stderr);
  for (auto _ : state) qCritical("Backend::Bench error: critical line %d", 42);
  (void)null;
}
BENCHMARK(BM_ShownCriticalEverywhere);

}  // namespace

int main(int argc, char **argv) {
  // The log goes into a temporary application-data folder, never the user's.
  orvanta_test::IsolateEnvironment();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Zandel. Inc"));
  QCoreApplication::setApplicationName(QStringLiteral("Orvanta System"));
  auto logger = zandel_sdk::Logger::Create(true, false);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qInstallMessageHandler(nullptr);
  orvanta_test::RemoveIsolatedEnvironment();
  return 0;
}

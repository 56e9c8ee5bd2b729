/*
 * Gives the storage tests their common ground: a database opened under fixed application names,
 * profiles with predictable values, a directly computed mean and deviation, a log recorder and a
 * settable clock. The recorder keeps its messages in file-level variables behind one mutex, since
 * Qt's message handler is a plain function without an object. One recorder may live at a time,
 * because a second would clear the first one's messages and overwrite the saved handler. The
 * clock's model must outlive it, as the destructor still calls the model.
 */
#include "beam_data_test_support.h"

#include <QCoreApplication>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "beam_data_container.h"

namespace beam_data_test {

void UseApplicationNames() {
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
}

std::string InitializeDatabase() {
  UseApplicationNames();
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  return BeamDataContainer::GetDatabasePath().toStdString();
}

std::shared_ptr<zandel_sdk::MetaImage> MakeProfile(int64_t time, double base) {
  auto image = std::make_shared<zandel_sdk::MetaImage>();
  image->time = time;
  for (int i = 0; i < zandel_sdk::kDataCount; ++i) image->data[i] = base + i;
  return image;
}

void PopulationMeanStdev(const std::vector<double> &v, double *mean, double *stdev) {
  *mean = 0;
  *stdev = 0;
  // An empty list leaves both results at 0 and avoids a division by zero.
  if (v.empty()) return;
  // Two passes (not the running sums of the code under test).
  double sum = 0;
  for (double x : v) sum += x;
  *mean = sum / static_cast<double>(v.size());
  double sq = 0;
  for (double x : v) sq += (x - *mean) * (x - *mean);
  *stdev = std::sqrt(sq / static_cast<double>(v.size()));
}

}  // namespace beam_data_test

#include <QtGlobal>
#include <mutex>

namespace beam_data_test {
namespace {
std::mutex g_log_lock;
std::vector<std::string> g_log;
QtMessageHandler g_previous = nullptr;

void Collect(QtMsgType, const QMessageLogContext &, const QString &message) {
  std::lock_guard<std::mutex> lock(g_log_lock);
  g_log.push_back(message.toStdString());
}
}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_log_lock);
  g_log.clear();
  g_previous = qInstallMessageHandler(Collect);
}

LogCapture::~LogCapture() { qInstallMessageHandler(g_previous); }

bool LogCapture::Contains(const std::string &text) const {
  std::lock_guard<std::mutex> lock(g_log_lock);
  for (const auto &m : g_log)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> LogCapture::Messages() const {
  std::lock_guard<std::mutex> lock(g_log_lock);
  return g_log;
}

ModelClock::ModelClock(zandel_sdk::BeamDataModel *model, int64_t wall_ms) : model_(model), clock_(wall_ms) {
  model_->SetClock(clock_);
}

ModelClock::~ModelClock() { model_->SetClock(RealClock()); }

void ModelClock::SetWallMs(int64_t ms) { AdvanceMs(ms - clock_.WallMs()); }

// Advance counts in millionths of a millisecond, so 5 ms become 5000000.
void ModelClock::AdvanceMs(int64_t ms) { clock_.Advance(ms * 1000000); }

}  // namespace beam_data_test

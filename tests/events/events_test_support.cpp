/*
 * Builds small predictable frames and profiles, feeds them to a model from a second thread, and
 * checks what was saved by listing folders and comparing pixels. Reactions queued for the test's
 * thread run only while PumpUntil processes events, so a test feeds first and then pumps. Log
 * capture keeps its text and the previous Qt handler in globals shared by all captures, so one
 * capture should be alive at a time.
 */
#include "events_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <thread>

namespace events_test {
namespace {
std::mutex g_log_mutex;
std::string g_log;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log += message.toStdString() + "\n";
  }
  // Forwarded after the lock is released, so the earlier handler never runs under the log mutex.
  if (g_previous) g_previous(type, context, message);
}
}  // namespace

cv::Mat Frame(int seed) {
  // Seed 7 at x 2, y 1 gives 259 + 22 + 5 = 286, stored as 30. Neighbouring seeds differ in every
  // pixel, so a frame saved under the wrong number is noticed.
  cv::Mat frame(6, 8, CV_8UC1);
  for (int y = 0; y < frame.rows; ++y)
    for (int x = 0; x < frame.cols; ++x)
      frame.at<uchar>(y, x) = static_cast<uchar>((seed * 37 + x * 11 + y * 5) & 0xff);
  return frame;
}

std::shared_ptr<zandel_sdk::MetaImage> Profile(int64_t time, double centroid_x, int seed) {
  auto image = std::make_shared<zandel_sdk::MetaImage>();
  image->time = time;
  image->data.assign(zandel_sdk::kDataCount, 0.0);
  image->data[zandel_sdk::INDEX_CENTROID_X] = centroid_x;
  // A negative seed leaves the image empty, which makes a profile without a frame.
  if (seed >= 0) image->image = Frame(seed);
  return image;
}

void AppendOnOwnThread(zandel_sdk::BeamDataModel &model,
                       const std::vector<std::shared_ptr<zandel_sdk::MetaImage>> &profiles) {
  std::thread feeder([&] {
    for (const auto &profile : profiles) model.Append(profile, false, true);
  });
  // On return every profile has been appended, though queued reactions may still be waiting.
  feeder.join();
}

bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the timeout, so one that already holds returns true without
  // processing events.
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::yield();
  }
  return true;
}

// Directories are listed too, so event folders under a save root show up.
std::vector<std::string> FileNames(const QString &folder) {
  std::vector<std::string> names;
  for (const QString &name :
       QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

bool SamePixels(const QString &path, const cv::Mat &frame) {
  QImage image(path);
  // A missing or unreadable file loads as a null image and counts as different.
  if (image.isNull() || image.width() != frame.cols || image.height() != frame.rows) return false;
  image = image.convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < frame.rows; ++y)
    for (int x = 0; x < frame.cols; ++x)
      if (image.constScanLine(y)[x] != frame.at<uchar>(y, x)) return false;
  return true;
}

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.clear();
  g_previous = qInstallMessageHandler(Capture);
}

LogCapture::~LogCapture() { qInstallMessageHandler(g_previous); }

std::string LogCapture::Text() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log;
}

int LogCapture::Count(const std::string &needle) const {
  const std::string text = Text();
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace events_test

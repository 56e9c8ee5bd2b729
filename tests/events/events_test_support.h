#pragma once
// Shared pieces of the event tests: profiles with frames, a feeder on its own
// thread (the acquisition thread's stand-in), event pumping, a log capture.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "beam_data_model.h"
#include "meta_image.h"

namespace events_test {

// A profile at `time` whose centroid x is `centroid_x` and whose frame is
// 8 x 6 pixels with the pattern of `seed` (empty when `seed` < 0).
std::shared_ptr<zandel_sdk::MetaImage> Profile(int64_t time, double centroid_x, int seed);
// The frame Profile gives for `seed`.
cv::Mat Frame(int seed);

// Appends `profiles` to `model` from a thread of its own and waits for it.
void AppendOnOwnThread(zandel_sdk::BeamDataModel &model,
                       const std::vector<std::shared_ptr<zandel_sdk::MetaImage>> &profiles);

// Delivers queued events until `done` or `timeout`.
bool PumpUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The names of the files of `folder`, sorted; empty when it is missing.
std::vector<std::string> FileNames(const QString &folder);
// True when `path` decoded by QImage has exactly the pixels of `frame` (8-bit mono).
bool SamePixels(const QString &path, const cv::Mat &frame);

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;
  int Count(const std::string &needle) const;
};

}  // namespace events_test

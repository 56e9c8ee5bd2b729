#pragma once
// Writes an event's frames as PNG files into its folder. Any thread; no locks.
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

namespace zandel_sdk {

struct EventFrameWriteResult {
  bool folder_made = false;
  int written = 0;
  int failed = 0;  // frames whose file could not be written (the folder's failure counts all)
};

// Creates `folder` with all missing parents and writes each non-empty frame i
// (oldest first) as EventFrameFileName(i) with default PNG parameters. An
// empty frame is skipped and its number is not reused. A frame that cannot be
// written does not stop the others.
EventFrameWriteResult WriteEventFrames(const QString &folder, const std::vector<cv::Mat> &frames);

}  // namespace zandel_sdk

/*
 * Writes frames to disk as numbered PNG files and counts successes and failures instead of passing
 * on OpenCV's exceptions.
 */
#include "event_frame_writer.h"

#include <QDir>
#include <QFile>
#include <opencv2/imgcodecs.hpp>

#include "event_paths.h"

namespace zandel_sdk {

EventFrameWriteResult WriteEventFrames(const QString &folder, const std::vector<cv::Mat> &frames) {
  EventFrameWriteResult result;
  int non_empty = 0;
  for (const cv::Mat &frame : frames)
    if (!frame.empty()) ++non_empty;
  QDir dir(folder);
  result.folder_made = dir.mkpath(QStringLiteral("."));
  if (!result.folder_made) {
    // Empty frames never count, so written plus failed equals the number of non-empty frames on
    // either path.
    result.failed = non_empty;
    return result;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].empty()) continue;
    const QString path = dir.filePath(QString::fromStdString(EventFrameFileName(static_cast<int>(i))));
    bool ok = false;
    try {
      ok = cv::imwrite(QFile::encodeName(path).toStdString(), frames[i]);
    } catch (const cv::Exception &) {
      // OpenCV may throw instead of returning false; either way one frame counts as failed and the
      // loop goes on.
      ok = false;
    }
    if (ok)
      ++result.written;
    else
      ++result.failed;
  }
  return result;
}

}  // namespace zandel_sdk

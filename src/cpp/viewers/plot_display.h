#pragma once
// The two display buffers of a plot viewer: the front picture (painted at its
// rectangle's top-left corner) with the data range it shows, and the back
// one that the preparation fills. Publish flips them.
//
// Threads: Publish on the preparing thread, Paint on the render thread, the
// reads on any thread. Lock: `display_lock_`, held for the flip and the whole
// blit, never with another lock.
#include <QPoint>
#include <mutex>
#include <opencv2/core.hpp>

class QPainter;

namespace zandel_sdk {

class PlotDisplay {
 public:
  struct Range {
    double min = 0;
    double max = 0;
  };
  // Makes `picture` (CV_8UC3, B G R) the front picture at `position`.
  void Publish(const cv::Mat &picture, QPoint position, Range range);
  void Publish(const cv::Mat &picture, QPoint position) { Publish(picture, position, Range()); }
  // Draws the front picture unscaled; returns the range it shows.
  Range Paint(QPainter *painter) const;
  cv::Mat FrontPicture() const;
  QPoint FrontPosition() const;
  Range FrontRange() const;

 private:
  struct Record {
    cv::Mat picture;
    QPoint position;
    Range range;
  };
  mutable std::mutex display_lock_;
  Record buffers_[2];
  int front_ = 0;
};

}  // namespace zandel_sdk

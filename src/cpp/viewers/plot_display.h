#pragma once
// The two display buffers of a plot viewer: the front picture (painted at its
// rectangle's top-left corner) with the data range it shows, and the back
// one that the preparation fills. Publish flips them.
//
// Threads: Publish on the preparing thread, Paint on the render thread, the
// reads on any thread. Lock: `display_lock_`, held for the flip and the whole
// blit, never with another lock.
#include <QColor>
#include <QPoint>
#include <functional>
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
  // Makes an empty picture of `colour` (at least 1 x 1) the front one at
  // (0, 0), showing `range`: the plot of no data.
  void PublishBackground(int width, int height, const cv::Scalar &colour, Range range);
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

// A Qt colour as the B G R scalar the plots draw with.
cv::Scalar BgrOf(const QColor &colour);

// Runs a plot's preparation; an OpenCV or standard exception ends it (the
// display keeps its pictures) and is logged at debug level. The preparing
// thread.
void RunPreparation(const std::function<void()> &prepare);

}  // namespace zandel_sdk

#include "plot_display.h"

#include <QImage>
#include <QPainter>

namespace zandel_sdk {

void PlotDisplay::Publish(const cv::Mat &picture, QPoint position, Range range) {
  std::lock_guard<std::mutex> lock(display_lock_);
  Record &back = buffers_[1 - front_];
  back.picture = picture;
  back.position = position;
  back.range = range;
  front_ = 1 - front_;
}

PlotDisplay::Range PlotDisplay::Paint(QPainter *painter) const {
  std::lock_guard<std::mutex> lock(display_lock_);
  const Record &front = buffers_[front_];
  if (!front.picture.empty()) {
    const QImage image(front.picture.data, front.picture.cols, front.picture.rows,
                       static_cast<int>(front.picture.step), QImage::Format_BGR888);
    painter->drawImage(front.position, image);
  }
  return front.range;
}

cv::Mat PlotDisplay::FrontPicture() const {
  std::lock_guard<std::mutex> lock(display_lock_);
  return buffers_[front_].picture.clone();
}

QPoint PlotDisplay::FrontPosition() const {
  std::lock_guard<std::mutex> lock(display_lock_);
  return buffers_[front_].position;
}

PlotDisplay::Range PlotDisplay::FrontRange() const {
  std::lock_guard<std::mutex> lock(display_lock_);
  return buffers_[front_].range;
}

}  // namespace zandel_sdk

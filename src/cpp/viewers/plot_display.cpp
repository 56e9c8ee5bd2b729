/*
 * Hands finished pictures from the preparing thread to the painting one through two records and an
 * index. Publish fills the record not in front and flips the index under the same lock that Paint
 * and the readers take, so picture, position and range change together.
 */
#include "plot_display.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <exception>

namespace zandel_sdk {

void PlotDisplay::Publish(const cv::Mat &picture, QPoint position, Range range) {
  std::lock_guard<std::mutex> lock(display_lock_);
  Record &back = buffers_[1 - front_];
  // Shares the pixels instead of copying them, so the caller must not draw into this picture after
  // publishing it.
  back.picture = picture;
  back.position = position;
  back.range = range;
  front_ = 1 - front_;
}

void PlotDisplay::PublishBackground(int width, int height, const cv::Scalar &colour, Range range) {
  Publish(cv::Mat(std::max(height, 1), std::max(width, 1), CV_8UC3, colour), QPoint(0, 0), range);
}

PlotDisplay::Range PlotDisplay::Paint(QPainter *painter) const {
  std::lock_guard<std::mutex> lock(display_lock_);
  const Record &front = buffers_[front_];
  if (!front.picture.empty()) {
    // The image borrows the record's pixels, so the lock has to last until drawImage returns. The
    // step is passed because rows may be padded.
    const QImage image(front.picture.data, front.picture.cols, front.picture.rows,
                       static_cast<int>(front.picture.step), QImage::Format_BGR888);
    painter->drawImage(front.position, image);
  }
  return front.range;
}

cv::Mat PlotDisplay::FrontPicture() const {
  std::lock_guard<std::mutex> lock(display_lock_);
  // A deep copy, which stays valid and unchanged after the lock is released.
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

cv::Scalar BgrOf(const QColor &colour) { return cv::Scalar(colour.blue(), colour.green(), colour.red()); }

void RunPreparation(const std::function<void()> &prepare) {
  try {
    prepare();
  } catch (const cv::Exception &e) {
    qDebug().noquote() << "QmltypeBeamDataGraphViewer exception:" << e.what();
  } catch (const std::exception &e) {
    qDebug().noquote() << "QmltypeBeamDataGraphViewer exception:" << e.what();
  }
}

}  // namespace zandel_sdk

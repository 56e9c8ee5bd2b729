#pragma once
// The integration windows of the iterative width measurement. A window is a
// grid of cols x rows cells turned onto the beam's axes and placed around its
// centroid; each window is cut from the one before, so its place in the frame
// is the composition of every cut so far. Moments are taken from the frame's
// own pixels whose centres fall inside the window's cells (no resampling);
// only the axis profiles need the window as an image, resampled once.
#include <opencv2/core.hpp>
#include <vector>

#include "image_sums.h"

namespace zandel_sdk {

class IntegrationWindow {
 public:
  // The whole frame: cell (row r, column c) is frame pixel (r, c).
  static IntegrationWindow WholeFrame(int cols, int rows);

  // The next window, of cols x rows cells: this window turned about `center`
  // (this window's coordinates) by `angle_rad` when `rotate` is set (OpenCV's
  // rotation convention, counter-clockwise on the screen, scale 1), then
  // shifted by (ox, oy) = (cols / 2 - center.x, rows / 2 - center.y), each
  // rounded, so the centre lands near the middle cell.
  IntegrationWindow Next(const cv::Point2d &center, double angle_rad, bool rotate, int cols, int rows) const;

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int OffsetX() const { return ox_; }  // the shift of the cut that made this window
  int OffsetY() const { return oy_; }
  // True when the window's axes are the frame's (only shifts so far).
  bool AxisAligned() const { return axis_aligned_; }
  // The linear part of FrameToWindow (a rotation).
  cv::Matx22d FrameToWindowLinear() const;

  cv::Point2d WindowToFrame(const cv::Point2d &p) const;
  cv::Point2d FrameToWindow(const cv::Point2d &p) const;

  // The frame pixels whose centres lie in the window's cells, cells taken
  // as [c - 0.5, c + 0.5) x [r - 0.5, r + 0.5): one span of columns per
  // frame row from *first_row on, clipped to a frame of frame_cols x
  // frame_rows (pixels outside the frame are simply absent).
  std::vector<RowSpan> FrameSpans(int frame_cols, int frame_rows, int *first_row) const;

  // The window as an 8-bit image: each cell samples the frame bilinearly at
  // its centre, 0 beyond the frame. A window that is only shifted copies the
  // frame's pixels exactly.
  cv::Mat Resample(const cv::Mat &frame) const;
  // One row or one column of cells of Resample, computed alone (bilinear in
  // double precision, rounded to 8 bits, so a cell may differ from
  // Resample's fixed-point sampling by one grey level).
  std::vector<uint8_t> ResampleRow(const cv::Mat &frame, int row) const;
  std::vector<uint8_t> ResampleColumn(const cv::Mat &frame, int col) const;

 private:
  bool __Inside(double x, double y) const;
  uint8_t __Sample(const cv::Mat &frame, int col, int row) const;

  cv::Matx23d window_to_frame_ = cv::Matx23d(1, 0, 0, 0, 1, 0);
  cv::Matx23d frame_to_window_ = cv::Matx23d(1, 0, 0, 0, 1, 0);
  int cols_ = 0;
  int rows_ = 0;
  int ox_ = 0;
  int oy_ = 0;
  bool axis_aligned_ = true;
};

// OpenCV's rotation about `center` by `angle_deg` (counter-clockwise on the
// screen), scale 1, applied to a point; in double precision throughout
// (cv::getRotationMatrix2D takes the centre in single precision).
cv::Point2d RotatePoint(const cv::Point2d &p, const cv::Point2d &center, double angle_deg);

// The product of a 2 x 3 affine matrix (CV_64F) and (x, y, 1).
cv::Point2d Transform(const cv::Mat &m, const cv::Point2d &p);

struct Window {
  cv::Mat image;  // 8-bit, zero where no frame pixel lands
  int ox = 0;     // frame pixel (r, c) lands at window pixel (r + oy, c + ox)
  int oy = 0;
};

// One cut from a whole frame, resampled: the frame rotated about `center` by
// `angle_deg` (bilinear, border 0) when `rotate` is set, then a window of
// `cols` x `rows` pixels around `center`; equals cutting it from a whole
// rotated frame.
Window CutWindow(const cv::Mat &frame, const cv::Point2d &center, double angle_deg, bool rotate, int cols,
                 int rows);

}  // namespace zandel_sdk

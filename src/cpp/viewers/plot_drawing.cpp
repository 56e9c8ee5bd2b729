/*
 * Draws the data lines and frames of the plots straight into the caller's picture, keeping no
 * state. DrawErrorFrame and DrawDataFrame build their horizontal lines from DrawAcross, which
 * chooses between a dashed and a solid line. The order of drawing matters where lines cross, since
 * later ones overwrite earlier pixels.
 */
#include "plot_drawing.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "image_decorator.h"

namespace zandel_sdk {

namespace {
constexpr int kFrameDash = 4;
}  // namespace

void DrawSeries(cv::Mat &picture, const std::vector<double> &xs, const std::vector<double> &rows, int first,
                int last, const cv::Scalar &colour) {
  // A single point has no segment to draw, so it would be invisible without the dot. An empty
  // range draws nothing. Both vectors must reach up to `last`, as the indices are not checked.
  if (last - first == 1) {
    const cv::Point p(static_cast<int>(std::lround(xs[first])), static_cast<int>(std::lround(rows[first])));
    cv::circle(picture, p, 1, colour, cv::FILLED, cv::LINE_8);
    return;
  }
  // Sub-pixel end points (4 fraction bits) keep the segments smooth.
  constexpr int kShift = 4;
  // Coordinates are in sixteenths of a pixel: 10.3 becomes 165, which cv::line reads back as
  // 10.3125 only when it is given the same kShift.
  constexpr double kOne = 1 << kShift;
  const auto point = [&](int i) {
    return cv::Point(static_cast<int>(std::lround(xs[i] * kOne)),
                     static_cast<int>(std::lround(rows[i] * kOne)));
  };
  for (int i = first; i + 1 < last; ++i)
    cv::line(picture, point(i), point(i + 1), colour, 1, cv::LINE_AA, kShift);
}

void DrawAcross(cv::Mat &picture, int x0, int x1, int y, const cv::Scalar &colour, bool dashed) {
  if (dashed) {
    DrawDashedLine(picture, cv::Point(x0, y), cv::Point(x1, y), kFrameDash, colour, 1, cv::LINE_8);
  } else {
    cv::line(picture, cv::Point(x0, y), cv::Point(x1, y), colour, 1, cv::LINE_8);
  }
}

void DrawErrorFrame(cv::Mat &picture, int type, const cv::Scalar &primary, int left, int right, int top,
                    int middle, int bottom, const PlotRows &rows) {
  switch (type) {
    case ERRORGRAPH_SIGNED_ONE_AXIS: {
      cv::line(picture, cv::Point(left, top), cv::Point(left, bottom), primary, 1, cv::LINE_8);
      cv::line(picture, cv::Point(right, top), cv::Point(right, bottom), primary, 1, cv::LINE_8);
      DrawAcross(picture, left, right, top, primary, true);
      DrawAcross(picture, left, right, bottom, primary, true);
      DrawAcross(picture, left, right, middle, primary, false);
      // Thirds are counted inwards from the outer edges, so the remainder of the integer division
      // ends up beside the middle line: top 0, middle 50, bottom 99 give rows 16, 32 and 83, 67.
      const int d1 = (middle - top) / 3;
      const int d2 = (bottom - middle) / 3;
      for (int k = 1; k <= 2; ++k) {
        DrawAcross(picture, left, right, top + k * d1, primary, true);
        DrawAcross(picture, left, right, bottom - k * d2, primary, true);
      }
      break;
    }
    case ERRORGRAPH_SIGNED_TWO_AXES: {
      cv::rectangle(picture, cv::Point(left, top), cv::Point(right, bottom), primary, 1, cv::LINE_8);
      // Two lines around the middle row separate the panels and leave the row itself undrawn.
      DrawAcross(picture, left, right, middle - 1, primary, false);
      DrawAcross(picture, left, right, middle + 1, primary, false);
      // The panels' zero rows, on the picture rows (not converted).
      const double upper = rows.middle - (rows.middle - 1) * 0.5;
      const double lower = rows.middle + (rows.bottom - rows.middle) * 0.5;
      // Rows 1, 50, 99 give 25.5 and 74.5, the same rows ErrorToRows yields for a zero error in
      // this layout; the cast draws them at 25 and 74.
      DrawAcross(picture, left, right, static_cast<int>(upper), primary, false);
      DrawAcross(picture, left, right, static_cast<int>(lower), primary, false);
      break;
    }
    default:  // ERRORGRAPH_ABSOLUTE
      cv::rectangle(picture, cv::Point(left, top), cv::Point(right, bottom), primary, 1, cv::LINE_8);
      DrawAcross(picture, left, right, middle, primary, true);
      break;
  }
}

void DrawDataFrame(cv::Mat &picture, const cv::Scalar &primary, int left, int right, int top, int middle,
                   int bottom) {
  cv::line(picture, cv::Point(left, top), cv::Point(left, bottom), primary, 1, cv::LINE_8);
  DrawAcross(picture, left, right, bottom, primary, false);
  // Top 0, middle 50 and bottom 99 put the dashed lines on 25, 50 and 75. The top itself gets no
  // line.
  DrawAcross(picture, left, right, top + (middle - top) / 2, primary, true);
  DrawAcross(picture, left, right, middle, primary, true);
  DrawAcross(picture, left, right, bottom - (bottom - middle) / 2, primary, true);
}

}  // namespace zandel_sdk

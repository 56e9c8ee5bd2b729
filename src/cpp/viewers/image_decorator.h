#pragma once
// ImageDecorator: turns an 8-bit single-channel beam picture into the
// three-channel (B, G, R) picture the operator sees: a false-colour map, the
// saturation marks and the overlays of one profile result (intensity
// profiles, centroid axes or cross-hair, diameter ellipse and label, target
// cross-hair with "TARGET", rulers with numbered ticks, the unit label).
//
// A plain value class without Qt or locks: each owner (an image viewer's
// preparation task, one stream frame) uses its own decorator on one thread.
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zandel_sdk {

// The line through `a` and `b` extended to the edges of a W x H picture,
// left end first. False (and `left`, `right` untouched) when the line misses
// the picture or a coordinate is not finite.
bool ClipLineToImage(const cv::Point2d &a, const cv::Point2d &b, int width, int height, cv::Point2d *left,
                     cv::Point2d *right);

// Dashes and gaps of `dash` pixels alternate along the 8-connected pixels
// from `a` to `b` (clipped to the picture), starting with a dash at `a`; a
// partial dash at the end is not drawn.
void DrawDashedLine(cv::Mat &picture, const cv::Point &a, const cv::Point &b, int dash,
                    const cv::Scalar &colour, int thickness, int line_type);

// A ruler value with one decimal, a zero decimal left out ("2", "2.5", "-12").
std::string FormatTickValue(double value);

class ImageDecorator {
 public:
  // One ruler: units (source pixels) per tick, drawn pixels between ticks, and
  // the short and long tick lengths in drawn pixels.
  struct AxisScale {
    int units_per_tick = 0;
    float tick_spacing = 0;
    int short_tick_length = 0;
    int long_tick_length = 0;
  };
  enum class Ruler { kX, kY };

  // `debug_log` receives the text of a drawing error (the owner logs it at
  // debug level); empty: such errors are dropped silently.
  explicit ImageDecorator(std::function<void(const std::string &)> debug_log = {});

  // Colours `source` (CV_8UC1) into `result` (CV_8UC3, same size) by the
  // colour-map code (colormap.h) and draws the overlays the six switches
  // select. Positions are drawn-picture pixels; `draw_scale` is drawn pixels
  // per source pixel, `label_scale` ruler value units per source pixel. The
  // profile ranges (one value per shown source row / column, null when
  // absent) are first and past-the-end pointers. An OpenCV error is reported
  // as "ImageDecorator::Process thrown <text>" and leaves what was drawn;
  // other exceptions reach the caller. Caller's thread.
  void Process(const cv::Mat &source, cv::Mat &result, int colormap_code, bool draw_centroid,
               bool draw_target, bool draw_profiles, bool draw_rulers, bool draw_diameter, bool highlight,
               int centroid_x, int centroid_y, int target_x, int target_y, int centre_x, int centre_y,
               float draw_scale, float label_scale, const std::string &unit,
               const cv::RotatedRect &diameter_box, int diameter_type,
               const std::vector<cv::Point2d> &major_axis, const std::vector<cv::Point2d> &minor_axis,
               const double *vertical_begin = nullptr, const double *vertical_end = nullptr,
               const double *horizontal_begin = nullptr, const double *horizontal_end = nullptr);

  // Recomputes both rulers for a W x H picture at the stored draw scale.
  void UpdateAxisScale(int width, int height);
  // Draws the ticks of one ruler from the centre `centre` in one direction
  // (`sign` +1: right / down, -1: left / up) on `picture`.
  void DrawAxisTicks(cv::Mat &picture, Ruler ruler, int centre, int sign, float label_scale,
                     double font_scale);

  const AxisScale &XScale() const { return x_scale_; }
  const AxisScale &YScale() const { return y_scale_; }
  float DrawScale() const { return draw_scale_; }

  // Line thickness and font scale of a W x H picture.
  static int LineThickness(int width, int height);
  static double FontScale(int width);

  // Colours (B, G, R).
  static const cv::Scalar kTargetColour;
  static const cv::Scalar kCentroidColour;
  static const cv::Scalar kProfileColour;
  static const cv::Scalar kTextColour;

 private:
  void __Draw(const cv::Mat &source, cv::Mat &result, int colormap_code, bool draw_centroid, bool draw_target,
              bool draw_profiles, bool draw_rulers, bool draw_diameter, bool highlight, int centre_x,
              int centre_y, float label_scale, const std::string &unit, const cv::RotatedRect &diameter_box,
              int diameter_type, const std::vector<cv::Point2d> &major_axis,
              const std::vector<cv::Point2d> &minor_axis, const double *vertical_begin,
              const double *vertical_end, const double *horizontal_begin, const double *horizontal_end);
  void __DrawProfiles(cv::Mat &working, int thickness, const double *vertical_begin,
                      const double *vertical_end, const double *horizontal_begin,
                      const double *horizontal_end) const;
  void __DrawCentroidMarks(cv::Mat &working, int thickness, const std::vector<cv::Point2d> &major_axis,
                           const std::vector<cv::Point2d> &minor_axis) const;
  void __DrawRulers(cv::Mat &result, int centre_x, int centre_y, float label_scale, double font_scale);

  static constexpr int kLineType = 16;      // cv::LINE_AA
  static constexpr int kTextLineType = 16;  // cv::LINE_AA
  static constexpr int kTextThickness = 1;
  static constexpr int kDash = 5;

  std::function<void(const std::string &)> debug_log_;
  cv::Point centroid_{-1, -1};
  cv::Point target_{-1, -1};
  float draw_scale_ = 0;
  int scaled_width_ = -1;
  int scaled_height_ = -1;
  int label_period_ = 5;
  AxisScale x_scale_;
  AxisScale y_scale_;
};

}  // namespace zandel_sdk

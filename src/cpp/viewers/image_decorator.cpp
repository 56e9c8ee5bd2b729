/*
 * Colours a source picture through a table and draws measurement overlays on it. Process stores
 * positions and scale in the object, refreshes the ruler sizes when the scale or the picture size
 * changed, and hands over to __Draw. Profiles, centroid marks and target lines go to a working
 * picture, which is blended into the result when the scale is above 1; the rulers follow after the
 * blend at full strength. The drawing helpers read the stored fields, so calls of Process on one
 * object must not overlap.
 */
#include "image_decorator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "colormap.h"

namespace zandel_sdk {

const cv::Scalar ImageDecorator::kTargetColour(236, 240, 241);
const cv::Scalar ImageDecorator::kCentroidColour(51, 46, 220);
const cv::Scalar ImageDecorator::kProfileColour(4, 180, 230);
const cv::Scalar ImageDecorator::kTextColour(236, 240, 241);

namespace {

constexpr int kFont = cv::FONT_HERSHEY_PLAIN;

bool __Finite(const cv::Point2d &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The last pixel centre is included: with width 640, x may be 639 but not 639.5. NaN fails the
// comparisons and counts as outside.
bool __Inside(const cv::Point2d &p, int width, int height) {
  return p.x >= 0 && p.x <= width - 1 && p.y >= 0 && p.y <= height - 1;
}

// Keeps an axis at 30 tick steps or fewer up to 1800 source pixels: 600 gives 20 units and 30
// steps, 640 gives 40 units and 16 steps. Beyond 1800 the number of steps grows, as 60 is the
// largest unit.
int __UnitsPerTick(double source_pixels) {
  if (source_pixels <= 30) return 1;
  if (source_pixels <= 60) return 2;
  if (source_pixels <= 120) return 4;
  if (source_pixels <= 300) return 10;
  if (source_pixels <= 600) return 20;
  if (source_pixels <= 1200) return 40;
  return 60;
}

// Draws a chain of line segments, joining consecutive segments that continue
// one straight vertical or horizontal line into one line: a profile's flat
// stretches are long runs of one-pixel steps, each a thick anti-aliased line
// of its own otherwise.
class SegmentChain {
 public:
  SegmentChain(cv::Mat &picture, const cv::Scalar &colour, int thickness, int line_type)
      : picture_(picture), colour_(colour), thickness_(thickness), line_type_(line_type) {}
  // The last run is still open when the caller stops adding, so it is drawn here. The picture is
  // held by reference and has to outlive the chain.
  ~SegmentChain() { Flush(); }
  void Add(const cv::Point &a, const cv::Point &b) {
    const bool vertical = a.x == b.x;
    const bool horizontal = a.y == b.y;
    // (5,0)-(5,1) and (5,1)-(5,2) become one line ending at (5,2). A following (5,2)-(6,3) is
    // neither vertical nor horizontal, so it draws that line and opens its own run; with both
    // flags false, a diagonal run never grows.
    if (open_ && a == end_ && ((vertical && run_vertical_) || (horizontal && run_horizontal_))) {
      end_ = b;
      return;
    }
    Flush();
    start_ = a;
    end_ = b;
    run_vertical_ = vertical && start_.x == end_.x;
    run_horizontal_ = horizontal && start_.y == end_.y;
    open_ = true;
  }
  void Flush() {
    if (open_) cv::line(picture_, start_, end_, colour_, thickness_, line_type_);
    open_ = false;
  }

 private:
  cv::Mat &picture_;
  const cv::Scalar colour_;
  const int thickness_;
  const int line_type_;
  bool open_ = false;
  bool run_vertical_ = false;
  bool run_horizontal_ = false;
  cv::Point start_;
  cv::Point end_;
};

// Halves round away from zero. The input must be finite, as lround gives an unspecified value
// otherwise; points accepted by ClipLineToImage are.
cv::Point __Rounded(const cv::Point2d &p) {
  return cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

}  // namespace

// Treats a and b as two points on an endless line and returns where that line meets the picture's
// edges, so a short axis still reaches across the picture. On false the outputs keep their old
// values. Two equal points count as a vertical line; __DrawCentroidMarks handles that case before
// calling.
bool ClipLineToImage(const cv::Point2d &a, const cv::Point2d &b, int width, int height, cv::Point2d *left,
                     cv::Point2d *right) {
  if (!__Finite(a) || !__Finite(b) || width <= 0 || height <= 0) return false;
  if (a.x == b.x) {
    if (a.x < 0 || a.x > width - 1) return false;
    *left = cv::Point2d(a.x, 0);
    *right = cv::Point2d(a.x, height - 1);
    return true;
  }
  const cv::Point2d &l = a.x < b.x ? a : b;
  const cv::Point2d &r = a.x < b.x ? b : a;
  // The line is row = k * x + b0. With (10, 20) and (30, 60) in a 100x80 picture, k is 2 and b0 is
  // 0, so it starts at (0, 0). At the right edge it would be at row 198, so it leaves through the
  // bottom row 79 at x 39.5.
  const double k = (r.y - l.y) / (r.x - l.x);
  const double b0 = l.y - k * l.x;
  cv::Point2d start;
  cv::Point2d end;
  if (b0 >= 0 && b0 < height) {
    start = cv::Point2d(0, b0);
  } else {
    // The line enters through the top (rising rows) or the bottom edge; a
    // horizontal line outside the rows never enters.
    if (k == 0) return false;
    const double y = k >= 0 ? 0.0 : height - 1.0;
    start = cv::Point2d((y - b0) / k, y);
  }
  const double y_right = k * (width - 1) + b0;
  if (y_right >= 0 && y_right < height) {
    end = cv::Point2d(width - 1, y_right);
  } else {
    // k cannot be 0 here: a horizontal line has the same row at both edges, so it either passed
    // the test above or returned earlier.
    const double y = k >= 0 ? height - 1.0 : 0.0;
    end = cv::Point2d((y - b0) / k, y);
  }
  // Rejects lines that miss the picture: slope 2 with b0 -500 reaches row 0 only at x 250. A
  // nearly vertical line whose slope overflows yields a non-finite point and is dropped too.
  if (!__Finite(start) || !__Finite(end) || !__Inside(start, width, height) ||
      !__Inside(end, width, height)) {
    return false;
  }
  *left = start;
  *right = end;
  return true;
}

void DrawDashedLine(cv::Mat &picture, const cv::Point &a, const cv::Point &b, int dash,
                    const cv::Scalar &colour, int thickness, int line_type) {
  // Also keeps the modulo and the division below from using a zero divisor.
  if (dash <= 0) return;
  cv::LineIterator it(picture, a, b, 8);
  // A line wholly outside the picture has no pixels (and no position to ask for).
  if (it.count <= 0) return;
  cv::Point previous = it.pos();
  for (int i = 0; i < it.count; ++i, ++it) {
    if (i % dash != 0) continue;
    const cv::Point here = it.pos();
    // Odd multiples of dash close a drawn stretch, even ones close a gap. With dash 10 and 35
    // pixels, the stops are 0, 10, 20 and 30, and lines go from 0 to 10 and from 20 to 30. Pixels
    // after the last stop stay empty.
    if (i > 0 && (i / dash) % 2 == 1) cv::line(picture, previous, here, colour, thickness, line_type);
    previous = here;
  }
}

// One decimal, with a trailing ".0" dropped: 2.5 gives "2.5" and 200 gives "200". A small negative
// such as -0.04 prints as "-0.0", is cut to "-0" and ends as "0".
std::string FormatTickValue(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s(text);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

ImageDecorator::ImageDecorator(std::function<void(const std::string &)> debug_log)
    : debug_log_(std::move(debug_log)) {}

int ImageDecorator::LineThickness(int width, int height) {
  // One pixel per 270 pixels of the shorter side: 1920x1080 gives 4, and a side of 200 gives 0,
  // raised to 1.
  return std::max(1, std::min(width, height) / 270);
}

double ImageDecorator::FontScale(int width) {
  if (width <= 400) return 0.5;
  if (width <= 800) return 0.75;
  if (width <= 1200) return 1.0;
  if (width <= 1600) return 1.25;
  if (width <= 2000) return 1.5;
  return 1.75;
}

// Reads draw_scale_, so that must be set first. A 1280x1024 picture at scale 2 shows 640 source
// pixels across: 40 units per tick, drawn 80 pixels apart. Ticks of the x ruler stand upright, so
// their length comes from the height: 1024 / 17 gives 60 for long and 30 for short ones.
void ImageDecorator::UpdateAxisScale(int width, int height) {
  label_period_ = 5;
  const double s = draw_scale_;
  x_scale_.units_per_tick = __UnitsPerTick(width / s);
  x_scale_.tick_spacing = static_cast<float>(x_scale_.units_per_tick * s);
  x_scale_.long_tick_length = height / 17;
  x_scale_.short_tick_length = (height / 17) / 2;
  y_scale_.units_per_tick = __UnitsPerTick(height / s);
  y_scale_.tick_spacing = static_cast<float>(y_scale_.units_per_tick * s);
  y_scale_.long_tick_length = width / 17;
  y_scale_.short_tick_length = (width / 17) / 2;
  scaled_width_ = width;
  scaled_height_ = height;
}

void ImageDecorator::DrawAxisTicks(cv::Mat &picture, Ruler ruler, int centre, int sign, float label_scale,
                                   double font_scale) {
  const AxisScale &scale = ruler == Ruler::kX ? x_scale_ : y_scale_;
  // A spacing of 1 or less would crowd the axis, and with 0 the loop below would never leave the
  // picture. The tick length is 0 when the picture's other side is under 17 pixels.
  if (scale.tick_spacing <= 1 || scale.long_tick_length == 0) return;
  const int width = picture.cols;
  const int height = picture.rows;
  const int limit = ruler == Ruler::kX ? width : height;
  for (int n = 1;; ++n) {
    // Each position is computed from the centre, so rounding errors do not add up. With centre
    // 640, spacing 80 and sign -1 the ticks fall at 560, 480 and so on down to 0, and n = 9 ends
    // the loop.
    const int p = static_cast<int>(std::roundf(centre + sign * n * scale.tick_spacing));
    if (p >= limit || p < 0) break;
    const bool labelled = n % label_period_ == 0;
    const int length = labelled ? scale.long_tick_length : scale.short_tick_length;
    if (ruler == Ruler::kX) {
      cv::line(picture, cv::Point(p, height), cv::Point(p, height - length), kTextColour, kTextThickness,
               kLineType);
    } else {
      cv::line(picture, cv::Point(width, p), cv::Point(width - length, p), kTextColour, kTextThickness,
               kLineType);
    }
    if (!labelled) continue;
    // x grows to the right, y upwards: the values left of and below the centre are negative.
    const double direction = ruler == Ruler::kX ? sign : -sign;
    // The fifth tick left of the centre with 40 units per tick and a label scale of 1 reads -200.
    const std::string text =
        FormatTickValue(direction * n * scale.units_per_tick * static_cast<double>(label_scale));
    const cv::Point at = ruler == Ruler::kX ? cv::Point(p, height - scale.long_tick_length)
                                            : cv::Point(width - scale.long_tick_length - 10, p);
    cv::putText(picture, text, at, kFont, font_scale, kTextColour, kTextThickness, kTextLineType);
  }
}

void ImageDecorator::Process(const cv::Mat &source, cv::Mat &result, int colormap_code, bool draw_centroid,
                             bool draw_target, bool draw_profiles, bool draw_rulers, bool draw_diameter,
                             bool highlight, int centroid_x, int centroid_y, int target_x, int target_y,
                             int centre_x, int centre_y, float draw_scale, float label_scale,
                             const std::string &unit, const cv::RotatedRect &diameter_box, int diameter_type,
                             const std::vector<cv::Point2d> &major_axis,
                             const std::vector<cv::Point2d> &minor_axis, const double *vertical_begin,
                             const double *vertical_end, const double *horizontal_begin,
                             const double *horizontal_end) {
  // Stored anew on each call, because __Draw shifts both points in place when the picture is
  // magnified.
  centroid_ = cv::Point(centroid_x, centroid_y);
  target_ = cv::Point(target_x, target_y);
  // The rulers follow the scale and the picture's size (a viewer's cut-out
  // changes size at one scale when its window is resized).
  if (draw_scale != draw_scale_ || source.cols != scaled_width_ || source.rows != scaled_height_) {
    draw_scale_ = draw_scale;
    UpdateAxisScale(source.cols, source.rows);
  }
  // An OpenCV error ends the drawing and is only logged, so the result may be left partly drawn;
  // other exceptions reach the caller. The log function may be empty, and calling an empty
  // std::function would throw.
  try {
    __Draw(source, result, colormap_code, draw_centroid, draw_target, draw_profiles, draw_rulers,
           draw_diameter, highlight, centre_x, centre_y, label_scale, unit, diameter_box, diameter_type,
           major_axis, minor_axis, vertical_begin, vertical_end, horizontal_begin, horizontal_end);
  } catch (const cv::Exception &e) {
    if (debug_log_) debug_log_(std::string("ImageDecorator::Process thrown ") + e.what());
  }
}

void ImageDecorator::__Draw(const cv::Mat &source, cv::Mat &result, int colormap_code, bool draw_centroid,
                            bool draw_target, bool draw_profiles, bool draw_rulers, bool draw_diameter,
                            bool highlight, int centre_x, int centre_y, float label_scale,
                            const std::string &unit, const cv::RotatedRect &diameter_box, int diameter_type,
                            const std::vector<cv::Point2d> &major_axis,
                            const std::vector<cv::Point2d> &minor_axis, const double *vertical_begin,
                            const double *vertical_end, const double *horizontal_begin,
                            const double *horizontal_end) {
  // Colouring and the saturation marks in one pass: the marks are entries 0
  // and 255 of the table.
  ApplyColormapTable(source, ColormapTable(colormap_code, highlight), result);

  const float s = draw_scale_;
  const bool magnified = s > 1;
  // Copying a cv::Mat shares its pixels, so without magnification drawing on working is drawing on
  // result. The clone is what makes a blend possible.
  cv::Mat working = magnified ? result.clone() : result;
  if (magnified) {
    target_ = cv::Point(static_cast<int>(target_.x + s), static_cast<int>(target_.y + s));
    // A negative coordinate means that there is no centroid and has to stay negative: -1 shifted
    // by a scale of 2 would become 1 and pass the check further down.
    if (centroid_.x >= 0 && centroid_.y >= 0) {
      centroid_ = cv::Point(static_cast<int>(centroid_.x + s), static_cast<int>(centroid_.y + s));
    }
  }
  const int width = result.cols;
  const int height = result.rows;
  const int thickness = LineThickness(width, height);
  const double font_scale = FontScale(width);
  const int label_y = y_scale_.short_tick_length;

  if (centroid_.x >= 0 && centroid_.y >= 0) {
    // Profiles step through source rows by the scale: none without a positive one.
    if (draw_profiles && s > 0) {
      __DrawProfiles(working, thickness, vertical_begin, vertical_end, horizontal_begin, horizontal_end);
    }
    // __DrawCentroidMarks reads elements 0 and 1 of both vectors, so other sizes are kept out
    // here.
    if (draw_centroid && major_axis.size() == 2 && minor_axis.size() == 2) {
      __DrawCentroidMarks(working, thickness, major_axis, minor_axis);
    }
    if (draw_diameter && diameter_box.size.width > 0 && diameter_box.size.height > 0) {
      cv::ellipse(result, diameter_box, kCentroidColour, thickness, kLineType);
      const char *label = diameter_type == 1 ? "d:FWHM" : diameter_type == 2 ? "d:1/e^2" : "d:d4sig";
      // With rulers on, the unit text takes the row at label_y, so this label moves to twice that:
      // in a picture 1360 wide, from 40 to 80.
      cv::putText(result, label, cv::Point(10, draw_rulers ? 2 * label_y : label_y), kFont, font_scale,
                  kTextColour, kTextThickness, kTextLineType);
    }
  }

  if (draw_target) {
    const cv::Scalar complement(255 - kTargetColour[0], 255 - kTargetColour[1], 255 - kTargetColour[2]);
    const cv::Point h0(0, target_.y), h1(width, target_.y), v0(target_.x, 0), v1(target_.x, height);
    // A dark line one pixel thicker lies under the light one, which keeps the cross visible on
    // bright and dark areas. Both dark lines come first; otherwise the second would cut through
    // the light line at the crossing.
    cv::line(working, h0, h1, complement, thickness + 1, kLineType);
    cv::line(working, v0, v1, complement, thickness + 1, kLineType);
    cv::line(working, h0, h1, kTargetColour, thickness, kLineType);
    cv::line(working, v0, v1, kTargetColour, thickness, kLineType);
    cv::putText(result, "TARGET", cv::Point(0, target_.y), kFont, 1.0, kTargetColour, thickness,
                kTextLineType);
  }

  // Pixels equal in both pictures keep their value. A line of 200 drawn in working over a
  // background of 100 becomes 0.4 * 100 + 0.6 * 200 = 160, so the picture shows through.
  if (magnified) cv::addWeighted(result, 0.4, working, 0.6, 0, result);

  if (draw_rulers) {
    __DrawRulers(result, centre_x, centre_y, label_scale, font_scale);
    cv::putText(result, "unit:" + unit, cv::Point(10, label_y), kFont, font_scale, kTextColour,
                kTextThickness, kTextLineType);
  }
}

void ImageDecorator::__DrawProfiles(cv::Mat &working, int thickness, const double *vertical_begin,
                                    const double *vertical_end, const double *horizontal_begin,
                                    const double *horizontal_end) const {
  const int width = working.cols;
  const int height = working.rows;
  const float s = draw_scale_;
  // Vertical profile along the right edge, one value per source row.
  if (vertical_begin && vertical_end > vertical_begin) {
    const std::ptrdiff_t count = vertical_end - vertical_begin;
    const auto x_of = [&](std::ptrdiff_t k) {
      // A value of 1 reaches a third of the width in from the right edge: with width 900, 1 gives
      // x 600 and 0.5 gives 750.
      return static_cast<int>(width - width / 3 * vertical_begin[k]);
    };
    SegmentChain chain(working, kProfileColour, thickness, kLineType);
    std::ptrdiff_t previous = 0;
    for (int i = 1; i < height; ++i) {
      // Maps a picture row to its source row. At scale 4, rows 2 to 5 all give 1, so they share
      // one x and the chain joins them. The loop ends early when the profile has fewer values than
      // the picture needs.
      const auto k = static_cast<std::ptrdiff_t>(std::roundf(i / s));
      if (k >= count) break;
      chain.Add(cv::Point(x_of(previous), i - 1), cv::Point(x_of(k), i));
      previous = k;
    }
  }
  // Horizontal profile along the bottom edge, one value per source column.
  if (horizontal_begin && horizontal_end > horizontal_begin) {
    const std::ptrdiff_t count = horizontal_end - horizontal_begin;
    const auto y_of = [&](std::ptrdiff_t k) {
      // Rows grow downwards, so subtracting from the height makes larger values rise from the
      // bottom edge.
      return static_cast<int>(height - height / 3 * horizontal_begin[k]);
    };
    SegmentChain chain(working, kProfileColour, thickness, kLineType);
    std::ptrdiff_t previous = 0;
    for (int j = 1; j < width; ++j) {
      const auto k = static_cast<std::ptrdiff_t>(std::roundf(j / s));
      if (k >= count) break;
      chain.Add(cv::Point(j - 1, y_of(previous)), cv::Point(j, y_of(k)));
      previous = k;
    }
  }
}

void ImageDecorator::__DrawCentroidMarks(cv::Mat &working, int thickness,
                                         const std::vector<cv::Point2d> &major_axis,
                                         const std::vector<cv::Point2d> &minor_axis) const {
  const int width = working.cols;
  const int height = working.rows;
  // Equal end points give no direction, so one such axis is enough to replace both by the
  // cross-hair.
  if (major_axis[0] == major_axis[1] || minor_axis[0] == minor_axis[1]) {
    // No measured axes: a dashed cross-hair through the centroid.
    DrawDashedLine(working, cv::Point(0, centroid_.y), cv::Point(width, centroid_.y), kDash, kCentroidColour,
                   thickness, kLineType);
    DrawDashedLine(working, cv::Point(centroid_.x, 0), cv::Point(centroid_.x, height), kDash, kCentroidColour,
                   thickness, kLineType);
    return;
  }
  cv::Point2d left;
  cv::Point2d right;
  // The major axis is solid and the minor one dashed. Each is clipped on its own, so one that
  // misses the picture does not suppress the other.
  if (ClipLineToImage(major_axis[0], major_axis[1], width, height, &left, &right)) {
    cv::line(working, __Rounded(left), __Rounded(right), kCentroidColour, thickness, kLineType);
  }
  if (ClipLineToImage(minor_axis[0], minor_axis[1], width, height, &left, &right)) {
    DrawDashedLine(working, __Rounded(left), __Rounded(right), kDash, kCentroidColour, thickness, kLineType);
  }
}

void ImageDecorator::__DrawRulers(cv::Mat &result, int centre_x, int centre_y, float label_scale,
                                  double font_scale) {
  const int width = result.cols;
  const int height = result.rows;
  // A centre outside the picture drops this ruler with all its ticks; the other ruler is still
  // checked separately.
  if (centre_x >= 0 && centre_x < width) {
    // The centre marks are twice as long as a labelled tick and start at both opposite edges.
    // DrawAxisTicks begins at n = 1, so it leaves the centre itself to them.
    const int mark = 2 * x_scale_.long_tick_length;
    cv::line(result, cv::Point(centre_x, 0), cv::Point(centre_x, mark), kTextColour, kTextThickness,
             kLineType);
    cv::line(result, cv::Point(centre_x, height), cv::Point(centre_x, height - mark), kTextColour,
             kTextThickness, kLineType);
    DrawAxisTicks(result, Ruler::kX, centre_x, -1, label_scale, font_scale);
    DrawAxisTicks(result, Ruler::kX, centre_x, +1, label_scale, font_scale);
  }
  if (centre_y >= 0 && centre_y < height) {
    const int mark = 2 * y_scale_.long_tick_length;
    cv::line(result, cv::Point(0, centre_y), cv::Point(mark, centre_y), kTextColour, kTextThickness,
             kLineType);
    cv::line(result, cv::Point(width, centre_y), cv::Point(width - mark, centre_y), kTextColour,
             kTextThickness, kLineType);
    // Sign -1 walks up from the centre and gives positive labels, +1 walks down and gives negative
    // ones.
    DrawAxisTicks(result, Ruler::kY, centre_y, -1, label_scale, font_scale);
    DrawAxisTicks(result, Ruler::kY, centre_y, +1, label_scale, font_scale);
  }
}

}  // namespace zandel_sdk

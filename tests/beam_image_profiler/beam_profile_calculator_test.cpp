// The profile calculation's own rules, its helpers, and the cases a careless
// form gets wrong (exact-distance moments, a window of at least one column or
// row, finite values where the formulas divide by zero).
#include "beam_profile_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "beam_frame_processor.h"
#include "impl/image_sums.h"
#include "impl/rotated_window.h"
#include "synthetic_beam.h"

using namespace zandel_sdk;

namespace {
MetaImage WithImage(const cv::Mat &img, double clip = 0.135) {
  MetaImage m;
  m.image = img;
  m.data[INDEX_CLIP_LEVEL] = clip;
  return m;
}

void ExpectAllFinite(const MetaImage &m) {
  for (int i = 0; i < kDataCount; ++i) EXPECT_TRUE(std::isfinite(m.data[i])) << kDataColumnNames[i];
}
}  // namespace

TEST(ImageSums, MomentSumsEqualDirectSums) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(4099, 70, 2000.3, 30.2, 900, 20, 0.3);
  for (const cv::Mat &img : {beam_test::Render(b), cv::Mat(cv::Mat(70, 4099, CV_8UC1, cv::Scalar(255))),
                             cv::Mat(beam_test::Render(b)(cv::Rect(3, 5, 1000, 40)))}) {
    MomentSums direct;
    for (int r = 0; r < img.rows; ++r)
      for (int c = 0; c < img.cols; ++c) {
        const int64_t v = img.at<uint8_t>(r, c);
        direct.s += v;
        direct.sx += c * v;
        direct.sy += r * v;
        direct.sxx += int64_t{c} * c * v;
        direct.syy += int64_t{r} * r * v;
        direct.sxy += int64_t{c} * r * v;
      }
    const MomentSums fast = ComputeMomentSums(img);
    EXPECT_EQ(fast.s, direct.s);
    EXPECT_EQ(fast.sx, direct.sx);
    EXPECT_EQ(fast.sy, direct.sy);
    EXPECT_EQ(fast.sxx, direct.sxx);
    EXPECT_EQ(fast.syy, direct.syy);
    EXPECT_EQ(fast.sxy, direct.sxy);
    const Histogram256 h = ComputeHistogram(img);
    cv::Mat ref;
    const int channels[] = {0};
    const int size[] = {256};
    float range[] = {0, 256};
    const float *ranges[] = {range};
    cv::calcHist(&img, 1, channels, cv::Mat(), ref, 1, size, ranges);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(h[v], static_cast<int64_t>(ref.at<float>(v))) << v;
  }
}

// Sums over one span per row, through the plain pass and through the list of
// lit pixels, equal the direct sums over the same pixels; a frame with too
// much light for a list gets none and the plain pass serves it.
TEST(ImageSums, SpanSumsEqualDirectSums) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(700, 90, 300.3, 40.2, 150, 12, 0.2, 250, 0, 0);
  cv::Mat sparse = beam_test::Render(b);
  cv::Mat speckle = cv::Mat::zeros(sparse.size(), CV_8UC1);
  cv::randu(speckle, 0, 255);
  sparse.setTo(0, sparse < 20);
  speckle.setTo(0, speckle < 250);  // about 2 % of the pixels lit
  sparse += speckle;
  const cv::Mat dense =
      beam_test::Render(beam_test::MakeBeam(700, 90, 300.3, 40.2, 150, 12, 0.2, 200, 30, 0));
  for (const cv::Mat &img : {sparse, dense}) {
    const LitPixels lit(img);
    EXPECT_EQ(lit.Available(), &img == &sparse);
    if (lit.Available()) {
      EXPECT_EQ(lit.Histogram(), ComputeHistogram(img));
    }
    const int first_row = -5;  // rows and spans reach past the image on every side
    std::vector<RowSpan> spans;
    for (int r = first_row; r < img.rows + 7; ++r)
      spans.push_back({(r * 37) % 400 - 50, (r * 37) % 400 - 50 + 60 + (r * 53) % 500});
    spans[20] = {300, 300};  // an empty span
    MomentSums direct;
    for (int r = 0; r < img.rows; ++r)
      for (int c = std::max(0, spans[r - first_row].begin); c < std::min(img.cols, spans[r - first_row].end);
           ++c) {
        const int64_t v = img.at<uint8_t>(r, c);
        direct.s += v;
        direct.sx += c * v;
        direct.sy += r * v;
        direct.sxx += int64_t{c} * c * v;
        direct.syy += int64_t{r} * r * v;
        direct.sxy += int64_t{c} * r * v;
      }
    ASSERT_GT(direct.s, 0);
    for (const LitPixels *with : {static_cast<const LitPixels *>(nullptr), &lit}) {
      const MomentSums fast = ComputeSpanMomentSums(img, first_row, spans, with);
      EXPECT_EQ(fast.s, direct.s);
      EXPECT_EQ(fast.sx, direct.sx);
      EXPECT_EQ(fast.sy, direct.sy);
      EXPECT_EQ(fast.sxx, direct.sxx);
      EXPECT_EQ(fast.syy, direct.syy);
      EXPECT_EQ(fast.sxy, direct.sxy);
    }
  }
}

// The moments use the exact distance of each pixel from the centroid. With
// the integer part of the distance a 16 px beam measured about 10 % low.
TEST(BeamProfileCalculator, SecondMomentsUseExactDistances) {
  for (double sigma : {4.0, 10.0}) {
    const beam_test::GaussianBeam b = beam_test::MakeBeam(200, 200, 100.37, 99.81, sigma * 1.5, sigma, 0.4);
    const cv::Mat img = beam_test::Render(b);
    double s = 0, mx = 0, my = 0;
    for (int r = 0; r < img.rows; ++r)
      for (int c = 0; c < img.cols; ++c) {
        const double v = img.at<uint8_t>(r, c);
        s += v;
        mx += c * v;
        my += r * v;
      }
    mx /= s;
    my /= s;
    double sx2 = 0, sy2 = 0, sxy = 0;
    for (int r = 0; r < img.rows; ++r)
      for (int c = 0; c < img.cols; ++c) {
        const double v = img.at<uint8_t>(r, c);
        sx2 += (c - mx) * (c - mx) * v;
        sy2 += (r - my) * (r - my) * v;
        sxy += (c - mx) * (r - my) * v;
      }
    const CentralMoments m = BeamProfileCalculator::Moments(ComputeMomentSums(img));
    EXPECT_NEAR(m.x, mx, 1e-9);
    EXPECT_NEAR(m.y, my, 1e-9);
    EXPECT_NEAR(m.sx2, sx2 / s, 1e-9 * sx2 / s);
    EXPECT_NEAR(m.sy2, sy2 / s, 1e-9 * sy2 / s);
    EXPECT_NEAR(m.sxy, sxy / s, 1e-9 * std::fabs(sxy / s));
  }
}

TEST(BeamProfileCalculator, SingleLitPixel) {
  cv::Mat img = cv::Mat::zeros(50, 60, CV_8UC1);
  img.at<uint8_t>(20, 33) = 200;
  MetaImage m = WithImage(img);
  m.data[INDEX_TARGET_POSITION_X] = 30;
  m.data[INDEX_TARGET_POSITION_Y] = 25;
  BeamProfileCalculator calc;
  ASSERT_TRUE(calc.Profile(m, false));
  EXPECT_EQ(m.data[INDEX_CENTROID_X], 33);
  EXPECT_EQ(m.data[INDEX_CENTROID_Y], 20);
  EXPECT_EQ(m.data[INDEX_ERROR_X], -3);
  EXPECT_EQ(m.data[INDEX_ERROR_Y], 5);
  EXPECT_EQ(m.data[INDEX_D4SIG_MAJOR], 0);
  EXPECT_EQ(m.data[INDEX_D4SIG_MINOR], 0);
  EXPECT_EQ(m.data[INDEX_ELLIPSE], 0);
  // A beam of no width is taken as round (never 0/0).
  EXPECT_EQ(m.data[INDEX_ELLIPTICITY], 1);
  EXPECT_EQ(m.data[INDEX_ECCENTRICITY], 0);
  EXPECT_NEAR(m.data[INDEX_PEAK], 200 / 255.0, 1e-12);
  ExpectAllFinite(m);
}

TEST(BeamProfileCalculator, SymmetricCircularSpotIsNotRotated) {
  cv::Mat img = cv::Mat::zeros(101, 101, CV_8UC1);
  cv::circle(img, {50, 50}, 12, cv::Scalar(180), cv::FILLED);
  MetaImage m = WithImage(img);
  BeamProfileCalculator calc;
  ASSERT_TRUE(calc.Profile(m, false));
  const CentralMoments mom = BeamProfileCalculator::Moments(ComputeMomentSums(img));
  EXPECT_TRUE(mom.sx2_equals_sy2);
  EXPECT_EQ(mom.sxy, 0);
  EXPECT_EQ(m.data[INDEX_ELLIPSE], 0);
  EXPECT_EQ(m.data[INDEX_CENTROID_X], 50);
  EXPECT_EQ(m.data[INDEX_CENTROID_Y], 50);
  EXPECT_EQ(m.data[INDEX_D4SIG_MAJOR], m.data[INDEX_D4SIG_MINOR]);
  // Axis points: horizontal major pair, vertical minor pair, exactly.
  EXPECT_NEAR(m.majorAxis[0].y, 50, 1e-9);
  EXPECT_NEAR(m.majorAxis[1].y, 50, 1e-9);
}

TEST(BeamProfileCalculator, BeamWiderThanTheImageIsNotFound) {
  // A nearly flat frame: d = 2 sqrt(2) sqrt(sx2 + sy2) exceeds the frame.
  cv::Mat img(40, 40, CV_8UC1, cv::Scalar(100));
  img.at<uint8_t>(0, 0) = 255;
  img.at<uint8_t>(39, 39) = 255;
  img.at<uint8_t>(0, 39) = 255;
  img.at<uint8_t>(39, 0) = 255;
  const CentralMoments mom = BeamProfileCalculator::Moments(ComputeMomentSums(img));
  ASSERT_GT(BeamProfileCalculator::Widths(mom).diameter, 40);
  MetaImage m = WithImage(img);
  BeamProfileCalculator calc;
  EXPECT_FALSE(calc.Profile(m, false));
  // Only the peak is written when the calculation fails.
  EXPECT_NEAR(m.data[INDEX_PEAK], 1.0, 1e-12);
  EXPECT_EQ(m.data[INDEX_CENTROID_X], 0);
  EXPECT_EQ(m.data[INDEX_D4SIG_MAJOR], 0);
  EXPECT_TRUE(m.horizontalProfile.empty());
}

TEST(BeamProfileCalculator, PositionOnlyWritesPeakCentroidAndErrors) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(640, 480, 300.25, 200.75, 20, 10, 0.5);
  MetaImage m = WithImage(beam_test::Render(b));
  m.data[INDEX_TARGET_POSITION_X] = 310;
  m.data[INDEX_TARGET_POSITION_Y] = 190;
  BeamProfileCalculator calc;
  ASSERT_TRUE(calc.Profile(m, true));
  EXPECT_NEAR(m.data[INDEX_CENTROID_X], 300.25, 0.01);
  EXPECT_NEAR(m.data[INDEX_CENTROID_Y], 200.75, 0.01);
  EXPECT_DOUBLE_EQ(m.data[INDEX_ERROR_X], 310 - m.data[INDEX_CENTROID_X]);
  EXPECT_DOUBLE_EQ(m.data[INDEX_ERROR_Y], 190 - m.data[INDEX_CENTROID_Y]);
  for (int i = 0; i < kDataCount; ++i) {
    if (i == INDEX_CLIP_LEVEL || i == INDEX_TARGET_POSITION_X || i == INDEX_TARGET_POSITION_Y ||
        i == INDEX_CENTROID_X || i == INDEX_CENTROID_Y || i == INDEX_ERROR_X || i == INDEX_ERROR_Y ||
        i == INDEX_PEAK)
      continue;
    EXPECT_EQ(m.data[i], 0) << kDataColumnNames[i];
  }
  EXPECT_EQ(m.majorAxis[0], cv::Point2d(-1, -1));
  EXPECT_TRUE(m.horizontalProfile.empty());
}

// A beam that is a single row: dy is tiny but not 0, 3 dy rounds to 0 rows;
// the window still gets one row and the beam is found.
TEST(BeamProfileCalculator, NarrowBeamKeepsAWindowOfOneRow) {
  cv::Mat img = cv::Mat::zeros(60, 120, CV_8UC1);
  for (int c = 30; c < 90; ++c) img.at<uint8_t>(30, c) = 200;
  img.at<uint8_t>(31, 60) = 1;  // a hint of height, so dy > 0
  MetaImage m = WithImage(img);
  const CentralMoments mom = BeamProfileCalculator::Moments(ComputeMomentSums(img));
  const BeamWidths w = BeamProfileCalculator::Widths(mom);
  ASSERT_GT(w.dy, 0);
  ASSERT_LT(3 * w.dy, 0.5);
  BeamProfileCalculator calc;
  ASSERT_TRUE(calc.Profile(m, false));
  EXPECT_NEAR(m.data[INDEX_CENTROID_Y], 30, 0.01);
  EXPECT_NEAR(m.data[INDEX_D4SIG_MAJOR], 4 * std::sqrt((60.0 * 60 - 1) / 12), 0.5);
  ExpectAllFinite(m);
}

TEST(BeamProfileCalculator, WidthAtLevelIndexRule) {
  const std::vector<double> p = {0, 0.2, 0.6, 1.0, 0.7, 0.5, 0.1};
  // level 0.5: left = 1 (0.2), right = 5 (0.5 counts as at the level).
  EXPECT_EQ(BeamProfileCalculator::WidthAtLevel(p, 3, 0.5), 4);
  // No value at or below the level on one side: the array's end.
  const std::vector<double> q = {0.9, 1.0, 0.95, 0.4};
  EXPECT_EQ(BeamProfileCalculator::WidthAtLevel(q, 1, 0.5), 3);
  EXPECT_EQ(BeamProfileCalculator::WidthAtLevel(q, -1, 0.5), 0);
  EXPECT_EQ(BeamProfileCalculator::WidthAtLevel(q, 4, 0.5), 0);
}

// The resampled window (the axis profiles' source): each cell samples the
// frame bilinearly at the point the cut maps it to, 0 beyond the frame, also
// where the cut reaches past the frame's edge.
TEST(BeamProfileCalculator, RotatedWindowSamplesTheFrameBilinearly) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(300, 200, 40.3, 160.8, 20, 6, 0.7);
  const cv::Mat img = beam_test::Render(b);
  const cv::Point2d c(40.3, 160.8);
  const double angle = 33.7;
  const Window w = CutWindow(img, c, angle, true, 180, 90);
  EXPECT_EQ(w.ox, 50);  // 180 / 2 - 40.3, rounded
  EXPECT_EQ(w.oy, -116);
  // Window cell (r, k) turned back about c: the frame point it shows.
  const double t = angle * M_PI / 180, cs = std::cos(t), sn = std::sin(t);
  auto frame_value = [&](double x, double y) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy) {
      return xx >= 0 && yy >= 0 && xx < img.cols && yy < img.rows
                 ? static_cast<double>(img.at<uint8_t>(yy, xx))
                 : 0.0;
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
  };
  cv::Mat ref(90, 180, CV_8UC1);
  int beyond_rotated_frame = 0;  // lit cells a frame-sized turned image would have cut off
  for (int r = 0; r < 90; ++r)
    for (int k = 0; k < 180; ++k) {
      const double u = k - w.ox - c.x, v = r - w.oy - c.y;  // about c, turned
      const double x = c.x + cs * u - sn * v, y = c.y + sn * u + cs * v;
      ref.at<uint8_t>(r, k) = cv::saturate_cast<uint8_t>(frame_value(x, y));
      const int rc = k - w.ox, rr = r - w.oy;  // the cell in a frame-sized turned image
      const bool outside = rc < 0 || rr < 0 || rc >= img.cols || rr >= img.rows;
      if (outside && ref.at<uint8_t>(r, k) > 0) ++beyond_rotated_frame;
    }
  // OpenCV samples at 1/32 px with 15-bit weights, so a rare cell may differ
  // by one grey level.
  cv::Mat diff;
  cv::absdiff(w.image, ref, diff);
  double max_diff = 0;
  cv::minMaxLoc(diff, nullptr, &max_diff);
  EXPECT_LE(max_diff, 1);
  EXPECT_LT(cv::countNonZero(diff), ref.total() / 50);
  EXPECT_GT(cv::countNonZero(ref), 1000);
  EXPECT_GT(beyond_rotated_frame, 50);
  // One row or column alone (what the axis profiles take) is the same.
  const IntegrationWindow iw = IntegrationWindow::WholeFrame(img.cols, img.rows).Next(c, t, true, 180, 90);
  const cv::Mat whole = iw.Resample(img);
  EXPECT_EQ(cv::norm(whole, w.image, cv::NORM_INF), 0);
  for (int r : {0, 44, 89}) {
    const std::vector<uint8_t> row = iw.ResampleRow(img, r);
    ASSERT_EQ(row.size(), 180u);
    for (int k = 0; k < 180; ++k) EXPECT_LE(std::abs(row[k] - ref.at<uint8_t>(r, k)), 1) << r << " " << k;
  }
  for (int k : {0, 90, 179}) {
    const std::vector<uint8_t> col = iw.ResampleColumn(img, k);
    ASSERT_EQ(col.size(), 90u);
    for (int r = 0; r < 90; ++r) EXPECT_LE(std::abs(col[r] - ref.at<uint8_t>(r, k)), 1) << r << " " << k;
  }
}

TEST(BeamProfileCalculator, PowerFiguresFromHistogram) {
  // 10 pixels at 255, 30 at 100, 60 at 0; clip level 100/255 exactly.
  cv::Mat img = cv::Mat::zeros(10, 10, CV_8UC1);
  img.rowRange(0, 1).setTo(255);
  img.rowRange(1, 4).setTo(100);
  std::vector<double> d(kDataCount, 0.0);
  const double c = 100 / 255.0;
  BeamProfileCalculator::PowerDensityFigures(ComputeHistogram(img), c, d);
  EXPECT_NEAR(d[INDEX_POWER], 10 + 30 * 100 / 255.0, 1e-9);
  // Pixels exactly at the clip level count for area and mean ...
  EXPECT_EQ(d[INDEX_CLIP_LEVEL_IRRADIATION_AREA], 40);
  const double m = (10 + 30 * c) / 40;
  EXPECT_NEAR(d[INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY], m, 1e-12);
  EXPECT_NEAR(d[INDEX_FLATNESS], m, 1e-12);
  // ... but add nothing to the uniformity sum (strictly above).
  EXPECT_NEAR(d[INDEX_UNIFORMITY], std::sqrt(10 * (1 - m) * (1 - m) / 40) / m, 1e-12);
  // Mode above bin 34: 100 (30 pixels).
  EXPECT_NEAR(d[INDEX_MAX_POWER_DENSITY], 100 / 255.0, 1e-12);
  // Plateau: h = 15; below 100 the nearest bin <= 15 is 99, above it 101.
  EXPECT_NEAR(d[INDEX_PLATEAU_UNIFORMITY], 2 / 255.0, 1e-12);
  // Edge steepness: 40 pixels >= 0.1, 10 >= 0.9.
  EXPECT_NEAR(d[INDEX_EDGE_STEEPNESS], 30 / 40.0, 1e-12);
}

TEST(BeamProfileCalculator, DimImageHistogramCases) {
  // Brightest pixel 34: mode bin 0, maximum power density 0, plateau 1/255.
  cv::Mat img = cv::Mat::zeros(8, 8, CV_8UC1);
  img.at<uint8_t>(3, 3) = 34;
  img.at<uint8_t>(3, 4) = 20;
  std::vector<double> d(kDataCount, 0.0);
  BeamProfileCalculator::PowerDensityFigures(ComputeHistogram(img), 0.5, d);
  EXPECT_EQ(d[INDEX_MAX_POWER_DENSITY], 0);
  EXPECT_NEAR(d[INDEX_PLATEAU_UNIFORMITY], 1 / 255.0, 1e-12);
  // Clip level above the peak: no area; the figures that divide by the area
  // are 0, never NaN.
  EXPECT_EQ(d[INDEX_CLIP_LEVEL_IRRADIATION_AREA], 0);
  EXPECT_EQ(d[INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY], 0);
  EXPECT_EQ(d[INDEX_FLATNESS], 0);
  EXPECT_EQ(d[INDEX_UNIFORMITY], 0);
  // 34 >= 0.1 of full scale, none >= 0.9: steepness 1.
  EXPECT_EQ(d[INDEX_EDGE_STEEPNESS], 1);
  // No pixel reaches 0.1 (25.5): edge steepness 0, not 0/0.
  img.at<uint8_t>(3, 3) = 25;
  BeamProfileCalculator::PowerDensityFigures(ComputeHistogram(img), 0.05, d);
  EXPECT_EQ(d[INDEX_EDGE_STEEPNESS], 0);
  // Ties in the histogram go to the lowest bin.
  cv::Mat tie = cv::Mat::zeros(4, 4, CV_8UC1);
  tie.at<uint8_t>(0, 0) = 200;
  tie.at<uint8_t>(0, 1) = 90;
  BeamProfileCalculator::PowerDensityFigures(ComputeHistogram(tie), 0.1, d);
  EXPECT_NEAR(d[INDEX_MAX_POWER_DENSITY], 90 / 255.0, 1e-12);
}

// The loop ends at the first iteration whose widths both lie within 0.1 px
// of the iteration before, and reports that iteration. A calculator capped
// at k iterations reports iteration k, which gives the widths of each.
TEST(BeamProfileCalculator, SettledWidthsEndTheIteration) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(640, 480, 320, 240, 30, 10, 0.6);
  // With a faint wide halo each window trims a little more of it.
  beam_test::GaussianBeam halo = b;
  halo.sigma_major = halo.sigma_minor = 60;
  halo.peak = 2;
  for (const cv::Mat &img : {beam_test::Render(b), cv::Mat(beam_test::Render(b) + beam_test::Render(halo))}) {
    MetaImage full = WithImage(img);
    BeamProfileCalculator calc;
    ASSERT_TRUE(calc.Profile(full, false));
    std::vector<std::pair<double, double>> widths;  // major, minor of iteration k
    int settled = 0;
    for (int k = 1; k <= BeamProfileCalculator::kMaxIterations && settled == 0; ++k) {
      MetaImage m = WithImage(img);
      BeamProfileCalculator capped(k);
      ASSERT_TRUE(capped.Profile(m, false));
      ASSERT_EQ(capped.LastIterationCount(), k);
      widths.emplace_back(m.data[INDEX_D4SIG_MAJOR], m.data[INDEX_D4SIG_MINOR]);
      if (k >= 2 && std::fabs(widths[k - 1].first - widths[k - 2].first) < 0.1 &&
          std::fabs(widths[k - 1].second - widths[k - 2].second) < 0.1)
        settled = k;
    }
    ASSERT_GE(settled, 2);
    EXPECT_EQ(calc.LastIterationCount(), settled);
    EXPECT_EQ(full.data[INDEX_D4SIG_MAJOR], widths[settled - 1].first);
    EXPECT_EQ(full.data[INDEX_D4SIG_MINOR], widths[settled - 1].second);
  }
}

// An unsettled beam reports the last measured iteration: with the cap at 1
// that is the whole-frame measurement, with the cap at 2 the first window.
TEST(BeamProfileCalculator, IterationCapReportsTheLastMeasuredIteration) {
  const beam_test::GaussianBeam b = beam_test::MakeBeam(400, 300, 320, 240, 30, 10, 0.6);
  cv::Mat img = beam_test::Render(b);
  // A faint wide halo that each window trims a little further.
  beam_test::GaussianBeam halo = b;
  halo.sigma_major = halo.sigma_minor = 80;
  halo.peak = 3;
  img += beam_test::Render(halo);
  const BeamWidths frame_widths =
      BeamProfileCalculator::Widths(BeamProfileCalculator::Moments(ComputeMomentSums(img)));

  MetaImage one = WithImage(img);
  BeamProfileCalculator capped1(1);
  ASSERT_TRUE(capped1.Profile(one, false));
  EXPECT_EQ(capped1.LastIterationCount(), 1);
  EXPECT_DOUBLE_EQ(one.data[INDEX_D4SIG_MAJOR], std::max(frame_widths.dx, frame_widths.dy));

  MetaImage two = WithImage(img);
  BeamProfileCalculator capped2(2);
  ASSERT_TRUE(capped2.Profile(two, false));
  EXPECT_EQ(capped2.LastIterationCount(), 2);
  MetaImage full = WithImage(img);
  BeamProfileCalculator calc;
  ASSERT_TRUE(calc.Profile(full, false));
  EXPECT_GT(calc.LastIterationCount(), 4);  // the halo keeps the widths moving
  // The halo inflates the frame's widths; the first window trims it across
  // the beam.
  EXPECT_GT(one.data[INDEX_D4SIG_MINOR], two.data[INDEX_D4SIG_MINOR] + 1);
  EXPECT_NE(two.data[INDEX_D4SIG_MINOR], full.data[INDEX_D4SIG_MINOR]);
}

TEST(CentredFrame, ConvertsPositionsAngleAndTarget) {
  MetaImage m;
  m.image = cv::Mat::zeros(240, 320, CV_8UC1);
  m.data[INDEX_CENTROID_X] = 100;
  m.data[INDEX_CENTROID_Y] = 50;
  m.data[INDEX_ELLIPSE] = 0.25;
  m.data[INDEX_ERROR_X] = 7;
  m.majorAxis = {{90, 50}, {110, 50}};
  m.minorAxis = {{100, 45}, {100, 55}};
  ToCentredFrame(m, true, 4, -3);
  EXPECT_EQ(m.data[INDEX_CENTROID_X], -60);
  EXPECT_EQ(m.data[INDEX_CENTROID_Y], 70);
  EXPECT_EQ(m.data[INDEX_ELLIPSE], -0.25);
  EXPECT_EQ(m.data[INDEX_TARGET_POSITION_X], 4);
  EXPECT_EQ(m.data[INDEX_TARGET_POSITION_Y], -3);
  EXPECT_EQ(m.data[INDEX_ERROR_X], 7);
  EXPECT_EQ(m.majorAxis[0], cv::Point2d(-70, 70));
  EXPECT_EQ(m.minorAxis[1], cv::Point2d(-60, 65));
  // Position only leaves the axes unmeasured at (-1, -1); they are converted
  // too, so converting back gives (-1, -1), off the image.
  MetaImage position_only;
  position_only.image = cv::Mat::zeros(240, 320, CV_8UC1);
  ToCentredFrame(position_only, true, 0, 0);
  EXPECT_EQ(position_only.majorAxis[1], cv::Point2d(-161, 121));
  EXPECT_EQ(position_only.minorAxis[0], cv::Point2d(-161, 121));
  MetaImage none;
  none.image = cv::Mat::zeros(240, 320, CV_8UC1);
  ToCentredFrame(none, false, 1, 2);
  EXPECT_EQ(none.data[INDEX_TARGET_POSITION_X], 1);
  EXPECT_EQ(none.data[INDEX_CENTROID_X], 0);
  EXPECT_EQ(none.majorAxis[0], cv::Point2d(-1, -1));
}

// ImageDecorator's overlays, checked pixel by pixel on black pictures.
#include "image_decorator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "colormap.h"

namespace zandel_sdk {
namespace {

// Switches and positions of one Process call; everything off by default.
struct Call {
  int code = kColormapCodeGrey;
  bool centroid = false, target = false, profiles = false, rulers = false, diameter = false,
       highlight = false;
  cv::Point c{-1, -1}, t{0, 0}, centre{-1, -1};
  float s = 1.0f, label_scale = 1.0f;
  std::string unit = "pixel";
  cv::RotatedRect box;
  int diameter_type = 0;
  std::vector<cv::Point2d> major, minor;
  std::vector<double> vertical, horizontal;
};

cv::Mat Decorate(const Call &k, int width, int height, ImageDecorator *decorator = nullptr,
                 const cv::Mat *given_source = nullptr) {
  ImageDecorator own;
  ImageDecorator &d = decorator ? *decorator : own;
  const cv::Mat source = given_source ? *given_source : cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
  cv::Mat result;
  const auto begin = [](const std::vector<double> &v) { return v.empty() ? nullptr : v.data(); };
  const auto end = [](const std::vector<double> &v) { return v.empty() ? nullptr : v.data() + v.size(); };
  d.Process(source, result, k.code, k.centroid, k.target, k.profiles, k.rulers, k.diameter, k.highlight,
            k.c.x, k.c.y, k.t.x, k.t.y, k.centre.x, k.centre.y, k.s, k.label_scale, k.unit, k.box,
            k.diameter_type, k.major, k.minor, begin(k.vertical), end(k.vertical), begin(k.horizontal),
            end(k.horizontal));
  return result;
}

int Sum(const cv::Vec3b &p) { return p[0] + p[1] + p[2]; }
bool Lit(const cv::Mat &m, int x, int y) { return Sum(m.at<cv::Vec3b>(y, x)) > 0; }
// An anti-aliased line of thickness 1 covers its own row or column by about
// nine tenths: the pixel shows `colour` at 75 % to 100 % in every channel.
::testing::AssertionResult Shows(const cv::Vec3b &pixel, const cv::Scalar &colour, double strength = 1.0) {
  for (int ch = 0; ch < 3; ++ch) {
    const double want = colour[ch] * strength;
    if (pixel[ch] > want + 1 || pixel[ch] < 0.75 * want - 2) {
      return ::testing::AssertionFailure()
             << "pixel " << pixel << " does not show " << colour << " at " << strength;
    }
  }
  return ::testing::AssertionSuccess();
}
int LitCount(const cv::Mat &m, const cv::Rect &r) {
  cv::Mat grey;
  cv::cvtColor(m(r), grey, cv::COLOR_BGR2GRAY);
  return cv::countNonZero(grey);
}

TEST(ImageDecorator, ThicknessAndFontScaleFollowThePictureSize) {
  struct Case {
    int w, h, thickness;
    double font;
  };
  const Case cases[] = {{640, 480, 1, 0.75}, {2448, 2048, 7, 1.75}, {400, 100, 1, 0.5}, {1224, 1024, 3, 1.25},
                        {1200, 540, 2, 1.0}, {2000, 2000, 7, 1.5},  {100, 269, 1, 0.5}};
  for (const Case &c : cases) {
    EXPECT_EQ(ImageDecorator::LineThickness(c.w, c.h), c.thickness) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(ImageDecorator::FontScale(c.w), c.font) << c.w;
  }
}

TEST(ImageDecorator, RulersAtDrawScaleTwo) {
  // 600 drawn pixels at s = 2: 300 source pixels, 10 units a tick, a tick
  // every 20 drawn pixels, a numbered tick every 100.
  ImageDecorator decorator;
  Call k;
  k.rulers = true;
  k.s = 2.0f;
  k.centre = {300, 170};
  k.label_scale = 0.5f;
  const cv::Mat result = Decorate(k, 600, 340, &decorator);
  EXPECT_EQ(decorator.XScale().units_per_tick, 10);
  EXPECT_FLOAT_EQ(decorator.XScale().tick_spacing, 20.0f);
  EXPECT_EQ(decorator.XScale().long_tick_length, 340 / 17);
  EXPECT_EQ(decorator.XScale().short_tick_length, 340 / 17 / 2);
  EXPECT_EQ(decorator.YScale().units_per_tick, 10);  // 170 source rows
  EXPECT_EQ(decorator.YScale().long_tick_length, 600 / 17);
  const int bottom = 339;
  // Short ticks at 320 and 280 (10 long), long ticks at 400 and 200 (20 long).
  for (int x : {280, 320, 340, 400, 200, 500}) EXPECT_TRUE(Lit(result, x, bottom)) << x;
  for (int x : {290, 310, 330, 410}) EXPECT_FALSE(Lit(result, x, bottom - 2)) << x;
  EXPECT_TRUE(Lit(result, 320, bottom - 8));
  EXPECT_FALSE(Lit(result, 320, bottom - 14));
  EXPECT_TRUE(Lit(result, 400, bottom - 18));
  // Centre marks: 2 x 20 pixels from the top and the bottom edge.
  EXPECT_TRUE(Lit(result, 300, 5));
  EXPECT_TRUE(Lit(result, 300, 38));
  EXPECT_FALSE(Lit(result, 300, 45));
  // The labels 5 * 10 * 0.5 = 25 at 400 and -25 at 200, above the long ticks,
  // drawn exactly as the font draws them.
  cv::Mat expected(340, 600, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::putText(expected, "25", cv::Point(400, 340 - 20), cv::FONT_HERSHEY_PLAIN, 0.75,
              ImageDecorator::kTextColour, 1, cv::LINE_AA);
  cv::putText(expected, "-25", cv::Point(200, 340 - 20), cv::FONT_HERSHEY_PLAIN, 0.75,
              ImageDecorator::kTextColour, 1, cv::LINE_AA);
  const cv::Rect label_band(150, 300, 300, 21);
  EXPECT_GT(LitCount(expected, label_band), 20);
  cv::Mat text_mask;
  cv::cvtColor(expected(label_band), text_mask, cv::COLOR_BGR2GRAY);
  cv::Mat result_grey;
  cv::cvtColor(result(label_band), result_grey, cv::COLOR_BGR2GRAY);
  cv::Mat missing = (text_mask > 0) & (result_grey == 0);
  EXPECT_EQ(cv::countNonZero(missing), 0);
  // The unit label.
  EXPECT_GT(LitCount(result, cv::Rect(10, 0, 80, 12)), 10);
}

TEST(ImageDecorator, TickValues) {
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {{2.0, "2"},     {2.5, "2.5"}, {-12.0, "-12"}, {100, "100"},
                        {12.5, "12.5"}, {-2, "-2"},   {5, "5"},       {0.25, "0.2"}};
  for (const Case &c : cases) EXPECT_EQ(FormatTickValue(c.value), c.text) << c.value;
}

TEST(ImageDecorator, ClipLineToImage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    cv::Point2d a, b;
    bool drawn;
    cv::Point2d left, right;
  };
  // 100 x 50 picture.
  const Case cases[] = {
      {{10, 10}, {20, 10}, true, {0, 10}, {99, 10}},  // horizontal inside
      {{20, 10}, {10, 10}, true, {0, 10}, {99, 10}},  // right point first
      {{30, 5}, {30, 40}, true, {30, 0}, {30, 49}},   // vertical
      {{10, 10}, {20, 20}, true, {0, 0}, {49, 49}},   // falling rows to the bottom edge
      {{10, 40}, {20, 30}, true, {1, 49}, {50, 0}},   // rising, through both edges
      {{-10, 60}, {10, 40}, true, {1, 49}, {50, 0}},  // from outside the picture
      {{0, -5}, {10, -5}, false, {}, {}},             // horizontal above
      {{0, 55}, {10, 55}, false, {}, {}},             // horizontal below
      {{200, 0}, {200, 10}, false, {}, {}},           // vertical to the right
      {{0, 60}, {10, 70}, false, {}, {}},             // passes below a corner
      {{nan, 1}, {2, 3}, false, {}, {}},              // not a number
      {{0, 0}, {std::numeric_limits<double>::infinity(), 3}, false, {}, {}},
  };
  for (const Case &c : cases) {
    cv::Point2d left(-7, -7), right(-7, -7);
    const bool drawn = ClipLineToImage(c.a, c.b, 100, 50, &left, &right);
    EXPECT_EQ(drawn, c.drawn) << c.a << " " << c.b;
    if (!c.drawn) {
      EXPECT_EQ(left, cv::Point2d(-7, -7));
      continue;
    }
    EXPECT_NEAR(left.x, c.left.x, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(left.y, c.left.y, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(right.x, c.right.x, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(right.y, c.right.y, 1e-9) << c.a << " " << c.b;
  }
}

TEST(ImageDecorator, DashedLines) {
  struct Case {
    cv::Point a, b;
    int dash;
    std::vector<int> lit;  // indices along the line
  };
  const Case cases[] = {
      {{0, 1}, {29, 1}, 5, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25}},
      {{0, 1}, {8, 1}, 5, {0, 1, 2, 3, 4, 5}},               // partial second dash not drawn
      {{3, 1}, {0, 1}, 2, {3, 2, 1}},                        // from a, walking left
      {{0, 1}, {3, 1}, 5, {}},                               // shorter than a dash
      {{0, 1}, {60, 1}, 5, {0, 5, 10, 15, 20, 25, 30, 35}},  // clipped at the edge (width 40)
  };
  for (const Case &c : cases) {
    cv::Mat picture(3, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    DrawDashedLine(picture, c.a, c.b, c.dash, cv::Scalar(255, 255, 255), 1, cv::LINE_8);
    std::vector<int> lit;
    for (int x = 0; x < 40; ++x) {
      if (Lit(picture, x, 1)) lit.push_back(x);
    }
    std::vector<int> want = c.lit;
    if (c.b.x == 60) {  // every index of the dashes [0,5], [10,15], [20,25], [30,35]
      want.clear();
      for (int x = 0; x < 40; ++x) {
        if ((x / 5) % 2 == 0 || x % 10 == 5) want.push_back(x);
      }
      want.erase(std::remove_if(want.begin(), want.end(), [](int x) { return x > 35; }), want.end());
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lit, want) << c.a << " " << c.b << " dash " << c.dash;
  }
}

TEST(ImageDecorator, TargetCrossHairWithOutlineAndWord) {
  Call k;
  k.target = true;
  k.t = {100, 200};
  const cv::Mat result = Decorate(k, 640, 480);
  // Thickness 1 in the target colour over thickness 2 in its complement.
  EXPECT_TRUE(Shows(result.at<cv::Vec3b>(200, 400), ImageDecorator::kTargetColour));
  EXPECT_TRUE(Shows(result.at<cv::Vec3b>(400, 100), ImageDecorator::kTargetColour));
  EXPECT_EQ(Sum(result.at<cv::Vec3b>(150, 400)), 0);
  // On a white picture the dark outline (B 19, G 15, R 14) shows beside the line.
  const cv::Mat white(480, 640, CV_8UC1, cv::Scalar(255));
  const cv::Mat on_white = Decorate(k, 640, 480, nullptr, &white);
  int darkest = 3 * 255;
  for (int y = 197; y <= 203; ++y) darkest = std::min(darkest, Sum(on_white.at<cv::Vec3b>(y, 400)));
  EXPECT_LT(darkest, 3 * 255 / 2);
  EXPECT_TRUE(Shows(on_white.at<cv::Vec3b>(200, 400), ImageDecorator::kTargetColour, 1.0) ||
              Sum(on_white.at<cv::Vec3b>(200, 400)) > 600);
  EXPECT_EQ(on_white.at<cv::Vec3b>(150, 400), cv::Vec3b(255, 255, 255));
  // "TARGET" at (0, 200), font scale 1.0: 6 letters about 50 pixels wide above the line.
  EXPECT_GT(LitCount(result, cv::Rect(0, 188, 60, 10)), 40);
  EXPECT_EQ(LitCount(result, cv::Rect(70, 185, 20, 12)), 0);
}

TEST(ImageDecorator, MagnifiedPicturesBlendLinesAtSixtyAndTextsAtFortyPercent) {
  Call k;
  k.target = true;
  k.t = {100, 200};
  k.s = 2.0f;
  const cv::Mat result = Decorate(k, 640, 480);
  Call plain = k;
  plain.s = 1.0f;
  plain.t = {102, 202};
  const cv::Mat unblended = Decorate(plain, 640, 480);
  // The position moves by s: the lines lie on row 202 and column 102, at 60 %.
  for (cv::Point p : {cv::Point(400, 202), cv::Point(102, 400), cv::Point(400, 201), cv::Point(400, 203)}) {
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(result.at<cv::Vec3b>(p)[ch], 0.6 * unblended.at<cv::Vec3b>(p)[ch], 1.0) << p;
    }
  }
  EXPECT_GT(Sum(result.at<cv::Vec3b>(202, 400)), 300);
  EXPECT_EQ(Sum(result.at<cv::Vec3b>(198, 400)), 0);
  // The word is drawn on the result: 40 %.
  const cv::Rect word(0, 190, 60, 8);  // above the line's own rows
  cv::Mat blended_word = result(word).clone(), plain_word = unblended(word).clone();
  double blended_max = 0, plain_max = 0;
  cv::minMaxLoc(blended_word.reshape(1), nullptr, &blended_max);
  cv::minMaxLoc(plain_word.reshape(1), nullptr, &plain_max);
  EXPECT_NEAR(blended_max, 0.4 * plain_max, 1.5);
}

TEST(ImageDecorator, DiameterLabels) {
  struct Case {
    int type;
    const char *label;
    bool rulers;
  };
  const Case cases[] = {{0, "d:d4sig", false}, {1, "d:FWHM", false}, {2, "d:1/e^2", true},
                        {3, "d:d4sig", false}, {4, "d:d4sig", true}, {-3, "d:d4sig", false}};
  for (const Case &c : cases) {
    Call k;
    k.diameter = true;
    k.rulers = c.rulers;
    k.c = {500, 400};
    k.box = cv::RotatedRect(cv::Point2f(500, 400), cv::Size2f(60, 30), 20);
    k.diameter_type = c.type;
    const cv::Mat result = Decorate(k, 640, 480);
    // The label at (10, L) or (10, 2 L), L the y ruler's short tick (640 / 17 / 2 = 18).
    const int y = c.rulers ? 36 : 18;
    cv::Mat expected(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::putText(expected, c.label, cv::Point(10, y), cv::FONT_HERSHEY_PLAIN, 0.75,
                ImageDecorator::kTextColour, 1, cv::LINE_AA);
    const cv::Rect band(10, y - 12, 100, 15);
    EXPECT_EQ(cv::norm(result(band), expected(band), cv::NORM_INF), 0) << c.label << " type " << c.type;
    // The ellipse in the centroid colour, through (530, 400) turned by 20 degrees.
    EXPECT_GT(LitCount(result, cv::Rect(440, 360, 120, 80)), 100);
  }
}

TEST(ImageDecorator, CentroidOutsideTheDrawnAreaSuppressesItsMarksOnly) {
  Call with;
  with.centroid = with.profiles = with.diameter = with.target = with.rulers = true;
  with.c = {320, 240};
  with.t = {300, 100};
  with.centre = {320, 240};
  with.major = {{100, 240}, {500, 240}};
  with.minor = {{320, 100}, {320, 400}};
  with.box = cv::RotatedRect(cv::Point2f(320, 240), cv::Size2f(80, 40), 0);
  with.vertical.assign(480, 0.3);
  with.horizontal.assign(640, 0.6);
  const cv::Mat drawn = Decorate(with, 640, 480);
  // The vertical profile at x = 640 - 213 * 0.3, the horizontal at y = 480 - 160 * 0.6.
  const int profile_x = static_cast<int>(640 - 213 * 0.3);
  const int profile_y = static_cast<int>(480 - 160 * 0.6);
  EXPECT_TRUE(Shows(drawn.at<cv::Vec3b>(50, profile_x), ImageDecorator::kProfileColour));
  EXPECT_TRUE(Shows(drawn.at<cv::Vec3b>(profile_y, 50), ImageDecorator::kProfileColour));
  EXPECT_TRUE(Shows(drawn.at<cv::Vec3b>(240, 150), ImageDecorator::kCentroidColour));  // major axis, solid
  for (cv::Point centroid : {cv::Point(-1, 240), cv::Point(320, -5)}) {
    Call without = with;
    without.c = centroid;
    const cv::Mat result = Decorate(without, 640, 480);
    Call only = without;
    only.centroid = only.profiles = only.diameter = false;
    const cv::Mat reference = Decorate(only, 640, 480);
    EXPECT_EQ(cv::norm(result, reference, cv::NORM_INF), 0) << centroid;
    // Target, rulers and unit label stay.
    EXPECT_TRUE(Shows(result.at<cv::Vec3b>(100, 600), ImageDecorator::kTargetColour));
    EXPECT_GT(LitCount(result, cv::Rect(10, 5, 80, 14)), 10);
    EXPECT_EQ(Sum(result.at<cv::Vec3b>(50, profile_x)), 0);
  }
}

TEST(ImageDecorator, EqualAxisPointsDrawADashedCrossHair) {
  Call k;
  k.centroid = true;
  k.c = {300, 200};
  k.major = {{300, 200}, {300, 200}};
  k.minor = {{250, 200}, {350, 200}};
  const cv::Mat result = Decorate(k, 640, 480);
  // Dashes of 5 pixels from the left and the top edge: lit at 2, 12, 22, dark at 7, 17.
  for (int x : {2, 12, 22, 302}) EXPECT_TRUE(Lit(result, x, 200)) << x;
  for (int x : {7, 17, 27}) EXPECT_FALSE(Lit(result, x, 200)) << x;
  for (int y : {2, 12}) EXPECT_TRUE(Lit(result, 300, y)) << y;
  for (int y : {7, 17}) EXPECT_FALSE(Lit(result, 300, y)) << y;
  // Measured axes instead: a solid major axis, a dashed minor one.
  k.major = {{100, 150}, {500, 150}};
  k.minor = {{300, 100}, {300, 300}};
  const cv::Mat axes = Decorate(k, 640, 480);
  for (int x : {2, 7, 17, 600}) EXPECT_TRUE(Lit(axes, x, 150)) << x;
  EXPECT_TRUE(Lit(axes, 300, 2));
  EXPECT_FALSE(Lit(axes, 300, 7));
  EXPECT_FALSE(Lit(axes, 7, 200));
}

TEST(ImageDecorator, OpenCvErrorsAreReportedAndLeaveTheCall) {
  std::vector<std::string> reports;
  ImageDecorator decorator([&reports](const std::string &text) { reports.push_back(text); });
  const cv::Mat source(48, 64, CV_8UC1, cv::Scalar(7));
  cv::Mat result;
  decorator.Process(source, result, 99, false, false, false, false, false, false, -1, -1, 0, 0, 0, 0, 1.0f,
                    1.0f, "pixel", cv::RotatedRect(), 0, {}, {});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("ImageDecorator::Process thrown ", 0), 0u) << reports[0];
  const cv::Mat colour(48, 64, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_NO_THROW(decorator.Process(colour, result, -1, false, true, false, false, false, false, -1, -1, 5, 5,
                                    0, 0, 1.0f, 1.0f, "pixel", cv::RotatedRect(), 0, {}, {}));
  EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace zandel_sdk

// The colour maps through ImageDecorator::Process, pixel by pixel, against
// the tables' formulas evaluated here and against OpenCV's own maps.
#include "colormap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "image_decorator.h"

namespace zandel_sdk {
namespace {

// Red comes first here, while OpenCV pixels are stored blue first, so the comparisons below swap
// the order.
struct Rgb {
  int r, g, b;
};

// The rainbow rule: band N of M, position L in the band.
Rgb Rainbow(double m, bool long_table) {
  // Entry 255 gives m = 0, band 0 at position 0, which is pure red. For these tables (m - n) * 255
  // is mathematically a whole number, so floor reacts to the last bit of the double: reordering
  // the arithmetic can shift a channel by one.
  const int n = static_cast<int>(std::floor(m));
  const int l = static_cast<int>(std::floor((m - n) * 255));
  if (n == 0) return {255, l, 0};
  if (n == 1) return {255 - l, 255, 0};
  if (n == 2) return {0, 255, l};
  if (n == 3) return {0, 255 - l, 255};
  // Entry 0 of the short table has m = 4 and is the only one to get here, so it stays plain blue.
  // The long table runs on through this band towards magenta and reaches m = 5, the return below,
  // at entry 0.
  if (n == 4) return long_table ? Rgb{l, 0, 255} : Rgb{0, 0, 255};
  return {255, 0, 255};
}

// Cuts the fraction off instead of rounding. The cap is needed at the top of thermal: entry 255
// gives (1 - 0.66) * 3 * 255 = 260.1, which becomes 255. There is no lower limit, so callers must
// not pass negative values.
int Clamp(float v) { return v > 255 ? 255 : static_cast<int>(v); }

Rgb Expected(int type, int i) {
  // The maps below work in float, the rainbows in double. Values are truncated and compared for
  // equality, so changing the type can move a result by one.
  const float x = static_cast<float>(i) / 255.0f;
  switch (type) {
    case COLORMAP_RAINBOW_SHORT:
      return Rainbow((1 - i / 255.0) * 4, false);
    case COLORMAP_RAINBOW_LONG:
      return Rainbow((1 - i / 255.0) / 0.2, true);
    case COLORMAP_THERMAL:
      if (x < 0.33f) return {Clamp(x * 3 * 255), 0, 0};
      if (x < 0.66f) return {255, Clamp((x - 0.33f) * 3 * 255), 0};
      return {255, 255, Clamp((x - 0.66f) * 3 * 255)};
    case COLORMAP_COOLWARM:
      if (x < 0.5f) return {Clamp(x * 2 * 255), Clamp(x * 2 * 255), 255};
      return {255, Clamp((1 - x) * 2 * 255), Clamp((1 - x) * 2 * 255)};
    case COLORMAP_VIRIDIS:
      if (x < 0.25f) return {48, 0, 128};
      if (x < 0.5f) {
        // t only gets to about 0.5 in this band, so the colours jump at its end: entry 127 is {24,
        // 126, 64}, while entry 128 already has full green and no blue. The test pins these jumps,
        // so a smoothed table would fail.
        const float t = (x - 0.25f) * 2;
        return {Clamp((1 - t) * 48), Clamp(t * 255), Clamp((1 - t) * 128)};
      }
      if (x < 0.75f) return {Clamp((x - 0.5f) * 2 * 255), 255, 0};
      return {255, Clamp((1 - (x - 0.75f) * 2) * 255), 0};
    default:
      return {i, i, i};
  }
}

// Colours a one-row ramp of `values` with every overlay off.
cv::Mat Colour(int colormap_type, const std::vector<int> &values, bool highlight = false) {
  cv::Mat source(1, static_cast<int>(values.size()), CV_8UC1);
  for (size_t c = 0; c < values.size(); ++c)
    source.at<uchar>(0, static_cast<int>(c)) = static_cast<uchar>(values[c]);
  cv::Mat result;
  ImageDecorator decorator;
  // The type is translated by ColormapCode first, so every test that colours through this helper
  // checks the translation too.
  decorator.Process(source, result, ColormapCode(colormap_type), false, false, false, false, false, highlight,
                    -1, -1, 0, 0, 0, 0, 1.0f, 1.0f, "pixel", cv::RotatedRect(), 0, {}, {});
  return result;
}

// Chosen around the band edges: 63 and 64 lie on either side of a quarter, 127 and 128 on either
// side of a half, and 191 is the last entry below three quarters (191.25).
const std::vector<int> kEntries = {0, 63, 64, 127, 128, 191, 255};

TEST(Colormap, OwnTablesFollowTheirFormulasInBlueGreenRedOrder) {
  for (int type : {COLORMAP_RAINBOW_SHORT, COLORMAP_RAINBOW_LONG, COLORMAP_THERMAL, COLORMAP_COOLWARM,
                   COLORMAP_VIRIDIS, COLORMAP_NONE}) {
    const cv::Mat result = Colour(type, kEntries);
    // Stops the test here if the type differs, because at<cv::Vec3b> is only valid on three 8-bit
    // channels.
    ASSERT_EQ(result.type(), CV_8UC3);
    for (size_t c = 0; c < kEntries.size(); ++c) {
      const cv::Vec3b pixel = result.at<cv::Vec3b>(0, static_cast<int>(c));
      const Rgb want = Expected(type, kEntries[c]);
      EXPECT_EQ(pixel[0], want.b) << "type " << type << " entry " << kEntries[c] << " blue";
      EXPECT_EQ(pixel[1], want.g) << "type " << type << " entry " << kEntries[c] << " green";
      EXPECT_EQ(pixel[2], want.r) << "type " << type << " entry " << kEntries[c] << " red";
    }
  }
}

TEST(Colormap, NamedEndsOfTheOwnTables) {
  struct Case {
    int type;
    int value;
    Rgb rgb;
  };
  // Written out as literals and not taken from Expected, so a mistake made both in the tables and
  // in the formulas above would still show.
  const Case cases[] = {
      {COLORMAP_THERMAL, 0, {0, 0, 0}},          {COLORMAP_THERMAL, 255, {255, 255, 255}},
      {COLORMAP_RAINBOW_LONG, 0, {255, 0, 255}}, {COLORMAP_RAINBOW_LONG, 255, {255, 0, 0}},
      {COLORMAP_RAINBOW_SHORT, 0, {0, 0, 255}},  {COLORMAP_RAINBOW_SHORT, 255, {255, 0, 0}},
      {COLORMAP_COOLWARM, 0, {0, 0, 255}},       {COLORMAP_VIRIDIS, 0, {48, 0, 128}},
  };
  for (const Case &c : cases) {
    const cv::Vec3b pixel = Colour(c.type, {c.value}).at<cv::Vec3b>(0, 0);
    EXPECT_EQ(pixel, cv::Vec3b(c.rgb.b, c.rgb.g, c.rgb.r)) << "type " << c.type << " value " << c.value;
  }
}

TEST(Colormap, OpenCvMapsAndTheCodeTranslation) {
  std::vector<int> all(256);
  for (int i = 0; i < 256; ++i) all[i] = i;
  cv::Mat ramp(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) ramp.at<uchar>(0, i) = static_cast<uchar>(i);
  cv::Mat jet, turbo, grey;
  cv::applyColorMap(ramp, jet, cv::COLORMAP_JET);
  cv::applyColorMap(ramp, turbo, cv::COLORMAP_TURBO);
  cv::cvtColor(ramp, grey, cv::COLOR_GRAY2BGR);
  struct Case {
    int type;
    const cv::Mat *want;
  };
  // Outside 0..7 every value is turbo.
  const Case cases[] = {
      {COLORMAP_NONE, &grey}, {COLORMAP_JET, &jet}, {COLORMAP_TURBO, &turbo}, {8, &turbo}, {-1, &turbo},
      {21, &turbo},           {1000, &turbo}};
  for (const Case &c : cases) {
    const cv::Mat result = Colour(c.type, all);
    // A largest difference of 0 means that every channel of all 256 entries is equal.
    EXPECT_EQ(cv::norm(result, *c.want, cv::NORM_INF), 0) << "type " << c.type;
  }
  // Types and codes are two separate numberings: type 21 above is out of range and gives turbo,
  // while code 21 is the short rainbow.
  EXPECT_EQ(ColormapCode(COLORMAP_NONE), -1);
  EXPECT_EQ(ColormapCode(COLORMAP_JET), 2);
  EXPECT_EQ(ColormapCode(COLORMAP_TURBO), 20);
  EXPECT_EQ(ColormapCode(COLORMAP_RAINBOW_SHORT), 21);
  EXPECT_EQ(ColormapCode(COLORMAP_VIRIDIS), 25);
}

TEST(Colormap, HighlightMarksBlackAndSaturatedPixelsOnly) {
  for (int type : {COLORMAP_JET, COLORMAP_VIRIDIS, COLORMAP_RAINBOW_LONG}) {
    const cv::Mat plain = Colour(type, {0, 128, 255}, false);
    const cv::Mat marked = Colour(type, {0, 128, 255}, true);
    EXPECT_EQ(marked.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0)) << type;
    EXPECT_EQ(marked.at<cv::Vec3b>(0, 2), cv::Vec3b(255, 255, 255)) << type;
    EXPECT_EQ(marked.at<cv::Vec3b>(0, 1), plain.at<cv::Vec3b>(0, 1)) << type;
    // Guards the check for black above: if a map already had black at entry 0, that check would
    // pass without any highlighting.
    EXPECT_NE(plain.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0)) << type;
  }
}

}  // namespace
}  // namespace zandel_sdk

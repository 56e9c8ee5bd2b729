/*
 * Builds colour tables of 256 BGR entries and colours 8-bit grey pictures with them. ColormapCode
 * turns a colour map setting into a code, and ColormapTable fills the table for that code from a
 * function over 0 to 1, a rainbow formula or OpenCV. ApplyColormapTable then uses each pixel value
 * as an index into the table.
 */
#include "colormap.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zandel_sdk {

namespace {

uchar __Channel(float value) {
  // Truncated, each channel at most 255 (and never below 0).
  return static_cast<uchar>(std::min(255.0f, std::max(0.0f, value)));
}

// Takes red, green, blue but stores blue first, the channel order OpenCV uses.
cv::Vec3b __Rgb(float r, float g, float b) { return cv::Vec3b(__Channel(b), __Channel(g), __Channel(r)); }

// Entry of a rainbow table: M selects the band N and the position L in it.
cv::Vec3b __RainbowEntry(double m) {
  // The whole part is the band, the fraction scaled to 0..255 the position: m = 2.5 gives n = 2
  // and l = 127, so the colour is (0, 255, 127) in RGB.
  const int n = static_cast<int>(std::floor(m));
  const int l = static_cast<int>(std::floor((m - n) * 255));
  switch (n) {
    case 0:
      return __Rgb(255, l, 0);
    case 1:
      return __Rgb(255 - l, 255, 0);
    case 2:
      return __Rgb(0, 255, l);
    case 3:
      return __Rgb(0, 255 - l, 255);
    case 4:
      return __Rgb(l, 0, 255);
    // Reached for m = 5, the first entry of the long rainbow; it continues the end of band 4.
    default:
      return __Rgb(255, 0, 255);
  }
}

}  // namespace

int ColormapCode(int colormap_type) {
  switch (colormap_type) {
    case COLORMAP_NONE:
      return kColormapCodeGrey;
    case COLORMAP_JET:
      return kColormapCodeJet;
    case COLORMAP_RAINBOW_SHORT:
      return kColormapCodeRainbowShort;
    case COLORMAP_RAINBOW_LONG:
      return kColormapCodeRainbowLong;
    case COLORMAP_THERMAL:
      return kColormapCodeThermal;
    case COLORMAP_COOLWARM:
      return kColormapCodeCoolWarm;
    case COLORMAP_VIRIDIS:
      return kColormapCodeViridis;
    // COLORMAP_TURBO has no case of its own and ends here together with unknown values.
    default:
      return kColormapCodeTurbo;
  }
}

cv::Vec3b ColormapThermal(float x) {
  if (x < 0.33f) return __Rgb(x * 3 * 255, 0, 0);
  if (x < 0.66f) return __Rgb(255, (x - 0.33f) * 3 * 255, 0);
  // At x = 1 the blue value is about 260, which __Channel limits to 255.
  return __Rgb(255, 255, (x - 0.66f) * 3 * 255);
}

cv::Vec3b ColormapCoolWarm(float x) {
  // Runs from blue to white; x = 0.5 takes the second branch and gives full white, so the halves
  // join without a step.
  if (x < 0.5f) return __Rgb(x * 2 * 255, x * 2 * 255, 255);
  return __Rgb(255, (1 - x) * 2 * 255, (1 - x) * 2 * 255);
}

cv::Vec3b ColormapViridis(float x) {
  if (x < 0.25f) return __Rgb(48, 0, 128);
  if (x < 0.5f) {
    const float t = (x - 0.25f) * 2;
    return __Rgb((1 - t) * 48, t * 255, (1 - t) * 128);
  }
  if (x < 0.75f) return __Rgb((x - 0.5f) * 2 * 255, 255, 0);
  return __Rgb(255, (1 - (x - 0.75f) * 2) * 255, 0);
}

cv::Mat MakeColormapLut(cv::Vec3b (*f)(float)) {
  cv::Mat lut(256, 1, CV_8UC3);
  // Dividing by 255 makes the first entry f(0) and the last exactly f(1).
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec3b>(i) = f(static_cast<float>(i) / 255.0f);
  return lut;
}

cv::Mat MakeRainbowShortLut() {
  cv::Mat lut(256, 1, CV_8UC3);
  // The index runs backwards through the bands: 0 gives m = 4, blue, and 255 gives m = 0, red.
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec3b>(i) = __RainbowEntry((1.0 - i / 255.0) * 4);
  return lut;
}

cv::Mat MakeRainbowLongLut() {
  cv::Mat lut(256, 1, CV_8UC3);
  // Dividing by 0.2 spreads the index over five bands, so entry 0 is magenta instead of blue.
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec3b>(i) = __RainbowEntry((1.0 - i / 255.0) / 0.2);
  return lut;
}

cv::Mat ColormapTable(int colormap_code, bool highlight) {
  cv::Mat table;
  switch (colormap_code) {
    case kColormapCodeGrey: {
      table.create(256, 1, CV_8UC3);
      for (int i = 0; i < 256; ++i) table.at<cv::Vec3b>(i) = cv::Vec3b(i, i, i);
      break;
    }
    case kColormapCodeRainbowShort:
      table = MakeRainbowShortLut();
      break;
    case kColormapCodeRainbowLong:
      table = MakeRainbowLongLut();
      break;
    case kColormapCodeThermal:
      table = MakeColormapLut(&ColormapThermal);
      break;
    case kColormapCodeCoolWarm:
      table = MakeColormapLut(&ColormapCoolWarm);
      break;
    case kColormapCodeViridis:
      table = MakeColormapLut(&ColormapViridis);
      break;
    // The code goes to OpenCV as its own map id, so a map made here needs a case above.
    default: {
      // OpenCV's own maps are tables too: colour the 256 values once.
      cv::Mat ramp(256, 1, CV_8UC1);
      for (int i = 0; i < 256; ++i) ramp.at<uchar>(i) = static_cast<uchar>(i);
      cv::applyColorMap(ramp, table, colormap_code);
      break;
    }
  }
  if (highlight) {
    table.at<cv::Vec3b>(0) = cv::Vec3b(0, 0, 0);
    table.at<cv::Vec3b>(255) = cv::Vec3b(255, 255, 255);
  }
  return table;
}

void ApplyColormapTable(const cv::Mat &source, const cv::Mat &table, cv::Mat &result) {
  // The entries are read through a single pointer, so the table must also be continuous, as those
  // of ColormapTable are.
  CV_Assert(source.type() == CV_8UC1 && table.type() == CV_8UC3 && table.total() == 256);
  // `result` must not be the source picture itself, because create would replace its data before
  // it is read.
  result.create(source.size(), CV_8UC3);
  const cv::Vec3b *entries = table.ptr<cv::Vec3b>(0);
  for (int r = 0; r < source.rows; ++r) {
    const uchar *in = source.ptr<uchar>(r);
    uchar *out = result.ptr<uchar>(r);
    for (int c = 0; c < source.cols; ++c) {
      const cv::Vec3b &entry = entries[in[c]];
      out[3 * c] = entry[0];
      out[3 * c + 1] = entry[1];
      out[3 * c + 2] = entry[2];
    }
  }
}

}  // namespace zandel_sdk

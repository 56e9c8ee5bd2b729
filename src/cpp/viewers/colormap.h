#pragma once
// The false-colour maps of the beam pictures: the ColormapType numbers shared
// by the image viewers, the QML option lists and the streams, their
// translation into the decorator's colour-map codes, and the system's own
// colour tables. Pure functions; any thread.
#include <opencv2/core.hpp>

namespace zandel_sdk {

// The colour maps the operator chooses from (same numbers in QML and the streams).
enum ColormapType : int {
  COLORMAP_NONE = 0,
  COLORMAP_JET = 1,
  COLORMAP_TURBO = 2,
  COLORMAP_RAINBOW_SHORT = 3,
  COLORMAP_RAINBOW_LONG = 4,
  COLORMAP_THERMAL = 5,
  COLORMAP_COOLWARM = 6,
  COLORMAP_VIRIDIS = 7,
};

// Colour-map codes of ImageDecorator::Process: -1 grey, 21 to 25 the own
// tables, every other code an OpenCV colour-map number (2 jet, 20 turbo).
constexpr int kColormapCodeGrey = -1;
constexpr int kColormapCodeJet = 2;
constexpr int kColormapCodeTurbo = 20;
constexpr int kColormapCodeRainbowShort = 21;
constexpr int kColormapCodeRainbowLong = 22;
constexpr int kColormapCodeThermal = 23;
constexpr int kColormapCodeCoolWarm = 24;
constexpr int kColormapCodeViridis = 25;

// ColormapType to colour-map code; any value outside 0..7 (and TURBO) gives turbo.
int ColormapCode(int colormap_type);

// Colour functions of x in [0, 1] (single precision, values truncated, each
// channel at most 255), returned as (B, G, R).
cv::Vec3b ColormapThermal(float x);
cv::Vec3b ColormapCoolWarm(float x);
cv::Vec3b ColormapViridis(float x);

// 256 x 1 CV_8UC3 table with entry i = f(i / 255).
cv::Mat MakeColormapLut(cv::Vec3b (*f)(float));
// The two rainbow tables (256 x 1 CV_8UC3, B G R).
cv::Mat MakeRainbowShortLut();
cv::Mat MakeRainbowLongLut();

// The 256 x 1 CV_8UC3 table that the colour-map code gives each source value:
// grey (-1), the own tables (21..25) or OpenCV's map of that number (which
// throws cv::Exception for a number OpenCV does not know). With `highlight`
// entry 0 is black and entry 255 white, the saturation marks.
cv::Mat ColormapTable(int colormap_code, bool highlight);

// result := table[source] per pixel (source CV_8UC1, table 256 x 1 CV_8UC3);
// result is (re)allocated as CV_8UC3 of the source's size.
void ApplyColormapTable(const cv::Mat &source, const cv::Mat &table, cv::Mat &result);

}  // namespace zandel_sdk

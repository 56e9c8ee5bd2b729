// Draws the images of the QML bundle's "/assets/" folder into the folder given
// as the only argument: the colour-map previews from the system's own colour
// tables, and the logos and icons as simple drawings. Run at build time.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "colormap.h"

namespace {

using zandel_sdk::ColormapCode;
using zandel_sdk::ColormapTable;

// The fourth value matters: cv::Scalar fills a missing one with 0, which would draw fully
// transparent on these four-channel pictures.
const cv::Scalar kInk(64, 64, 64, 255);    // B G R A
const cv::Scalar kBlue(169, 91, 59, 255);  // the primary colour of the light scheme
const cv::Scalar kWhite(255, 255, 255, 255);
const cv::Scalar kRed(44, 38, 164, 255);

// The file extension in `name` selects the encoder. The folder has to exist already, since imwrite
// creates none.
bool Write(const std::string &folder, const std::string &name, const cv::Mat &image) {
  const std::string path = folder + "/" + name;
  if (!cv::imwrite(path, image)) {
    std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// cv::Mat takes rows before columns, hence height first. Alpha 0 keeps everything not drawn on
// see-through.
cv::Mat Transparent(int width, int height) { return cv::Mat(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0)); }

// A horizontal strip of the colour table of `colormap_type`, low values left.
cv::Mat ColormapPreview(int colormap_type) {
  // The table is read as one column of three-byte colours with a row per level, so the 256 columns
  // of the strip show levels 0 to 255 one to one.
  const cv::Mat table = ColormapTable(ColormapCode(colormap_type), false);
  cv::Mat strip(32, 256, CV_8UC3);
  for (int y = 0; y < strip.rows; ++y) {
    for (int x = 0; x < strip.cols; ++x) strip.at<cv::Vec3b>(y, x) = table.at<cv::Vec3b>(x, 0);
  }
  return strip;
}

// The concentric rings of a beam spot, colour-mapped.
void DrawSpot(cv::Mat &image, cv::Point centre, int radius) {
  const cv::Mat table = ColormapTable(ColormapCode(zandel_sdk::COLORMAP_TURBO), false);
  // From the rim inwards, because each filled disc covers the middle of the one before; the other
  // way round only the largest would remain visible.
  for (int r = radius; r > 0; --r) {
    // Dividing by radius + 1 keeps the level inside the table: for radius 50 the rim gets 255 -
    // 250 = 5 and the innermost disc 255 - 5 = 250.
    const int level = 255 - (255 * r) / (radius + 1);
    const cv::Vec3b c = table.at<cv::Vec3b>(level, 0);
    cv::circle(image, centre, r, cv::Scalar(c[0], c[1], c[2], 255), cv::FILLED, cv::LINE_AA);
  }
}

cv::Mat Logo(const cv::Scalar &ink) {
  // 2.538 : 1, as the title bars crop it.
  cv::Mat logo = Transparent(330, 130);
  DrawSpot(logo, {65, 65}, 50);
  // The ring covers radii 54 to 58, leaving a clear gap around the spot of radius 50, and ends at
  // x 123, before the text starts at 128.
  cv::circle(logo, {65, 65}, 56, ink, 4, cv::LINE_AA);
  cv::putText(logo, "ORVANTA", {128, 82}, cv::FONT_HERSHEY_DUPLEX, 1.25, ink, 3, cv::LINE_AA);
  return logo;
}

// A fresh canvas for each call, so one icon's drawing never shows in another. Shapes reaching
// beyond 64x64 are cut off.
cv::Mat Icon() { return Transparent(64, 64); }

cv::Mat Badge(const std::string &text, const cv::Scalar &fill) {
  cv::Mat badge = Transparent(96, 96);
  cv::rectangle(badge, {6, 6}, {90, 90}, fill, cv::FILLED, cv::LINE_AA);
  int base = 0;
  // Font, scale and thickness must equal those of putText below, or the text is off centre.
  // putText starts at the lower left of the text, so a size of 40x22 starts at (28, 59). Text too
  // long for the badge is not shrunk.
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_DUPLEX, 1.0, 2, &base);
  cv::putText(badge, text, {48 - size.width / 2, 48 + size.height / 2}, cv::FONT_HERSHEY_DUPLEX, 1.0, kWhite,
              2, cv::LINE_AA);
  return badge;
}

cv::Mat Camera() {
  cv::Mat icon = Icon();
  cv::rectangle(icon, {6, 18}, {58, 54}, kInk, 4, cv::LINE_AA);
  cv::rectangle(icon, {20, 10}, {40, 18}, kInk, cv::FILLED, cv::LINE_AA);
  // (32, 36) is the middle of the body rectangle, so the two have to move together.
  cv::circle(icon, {32, 36}, 11, kInk, 4, cv::LINE_AA);
  return icon;
}

cv::Mat Mount() {
  cv::Mat icon = Icon();
  cv::ellipse(icon, {32, 28}, {20, 20}, 0, 0, 360, kInk, 4, cv::LINE_AA);
  // The diagonal passes through the ring's centre and ends inside it; the post below starts at y
  // 48, the ring's lowest point.
  cv::line(icon, {20, 40}, {44, 16}, kInk, 4, cv::LINE_AA);
  cv::line(icon, {32, 48}, {32, 58}, kInk, 4, cv::LINE_AA);
  cv::line(icon, {16, 58}, {48, 58}, kInk, 4, cv::LINE_AA);
  return icon;
}

cv::Mat Controller() {
  cv::Mat icon = Icon();
  for (int i = 0; i < 3; ++i) {
    // The rails stand at x 14, 32 and 50, and each knob sits 14 lower than the one before, with
    // tops at 14, 28 and 42.
    const int x = 14 + 18 * i;
    cv::line(icon, {x, 8}, {x, 56}, kInk, 3, cv::LINE_AA);
    cv::rectangle(icon, {x - 6, 14 + 14 * i}, {x + 6, 22 + 14 * i}, kInk, cv::FILLED, cv::LINE_AA);
  }
  return icon;
}

cv::Mat Cog() {
  cv::Mat icon = Icon();
  for (int i = 0; i < 8; ++i) {
    // Eight arcs of 20 degrees, turned by 45 each, leave gaps of 25 between the teeth. At
    // thickness 10 they span radii 21 to 31, just inside the canvas, and the ring below fills 14
    // to 20 to join them.
    cv::ellipse(icon, {32, 32}, {26, 26}, i * 45.0, -10, 10, kInk, 10, cv::LINE_AA);
  }
  cv::circle(icon, {32, 32}, 17, kInk, 6, cv::LINE_AA);
  return icon;
}

cv::Mat Beam() {
  cv::Mat icon = Icon();
  DrawSpot(icon, {32, 32}, 26);
  return icon;
}

cv::Mat BeamPosition() {
  cv::Mat icon = Icon();
  cv::line(icon, {32, 4}, {32, 60}, kInk, 2, cv::LINE_AA);
  cv::line(icon, {4, 32}, {60, 32}, kInk, 2, cv::LINE_AA);
  const std::vector<cv::Point> dots{{24, 26}, {36, 22}, {40, 36}, {28, 40}, {33, 31}};
  // Drawn after the cross so that the dots cover its lines.
  for (const auto &p : dots) cv::circle(icon, p, 4, kBlue, cv::FILLED, cv::LINE_AA);
  return icon;
}

cv::Mat BeamError() {
  cv::Mat icon = Icon();
  cv::line(icon, {4, 32}, {60, 32}, kInk, 2, cv::LINE_AA);
  const std::vector<cv::Point> wave{{4, 32},  {12, 18}, {20, 40}, {28, 24},
                                    {36, 44}, {44, 20}, {52, 36}, {60, 30}};
  // `false` leaves the line open; closing it would join the last point back to the first.
  cv::polylines(icon, wave, false, kRed, 3, cv::LINE_AA);
  return icon;
}

cv::Mat DataPlot() {
  cv::Mat icon = Icon();
  cv::line(icon, {6, 6}, {6, 58}, kInk, 3, cv::LINE_AA);
  cv::line(icon, {6, 58}, {58, 58}, kInk, 3, cv::LINE_AA);
  // Image rows count downwards, so y falling from 50 to 14 shows as a rising curve.
  const std::vector<cv::Point> line{{8, 50}, {20, 38}, {30, 44}, {42, 20}, {56, 14}};
  cv::polylines(icon, line, false, kBlue, 3, cv::LINE_AA);
  return icon;
}

cv::Mat CumulativeData() {
  cv::Mat icon = Icon();
  cv::rectangle(icon, {6, 6}, {58, 58}, kInk, 3, cv::LINE_AA);
  // Gives lines at y 18, 30, 42 and 54; the bound of 58 is the frame's own lower edge.
  for (int y = 18; y < 58; y += 12) cv::line(icon, {6, y}, {58, y}, kInk, 2, cv::LINE_AA);
  cv::line(icon, {26, 6}, {26, 58}, kInk, 2, cv::LINE_AA);
  return icon;
}

cv::Mat EmptyIcon() {
  cv::Mat icon = Icon();
  cv::rectangle(icon, {10, 10}, {54, 54}, kInk, 2, cv::LINE_AA);
  return icon;
}

cv::Mat AppIcon(const cv::Scalar &ring) {
  cv::Mat icon = Icon();
  DrawSpot(icon, {32, 32}, 24);
  // The ring spans about 27.5 to 30.5, clear of the spot's 24 and within the 32 pixels from centre
  // to edge.
  cv::circle(icon, {32, 32}, 29, ring, 3, cv::LINE_AA);
  return icon;
}

cv::Mat DeviceFlat() {
  cv::Mat picture = Transparent(128, 128);
  cv::rectangle(picture, {10, 50}, {118, 78}, kInk, cv::FILLED, cv::LINE_AA);
  // The holes are painted opaque white, not cut out, so they stay white on a coloured background.
  cv::circle(picture, {40, 64}, 9, kWhite, cv::FILLED, cv::LINE_AA);
  cv::circle(picture, {88, 64}, 9, kWhite, cv::FILLED, cv::LINE_AA);
  return picture;
}

cv::Mat DeviceCube() {
  cv::Mat picture = Transparent(128, 128);
  // The faces share their corner points, with the back edges shifted by (24, -20) from the front
  // ones; moving a corner means changing it in each face that uses it. fillConvexPoly needs the
  // points in order around a convex outline.
  const std::vector<cv::Point> front{{24, 44}, {84, 44}, {84, 104}, {24, 104}};
  const std::vector<cv::Point> top{{24, 44}, {48, 24}, {108, 24}, {84, 44}};
  const std::vector<cv::Point> side{{84, 44}, {108, 24}, {108, 84}, {84, 104}};
  cv::fillConvexPoly(picture, front, kInk, cv::LINE_AA);
  cv::fillConvexPoly(picture, top, cv::Scalar(120, 120, 120, 255), cv::LINE_AA);
  cv::fillConvexPoly(picture, side, cv::Scalar(90, 90, 90, 255), cv::LINE_AA);
  cv::circle(picture, {54, 74}, 12, kWhite, cv::FILLED, cv::LINE_AA);
  return picture;
}

}  // namespace

// The exit code tells the build what happened: 0 when all images were written, 1 when at least one
// failed, 2 for a wrong argument count.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  struct Entry {
    const char *name;
    cv::Mat image;
  };
  // All pictures are drawn before the first is written. Copying an entry copies only the cv::Mat
  // header, which shares the pixels. The .jpg names go to three-channel strips, as JPEG has no
  // alpha for the other drawings.
  const std::vector<Entry> entries{
      {"icon-white.png", AppIcon(kWhite)},
      {"logo-color.png", Logo(kBlue)},
      {"logo-white.png", Logo(kWhite)},
      {"cam.png", Camera()},
      {"mount.png", Mount()},
      {"controller.png", Controller()},
      {"cog.png", Cog()},
      {"beam.png", Beam()},
      {"beam-position.png", BeamPosition()},
      {"beam-error.png", BeamError()},
      {"data-plot.png", DataPlot()},
      {"beam-cumulative-data.png", CumulativeData()},
      {"empty-icon.png", EmptyIcon()},
      {"colormap_jet.jpg", ColormapPreview(zandel_sdk::COLORMAP_JET)},
      {"colormap_turbo.jpg", ColormapPreview(zandel_sdk::COLORMAP_TURBO)},
      {"colormap_short_rainbow.png", ColormapPreview(zandel_sdk::COLORMAP_RAINBOW_SHORT)},
      {"colormap_long_rainbow.png", ColormapPreview(zandel_sdk::COLORMAP_RAINBOW_LONG)},
      {"colormap_thermal.png", ColormapPreview(zandel_sdk::COLORMAP_THERMAL)},
      {"colormap_cool_warm.png", ColormapPreview(zandel_sdk::COLORMAP_COOLWARM)},
      {"colormap_viridis.png", ColormapPreview(zandel_sdk::COLORMAP_VIRIDIS)},
      {"device-cube.png", DeviceCube()},
      {"device-flat.png", DeviceFlat()},
      {"qt-logo.png", Badge("Qt", cv::Scalar(80, 160, 60, 255))},
      {"opencv-logo.png", Badge("CV", cv::Scalar(60, 60, 200, 255))},
  };
  bool ok = true;
  // Write stands before `&& ok` so that it runs even after a failure; the other order would skip
  // all remaining images and their error messages.
  for (const auto &entry : entries) ok = Write(out, entry.name, entry.image) && ok;
  return ok ? 0 : 1;
}

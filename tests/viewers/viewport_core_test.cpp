// The viewport geometry under the painted viewers, checked against worked
// numbers: letterboxing, clamps, rescale, zoom steps, conversions.
#include "viewport_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zandel_sdk {
namespace {

// The viewport is the whole source in each case, so its aspect alone decides the bars. For
// 2448x2048 in 600x500 the height fits, 500 * 1.1953 = 597.66 is cut to 597 rather than rounded to
// 598, and the picture starts at x 1.
TEST(ViewportCore, LetterboxesTheSourceAspectIntoTheItem) {
  struct Case {
    int ws, hs;
    double iw, ih;
    int tx, ty, tw, th;
  } cases[] = {
      {2448, 2048, 600, 500, 1, 0, 597, 500},      // wider item: bars left and right
      {2448, 2048, 1800, 1500, 4, 0, 1792, 1500},  // 1500 * 1.1953 = 1792.97
      {600, 600, 800, 300, 250, 0, 300, 300},      // square in a wide item
      {600, 600, 300, 800, 0, 250, 300, 300},      // square in a tall item
      {1600, 900, 1600, 900, 0, 0, 1600, 900},     // exact fit
  };
  for (const Case &c : cases) {
    const DrawGeometry g = ComputeDrawGeometry(ViewportRect{0, 0, c.ws, c.hs}, c.ws, c.hs, c.iw, c.ih);
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(g.target_x, c.tx) << c.ws << "x" << c.hs << " in " << c.iw << "x" << c.ih;
    EXPECT_EQ(g.target_y, c.ty);
    EXPECT_EQ(g.target_width, c.tw);
    EXPECT_EQ(g.target_height, c.th);
    // Each axis has its own scale, in drawn pixels per viewport pixel, because cutting the width
    // to an integer makes them differ slightly: 597 / 2448 = 0.2439 against 500 / 2048 = 0.2441.
    EXPECT_FLOAT_EQ(g.scale_x, static_cast<float>(c.tw) / c.ws);
    EXPECT_FLOAT_EQ(g.scale_y, static_cast<float>(c.th) / c.hs);
  }
}

TEST(ViewportCore, EmptySourceViewportOrItemHasNoGeometryAndConvertsToMinusOne) {
  const struct {
    ViewportRect v;
    int ws, hs;
    double iw, ih;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0, 0, 0},           // a fresh item
      {{0, 0, 100, 100}, 0, 0, 600, 500},   // no picture yet
      {{0, 0, 0, 0}, 640, 480, 600, 500},   // viewport not yet clamped
      {{0, 0, 0, 50}, 640, 480, 600, 500},  // a pinch drove a side to 0
      {{0, 0, 640, 480}, 640, 480, 0, 0},   // an item without size
  };
  for (const auto &c : cases) {
    const DrawGeometry g = ComputeDrawGeometry(c.v, c.ws, c.hs, c.iw, c.ih);
    EXPECT_FALSE(g.valid);
    // The outputs start at 7, a value no check expects, so reading -1 proves that the conversion
    // wrote them.
    int x = 7, y = 7;
    ItemToImage(g, 10, 10, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    ImageToItem(g, 10, 10, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    float fx = 7, fy = 7;
    HoverPosition(g, 10, 10, c.ws, c.hs, &fx, &fy);
    EXPECT_EQ(fx, -1.0f);
    EXPECT_EQ(fy, -1.0f);
    // ZoomViewport takes no item size, so the last case, with a good source and viewport, is not
    // bound to refuse. The other four have an empty source or viewport side and must return false
    // and leave the rectangle as it was.
    if (c.ws > 0 && c.v.width > 0 && c.v.height > 0) continue;  // zooms without an item size
    ViewportRect v = c.v;
    EXPECT_FALSE(ZoomViewport(&v, 5, 5, -10, c.ws, c.hs, g.aspect, true, true));
    EXPECT_EQ(v, c.v);
  }
}

// The return value tells whether anything was altered. Each coordinate is repaired on its own, so
// x = -5 becomes 0 while y = 10 stays, and a side is then cut to what remains of the source: 640 -
// 600 = 40 and 480 - 400 = 80.
TEST(ViewportCore, ClampRepairsEveryOutOfRangeViewport) {
  const struct {
    ViewportRect in, out;
    bool changed;
  } cases[] = {
      {{0, 0, 640, 480}, {0, 0, 640, 480}, false},      {{-5, 10, 100, 100}, {0, 10, 100, 100}, true},
      {{640, 480, 100, 100}, {0, 0, 100, 100}, true},    // x, y at the edge
      {{0, 0, 0, -3}, {0, 0, 640, 480}, true},           // empty sides: the whole source
      {{600, 400, 100, 100}, {600, 400, 40, 80}, true},  // overhang cut
      {{10, 10, 5000, 5000}, {10, 10, 630, 470}, true},  // zoomed out too far
  };
  for (const auto &c : cases) {
    ViewportRect v = c.in;
    EXPECT_EQ(ClampViewport(&v, 640, 480), c.changed);
    EXPECT_EQ(v, c.out) << c.in.x << "," << c.in.y << "," << c.in.width << "," << c.in.height;
  }
}

// Position and length are both multiplied by new size over old size: 100 * 500 / 1000 = 50 and 200
// * 500 / 1000 = 100. An old size of 0 gives no ratio, so the axis must stay untouched.
TEST(ViewportCore, RescaleKeepsTheSamePartInView) {
  ViewportRect v{100, 80, 200, 160};
  RescaleViewportAxis(&v.x, &v.width, 1000, 500);
  RescaleViewportAxis(&v.y, &v.height, 800, 400);
  EXPECT_EQ(v, (ViewportRect{50, 40, 100, 80}));
  RescaleViewportAxis(&v.x, &v.width, 0, 300);  // nothing recorded yet
  EXPECT_EQ(v, (ViewportRect{50, 40, 100, 80}));
}

TEST(ViewportCore, ConversionsRoundTripThroughTheLetterbox) {
  const ViewportRect v{400, 300, 1224, 1024};
  const DrawGeometry g = ComputeDrawGeometry(v, 2448, 2048, 600, 500);
  ASSERT_TRUE(g.valid);
  // The points are the viewport's first pixel, one inside, and its last pixel, since 400 + 1224 -
  // 1 = 1623 and 300 + 1024 - 1 = 1323.
  for (const auto &p : {std::pair<int, int>{400, 300}, {1000, 800}, {1623, 1323}}) {
    int ix = 0, iy = 0, sx = 0, sy = 0;
    ImageToItem(g, p.first, p.second, &ix, &iy);
    // Adding 0.5 aims at the middle of the drawn pixel instead of its edge, where rounding could
    // fall to a neighbour.
    ItemToImage(g, ix + 0.5, iy + 0.5, &sx, &sy);
    // One drawn pixel covers about two source pixels here.
    EXPECT_NEAR(sx, p.first, 3);
    EXPECT_NEAR(sy, p.second, 3);
  }
  // The letterbox bar left of the picture is outside the image.
  float hx = 0, hy = 0;
  const DrawGeometry whole = ComputeDrawGeometry({0, 0, 2448, 2048}, 2448, 2048, 600, 500);
  // The picture starts at x 1, so 0.2 lies in the bar. Both outputs become -1 even though y = 250
  // is within the picture's height.
  HoverPosition(whole, 0.2, 250, 2448, 2048, &hx, &hy);
  EXPECT_EQ(hx, -1.0f);
  EXPECT_EQ(hy, -1.0f);
  // The middle of the item maps close to the middle of the source: (300 - 1) / 597 * 2448 is about
  // 1226, which is why x gets a wider tolerance than y.
  HoverPosition(whole, 300, 250, 2448, 2048, &hx, &hy);
  EXPECT_NEAR(hx, 1224, 5);
  EXPECT_NEAR(hy, 1024, 1);
}

// Negative steps shrink the viewport and so zoom in. The full step follows the larger argument, 20
// for 600 and 0 for 29, and zooming in is cut so that the smaller side keeps 10: 20 gives -10, and
// 15x40 gives -5.
TEST(ViewportCore, ZoomStepsStopTenPixelsShortOfNothing) {
  const struct {
    ViewportRect v;
    int larger;
    bool in;
    int step;
  } cases[] = {
      {{0, 0, 600, 600}, 600, true, -20}, {{0, 0, 20, 20}, 600, true, -10}, {{0, 0, 10, 10}, 600, true, 0},
      {{0, 0, 15, 40}, 600, true, -5},    {{0, 0, 20, 20}, 600, false, 20}, {{0, 0, 10, 10}, 29, false, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ZoomStep(c.v, c.larger, c.in), c.step) << c.v.width;
}

// The amount is the previous finger distance minus the current one, so spreading from 100 to 150
// gives -50, a zoom in. A previous distance of -1 means there is nothing to compare with yet.
TEST(ViewportCore, PinchBlocksZoomInNearTenPixelsAndZoomOutBeyondTheSource) {
  float amount = 0;
  EXPECT_FALSE(PinchStep({0, 0, 300, 300}, 20, 20, 600, -1, 100, &amount));  // first step only measures
  EXPECT_TRUE(PinchStep({0, 0, 300, 300}, 20, 20, 600, 100, 150, &amount));
  EXPECT_FLOAT_EQ(amount, -50);
  EXPECT_FALSE(PinchStep({0, 0, 30, 300}, 20, 20, 600, 100, 150, &amount));  // 30 - 20 <= 10
  EXPECT_TRUE(PinchStep({0, 0, 30, 300}, 20, 20, 600, 100, 90, &amount));    // zoom out is allowed
  EXPECT_FLOAT_EQ(amount, 10);
  // The smaller side, 1200, decides here: 610 is over 600, so the closing pinch is refused.
  EXPECT_FALSE(PinchStep({0, 0, 1300, 1200}, 20, 20, 600, 100, 90, &amount));  // (1200 + 20) / 2 > 600
  EXPECT_TRUE(PinchStep({0, 0, 300, 300}, 20, 20, 600, 100, 100, &amount));    // diff 0 still zooms
  EXPECT_FLOAT_EQ(amount, 0);
}

// The time limit is inclusive and the distance limit exclusive: 500 passes and 501 fails, while 14
// passes and 15 fails. A false first argument refuses even a tap with no delay and no movement.
TEST(ViewportCore, DoubleTapNeedsHalfASecondAndFifteenPixels) {
  EXPECT_TRUE(IsDoubleTap(true, 400, 10));
  EXPECT_TRUE(IsDoubleTap(true, 500, 14));
  EXPECT_FALSE(IsDoubleTap(true, 501, 10));
  EXPECT_FALSE(IsDoubleTap(true, 400, 15));
  EXPECT_FALSE(IsDoubleTap(true, 400, 20));
  EXPECT_FALSE(IsDoubleTap(false, 0, 0));
}

// Halves go up towards positive infinity, so -0.5 gives 0 and -1.5 gives -1. std::round would give
// -1 and -2, moving negative coordinates by a pixel.
TEST(ViewportCore, RoundsLikeQt) {
  const struct {
    double in;
    int out;
  } cases[] = {{0.5, 1}, {1.49, 1}, {-0.5, 0}, {-1.5, -1}, {-1.51, -2}, {2.5, 3}};
  for (const auto &c : cases) EXPECT_EQ(RoundLikeQt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zandel_sdk

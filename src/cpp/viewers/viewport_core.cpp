/*
 * Fits a viewport of a source picture into an item and keeps it consistent while the user pans and
 * zooms. ZoomStep or PinchStep yields a signed amount, negative to zoom in, which ZoomViewport
 * applies to the rectangle. Since zooming may push the rectangle over the source's edges,
 * ClampViewport has to run before ComputeDrawGeometry. The resulting geometry is a snapshot: after
 * a viewport change it must be computed again, or the point conversions and the hover position use
 * old offsets and scales.
 */
#include "viewport_core.h"

#include <algorithm>
#include <cmath>

namespace zandel_sdk {

int RoundLikeQt(double value) {
  return value >= 0.0 ? static_cast<int>(value + 0.5)
                      : static_cast<int>(value - static_cast<double>(static_cast<int>(value - 1)) + 0.5) +
                            static_cast<int>(value - 1);
}

DrawGeometry ComputeDrawGeometry(const ViewportRect &viewport, int source_width, int source_height,
                                 double item_width, double item_height) {
  DrawGeometry g;
  g.origin_x = viewport.x;
  g.origin_y = viewport.y;
  // Before any division: an empty source or viewport has no geometry.
  if (source_width <= 0 || source_height <= 0 || viewport.width <= 0 || viewport.height <= 0) return g;
  g.aspect = static_cast<float>(source_width) / static_cast<float>(source_height);
  const int w = static_cast<int>(item_width);
  const int h = static_cast<int>(item_height);
  int draw_width = 0;
  int draw_height = 0;
  // Item wider than the source's shape: full height, bars left and right. Otherwise full width: a
  // 1000x500 source in a 400x400 item draws 400x200 at offset_y 100.
  if (w > h * g.aspect) {
    draw_width = static_cast<int>(h * g.aspect);
    g.offset_x = static_cast<int>(w * 0.5 - draw_width * 0.5);
    g.offset_y = 0;
    draw_height = h;
  } else {
    g.offset_x = 0;
    draw_width = w;
    if (h > w / g.aspect) {
      draw_height = static_cast<int>(w / g.aspect);
      g.offset_y = static_cast<int>(h * 0.5 - draw_height * 0.5);
    } else {
      g.offset_y = 0;
      draw_height = h;
    }
  }
  g.target_x = g.offset_x;
  g.target_y = g.offset_y;
  g.target_width = draw_width;
  g.target_height = draw_height;
  // The axes scale separately: a 100x100 viewport drawn into 400x200 gets scales 4 and 2.
  g.scale_x = static_cast<float>(draw_width) / static_cast<float>(viewport.width);
  g.scale_y = static_cast<float>(draw_height) / static_cast<float>(viewport.height);
  // An item under one pixel truncates to a zero side and so a zero scale, by which ItemToImage
  // would divide.
  g.valid = draw_width > 0 && draw_height > 0;
  return g;
}

bool ClampViewport(ViewportRect *v, int source_width, int source_height) {
  const ViewportRect before = *v;
  // The position is settled first, so the width left of it stays positive. In a source 1000 wide,
  // x 900 with width 0 becomes width 1000, then 100.
  if (v->x < 0 || v->x >= source_width) v->x = 0;
  if (v->y < 0 || v->y >= source_height) v->y = 0;
  if (v->width <= 0) v->width = source_width;
  if (v->x + v->width > source_width) v->width = source_width - v->x;
  if (v->height <= 0) v->height = source_height;
  if (v->y + v->height > source_height) v->height = source_height - v->y;
  return *v != before;
}

void RescaleViewportAxis(int *position, int *length, float recorded, float now) {
  if (recorded == 0.0f) return;
  *position = static_cast<int>(static_cast<float>(*position) / recorded * now);
  *length = static_cast<int>(static_cast<float>(*length) / recorded * now);
}

// A move that would cross an edge is dropped, not shortened: x 5 with dx -10 stays 5.
void MoveViewport(ViewportRect *v, int dx, int dy, int image_width, int image_height) {
  const int nx = v->x + dx;
  if (nx >= 0 && nx + v->width <= image_width) v->x = nx;
  const int ny = v->y + dy;
  if (ny >= 0 && ny + v->height <= image_height) v->y = ny;
}

bool ZoomViewport(ViewportRect *v, double px, double py, float a, int ws, int hs, float aspect,
                  bool horizontal, bool vertical) {
  if (!horizontal && !vertical) return false;
  // Every step divides by the viewport's sides and the aspect.
  if (ws <= 0 || hs <= 0 || v->width <= 0 || v->height <= 0 || !(aspect > 0.0f)) return false;
  // The position formulas need the sides from before the step, after v already holds the new ones.
  const ViewportRect old = *v;
  if (horizontal && vertical) {
    const float s = (static_cast<float>(ws) / old.width + static_cast<float>(hs) / old.height) / 2.0f;
    const int qx = RoundLikeQt(px / s);
    const int qy = RoundLikeQt(py / s);
    const float d = a / s;
    int width = static_cast<int>(aspect * d + old.width);
    int height = static_cast<int>(d + old.height);
    // Growth below one pixel truncates away: with side 20, s 100, a 66 and aspect 1, 20.66 gives
    // 20. Adding the amount unscaled makes it 86; otherwise zooming out would stall.
    if (width == old.width || height == old.height) {
      width = static_cast<int>(a / aspect + width);
      height = static_cast<int>(height + a);
    }
    v->width = width;
    v->height = height;
    v->x = static_cast<int>(old.x - static_cast<double>(d) * qx / old.width);
    v->y = static_cast<int>(old.y - static_cast<double>(d) * qy / old.height);
  } else if (horizontal) {
    // With one axis enabled the scale comes from that axis alone, and the other side and position
    // stay untouched.
    const float s = static_cast<float>(ws) / old.width;
    const int qx = RoundLikeQt(px / s);
    const float d = a / s;
    int width = static_cast<int>(aspect * d + old.width);
    if (width == old.width) width = static_cast<int>(a / aspect + width);
    v->width = width;
    v->x = static_cast<int>(old.x - static_cast<double>(d) * qx / old.width);
  } else {
    const float s = static_cast<float>(hs) / old.height;
    const int qy = RoundLikeQt(py / s);
    const float d = a / s;
    int height = static_cast<int>(old.height + d);
    if (height == old.height) height = static_cast<int>(height + a);
    v->height = height;
    v->y = static_cast<int>(old.y - static_cast<double>(d) * qy / old.height);
  }
  return true;
}

int ZoomStep(const ViewportRect &v, int larger_side, bool zoom_in) {
  int step = larger_side / 30;
  if (!zoom_in) return step;
  // For larger_side 3000 the step is 100; a 105x200 viewport would keep only 5, so the step
  // becomes 95.
  if (v.width - step <= 10 || v.height - step <= 10) step = std::min(v.width, v.height) - 10;
  return -step;
}

// Undoes the offset, then the scale, then adds the origin: offset 100, scale 2, origin 50 turn x
// 300 into 150. Results are not bounded, so -1 can also come from a valid geometry.
void ItemToImage(const DrawGeometry &g, double x, double y, int *out_x, int *out_y) {
  if (!g.valid) {
    *out_x = -1;
    *out_y = -1;
    return;
  }
  *out_x = static_cast<int>((x - g.offset_x) / g.scale_x + g.origin_x);
  *out_y = static_cast<int>((y - g.offset_y) / g.scale_y + g.origin_y);
}

void ImageToItem(const DrawGeometry &g, double x, double y, int *out_x, int *out_y) {
  if (!g.valid) {
    *out_x = -1;
    *out_y = -1;
    return;
  }
  *out_x = static_cast<int>((x - g.origin_x) * g.scale_x + g.offset_x);
  *out_y = static_cast<int>((y - g.origin_y) * g.scale_y + g.offset_y);
}

void HoverPosition(const DrawGeometry &g, double x, double y, int image_width, int image_height, float *out_x,
                   float *out_y) {
  *out_x = -1;
  *out_y = -1;
  if (!g.valid) return;
  const float mx = static_cast<float>((x - g.offset_x) / g.scale_x + g.origin_x);
  const float my = static_cast<float>((y - g.offset_y) / g.scale_y + g.origin_y);
  // Both edges count as inside, so mx may equal image_width. One coordinate outside leaves both
  // outputs at -1.
  if (mx < 0 || mx > image_width || my < 0 || my > image_height) return;
  *out_x = mx;
  *out_y = my;
}

bool IsDoubleTap(bool has_previous, int64_t elapsed_ms, int distance) {
  return has_previous && elapsed_ms <= 500 && distance < 15;
}

// Fingers moving apart make diff negative, which zooms in: 100 to 130 gives -30. On false, *amount
// is not written.
bool PinchStep(const ViewportRect &v, int f, int g, int larger_side, float previous, float distance,
               float *amount) {
  if (previous == -1.0f) return false;
  const float diff = previous - distance;
  if (diff < 0 && (v.width - f <= 10 || v.height - g <= 10)) return false;
  if (diff > 0) {
    // Zooming out stops once the shorter side plus its step passes twice larger_side: for 1000, a
    // sum of 2000 passes and 2002 is refused.
    const int t = v.width < v.height ? v.width + f : v.height + g;
    if (t / 2 > larger_side) return false;
  }
  *amount = diff;
  return true;
}

}  // namespace zandel_sdk

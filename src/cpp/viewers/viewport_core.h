#pragma once
// The pure geometry under every painted viewer: a viewport (a rectangle of the
// source picture, in source pixels) letterboxed into the item, its clamp,
// rescale, zoom, pan and the conversions between item and source points.
// Plain values, no Qt and no locks; the items call it under their viewport lock.
#include <cstdint>

namespace zandel_sdk {

struct ViewportRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ViewportRect &o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const ViewportRect &o) const { return !(*this == o); }
};

// Where the viewport lands in the item: the source's aspect letterboxed into
// the item (target rectangle at the offset), the viewport stretched into it.
struct DrawGeometry {
  int origin_x = 0;
  int origin_y = 0;
  float aspect = 0;
  float scale_x = 0;
  float scale_y = 0;
  int offset_x = 0;
  int offset_y = 0;
  int target_x = 0;
  int target_y = 0;
  int target_width = 0;
  int target_height = 0;
  // Source, viewport and target rectangle all have an area: only then are the
  // scales finite and non-zero, so conversions and drawing make sense.
  bool valid = false;
};

// Qt's qRound for doubles and floats (half away from zero for negatives as Qt does).
int RoundLikeQt(double value);

// Letterboxes a source_width x source_height source into an item of
// item_width x item_height and stretches `viewport` into the drawn rectangle.
DrawGeometry ComputeDrawGeometry(const ViewportRect &viewport, int source_width, int source_height,
                                 double item_width, double item_height);

// Brings the viewport inside a source_width x source_height source (x, y
// reset to 0 when outside, empty sides to the whole source, overhangs cut).
// True when anything changed.
bool ClampViewport(ViewportRect *viewport, int source_width, int source_height);

// Scales one viewport axis (position and length) from a source side of
// `recorded` to one of `now`, keeping the same part in view; a recorded side
// of 0 changes nothing.
void RescaleViewportAxis(int *position, int *length, float recorded, float now);

// Pans by (dx, dy): each axis moves only when the moved viewport stays inside
// image_width x image_height.
void MoveViewport(ViewportRect *viewport, int dx, int dy, int image_width, int image_height);

// One zoom step of `amount` source pixels about the item point (px, py)
// (amount < 0 zooms in). `aspect` is source width / source height. Returns
// false when nothing may change: no axis enabled, or source, viewport or
// aspect empty. Does not clamp (the next prepare does).
bool ZoomViewport(ViewportRect *viewport, double px, double py, float amount, int source_width,
                  int source_height, float aspect, bool horizontal, bool vertical);

// The wheel and button zoom step for a source whose larger side is
// `larger_side`: larger_side / 30, limited when zooming in so that no side
// falls to 10 pixels or below. Returns the signed amount for ZoomViewport.
int ZoomStep(const ViewportRect &viewport, int larger_side, bool zoom_in);

// Item point to source point (truncated) and back; (-1, -1) while the
// geometry is not valid.
void ItemToImage(const DrawGeometry &g, double x, double y, int *out_x, int *out_y);
void ImageToItem(const DrawGeometry &g, double x, double y, int *out_x, int *out_y);

// The hover position in source pixels of an item point, or (-1, -1) outside
// the image_width x image_height picture or while the geometry is not valid.
void HoverPosition(const DrawGeometry &g, double x, double y, int image_width, int image_height, float *out_x,
                   float *out_y);

// A one-finger touch at `distance` (Manhattan) from the last drag start,
// `elapsed_ms` after it, is a double tap.
bool IsDoubleTap(bool has_previous, int64_t elapsed_ms, int distance);

// One pinch step: `previous` is the last accepted finger distance (-1: none)
// and `distance` the new one. f, g are the item's sides / 30, `larger_side` as
// for ZoomStep. Returns true when the step zooms, with the amount in *amount.
bool PinchStep(const ViewportRect &viewport, int f, int g, int larger_side, float previous, float distance,
               float *amount);

}  // namespace zandel_sdk

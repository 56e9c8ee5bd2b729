/*
 * Turns mouse, wheel, touch and hover input into changes of a viewport rectangle and derives the
 * draw geometry from it. Input handlers turn item positions into steps and end in MoveViewport,
 * ZoomAt or ResetViewport, which edit the viewport under the lock, record the sizes it belongs to,
 * then emit viewportChanged and request a repaint. Size changes take another path: the new size is
 * stored first, then a slot rescales the viewport from the recorded size to the new one. The mutex
 * is not recursive, so a locked block must end before another locking method is called.
 */
#include "flickable_painted_item.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zandel_sdk {

QmltypeFlickablePaintedItem::QmltypeFlickablePaintedItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
  // An item receives no mouse buttons and no hover events until it asks for them. The hover value
  // has to match the initial accept_hover_, since SetAcceptHoverEvent returns early when the
  // requested value equals that field.
  setAcceptTouchEvents(true);
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptHoverEvents(true);
}

QmltypeFlickablePaintedItem::~QmltypeFlickablePaintedItem() = default;

float QmltypeFlickablePaintedItem::GetMousePosX() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return mouse_x_;
}

float QmltypeFlickablePaintedItem::GetMousePosY() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return mouse_y_;
}

// Each of these getters takes its own snapshot, and ClampViewport may run on another thread in
// between. Code that needs the four numbers to belong together calls GetViewport once.
int QmltypeFlickablePaintedItem::GetViewportX() const { return GetViewport().x; }
int QmltypeFlickablePaintedItem::GetViewportY() const { return GetViewport().y; }
int QmltypeFlickablePaintedItem::GetViewportWidth() const { return GetViewport().width; }
int QmltypeFlickablePaintedItem::GetViewportHeight() const { return GetViewport().height; }

ViewportRect QmltypeFlickablePaintedItem::GetViewport() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return viewport_;
}

int QmltypeFlickablePaintedItem::GetImageWidth() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return image_width_;
}

int QmltypeFlickablePaintedItem::GetImageHeight() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return image_height_;
}

DrawGeometry QmltypeFlickablePaintedItem::GetDrawGeometry() const {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return geometry_;
}

void QmltypeFlickablePaintedItem::SetAcceptHoverEvent(bool accept) {
  if (accept == accept_hover_) return;
  accept_hover_ = accept;
  setAcceptHoverEvents(accept);
  emit acceptHoverEventChanged(accept);
}

QPoint QmltypeFlickablePaintedItem::GetItemToImageCoord(QPoint point) {
  // Recomputes instead of reading geometry_, because SetViewport, MoveViewport and ZoomAt change
  // the viewport without refreshing the geometry.
  const DrawGeometry g = UpdateDrawGeometry();
  int x = -1;
  int y = -1;
  ItemToImage(g, point.x(), point.y(), &x, &y);
  return QPoint(x, y);
}

QPoint QmltypeFlickablePaintedItem::GetImageToItemCoord(QPoint point) {
  const DrawGeometry g = UpdateDrawGeometry();
  int x = -1;
  int y = -1;
  ImageToItem(g, point.x(), point.y(), &x, &y);
  return QPoint(x, y);
}

void QmltypeFlickablePaintedItem::SetViewport(QPoint point, QSize size) {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    viewport_ = ViewportRect{point.x(), point.y(), size.width(), size.height()};
    // Recorded together with the rectangle, so a later resize scales from the sizes this rectangle
    // was set under.
    __RecordSizes();
  }
  emit viewportChanged();
}

void QmltypeFlickablePaintedItem::ZoomIn() { __ZoomAboutCentre(true); }

void QmltypeFlickablePaintedItem::ZoomOut() { __ZoomAboutCentre(false); }

// Takes the lock itself, so callers must not hold it. The locked block ends before ZoomAt, which
// locks the same mutex. A picture drawn at x 100 with width 600 gives a centre x of 400.
void QmltypeFlickablePaintedItem::__ZoomAboutCentre(bool zoom_in) {
  int step = 0;
  QPoint centre;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    step = ZoomStep(viewport_, __LargerSourceSide(), zoom_in);
    const DrawGeometry g = __UpdateDrawGeometry();
    // About the centre of the drawn picture, an item position as ZoomAt expects.
    centre = QPoint(g.target_x + g.target_width / 2, g.target_y + g.target_height / 2);
  }
  ZoomAt(centre, static_cast<float>(step));
}

void QmltypeFlickablePaintedItem::MoveViewport(QPoint direction) {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    // The namespace is needed: inside the class the plain name finds this method, not the free
    // function.
    zandel_sdk::MoveViewport(&viewport_, direction.x(), direction.y(), image_width_, image_height_);
    __RecordSizes();
  }
  emit viewportChanged();
  RequestUpdate(QRect());
}

void QmltypeFlickablePaintedItem::RequestUpdate(const QRect &rect) {
  emit updateRequested();
  if (paint_directly_) update(rect);
}

void QmltypeFlickablePaintedItem::FitViewportToImage(bool on) {
  // Both fit modes share these two connections, so enabling one removes the other, and passing
  // false removes whichever is active. fit_source_ keeps its last value when fitting is off, so
  // clamping and zooming go on using that source.
  for (auto &c : fit_connections_) disconnect(c);
  if (!on) return;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    fit_source_ = 1;
  }
  fit_connections_[0] = connect(this, &QmltypeFlickablePaintedItem::inputImageSizeChanged, this,
                                &QmltypeFlickablePaintedItem::__RescaleImage);
}

void QmltypeFlickablePaintedItem::FitViewportToItem(bool on) {
  for (auto &c : fit_connections_) disconnect(c);
  if (!on) return;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    fit_source_ = 0;
  }
  fit_connections_[0] =
      connect(this, &QQuickItem::widthChanged, this, &QmltypeFlickablePaintedItem::__RescaleWidth);
  fit_connections_[1] =
      connect(this, &QQuickItem::heightChanged, this, &QmltypeFlickablePaintedItem::__RescaleHeight);
}

// Runs on inputImageSizeChanged, after SetImageSize stored the new size but left the recorded one
// alone. The recorded fields therefore still hold the old size as the starting point, and
// __RecordSizes has to come last or that size would be lost.
void QmltypeFlickablePaintedItem::__RescaleImage() {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    RescaleViewportAxis(&viewport_.x, &viewport_.width, recorded_image_width_, image_width_);
    RescaleViewportAxis(&viewport_.y, &viewport_.height, recorded_image_height_, image_height_);
    __RecordSizes();
  }
  emit viewportChanged();
}

void QmltypeFlickablePaintedItem::__RescaleWidth() {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    RescaleViewportAxis(&viewport_.x, &viewport_.width, recorded_item_width_,
                        static_cast<float>(static_cast<int>(item_width_)));
    // Records the width only. When an item goes from 800x600 to 400x300, item_height_ is already
    // 300 here, but __RescaleHeight still needs the recorded 600; __RecordSizes would overwrite
    // it.
    recorded_item_width_ = static_cast<float>(item_width_);
  }
  emit viewportChanged();
}

void QmltypeFlickablePaintedItem::__RescaleHeight() {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    RescaleViewportAxis(&viewport_.y, &viewport_.height, recorded_item_height_,
                        static_cast<float>(static_cast<int>(item_height_)));
    recorded_item_height_ = static_cast<float>(item_height_);
  }
  emit viewportChanged();
}

DrawGeometry QmltypeFlickablePaintedItem::UpdateDrawGeometry() {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  return __UpdateDrawGeometry();
}

// Stores the result as well as returning it: GetDrawGeometry and hoverMoveEvent read the stored
// copy.
DrawGeometry QmltypeFlickablePaintedItem::__UpdateDrawGeometry() {
  int ws = 0;
  int hs = 0;
  __SourceSize(&ws, &hs);
  geometry_ = ComputeDrawGeometry(viewport_, ws, hs, item_width_, item_height_);
  return geometry_;
}

void QmltypeFlickablePaintedItem::ClampViewport() {
  ViewportRect unused;
  ClampAndUpdateGeometry(&unused);
}

DrawGeometry QmltypeFlickablePaintedItem::ClampAndUpdateGeometry(ViewportRect *viewport) {
  bool changed = false;
  DrawGeometry g;
  {
    // One locked block covers the clamp, the geometry and the returned copy, so they match each
    // other even if the GUI thread moves the viewport right afterwards. The signal waits for the
    // unlock, as a directly connected slot calling a getter would lock the mutex a second time.
    std::lock_guard<std::mutex> lock(viewport_lock_);
    int ws = 0;
    int hs = 0;
    __SourceSize(&ws, &hs);
    changed = zandel_sdk::ClampViewport(&viewport_, ws, hs);
    if (changed) __RecordSizes();
    g = __UpdateDrawGeometry();
    *viewport = viewport_;
  }
  if (changed) emit viewportChanged();
  return g;
}

void QmltypeFlickablePaintedItem::ResetViewport() {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    int ws = 0;
    int hs = 0;
    __SourceSize(&ws, &hs);
    viewport_ = ViewportRect{0, 0, ws, hs};
    __RecordSizes();
  }
  emit viewportChanged();
  RequestUpdate(QRect());
}

void QmltypeFlickablePaintedItem::ZoomAt(QPoint position, float amount) {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    int ws = 0;
    int hs = 0;
    __SourceSize(&ws, &hs);
    // The test avoids dividing by a zero height while the source has no size; 1920x1080 gives
    // about 1.78.
    const float aspect = hs > 0 ? static_cast<float>(ws) / static_cast<float>(hs) : 0.0f;
    // On false the method leaves without recording sizes, emitting a signal or asking for a
    // repaint.
    if (!ZoomViewport(&viewport_, position.x(), position.y(), amount, ws, hs, aspect, horizontal_zoom_,
                      vertical_zoom_)) {
      return;
    }
    __RecordSizes();
  }
  emit viewportChanged();
  RequestUpdate(QRect());
}

bool QmltypeFlickablePaintedItem::SetImageSize(int width, int height) {
  std::lock_guard<std::mutex> lock(viewport_lock_);
  if (width == image_width_ && height == image_height_) return false;
  image_width_ = width;
  image_height_ = height;
  return true;
}

void QmltypeFlickablePaintedItem::__RecordSizes() {
  recorded_image_width_ = static_cast<float>(image_width_);
  recorded_image_height_ = static_cast<float>(image_height_);
  recorded_item_width_ = static_cast<float>(item_width_);
  recorded_item_height_ = static_cast<float>(item_height_);
}

// The item size is cut to whole pixels: a width of 800.6 counts as 800.
void QmltypeFlickablePaintedItem::__SourceSize(int *width, int *height) const {
  if (fit_source_ == 1) {
    *width = image_width_;
    *height = image_height_;
  } else {
    *width = static_cast<int>(item_width_);
    *height = static_cast<int>(item_height_);
  }
}

int QmltypeFlickablePaintedItem::__LargerSourceSide() const {
  if (fit_source_ == 1) return std::max(image_width_, image_height_);
  return static_cast<int>(std::max(item_height_, item_width_));
}

void QmltypeFlickablePaintedItem::geometryChanged(const QRectF &new_geometry, const QRectF &old_geometry) {
  {
    // The pool thread's geometry reads this mirror, never the item itself.
    std::lock_guard<std::mutex> lock(viewport_lock_);
    // Must precede the base call, which emits widthChanged and heightChanged: the rescale slots
    // connected to them read these fields. The lock is released by then because those slots take
    // it.
    item_width_ = new_geometry.width();
    item_height_ = new_geometry.height();
  }
  QQuickPaintedItem::geometryChanged(new_geometry, old_geometry);
}

void QmltypeFlickablePaintedItem::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && contains(event->localPos())) {
    last_press_x_ = event->pos().x();
    last_press_y_ = event->pos().y();
    dragging_ = true;
  } else {
    // The base handler ignores the event, so a press that starts no drag can go on to other items.
    QQuickItem::mousePressEvent(event);
  }
  emit mousePressed(event);
}

void QmltypeFlickablePaintedItem::__DragTo(const QPoint &position) {
  ViewportRect v = GetViewport();
  double iw = 0;
  double ih = 0;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    iw = item_width_;
    ih = item_height_;
  }
  if (v.width > 0 && v.height > 0) {
    // Mean of item pixels per source pixel over both axes. An 800x600 item showing 400x300 gives
    // 2, so a drag from x 100 to 80 moves the viewport 10 source pixels to the right. An item
    // without a size gives 0 and skips the move.
    const float s = static_cast<float>((iw / v.width + ih / v.height) * 0.5);
    if (s > 0.0f && std::isfinite(s)) {
      MoveViewport(QPoint(RoundLikeQt((last_press_x_ - position.x()) / s),
                          RoundLikeQt((last_press_y_ - position.y()) / s)));
    }
  }
  // Updated even when no move was made, so each event measures from the previous one and not from
  // the press.
  last_press_x_ = position.x();
  last_press_y_ = position.y();
}

void QmltypeFlickablePaintedItem::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_) return;
  __DragTo(event->pos());
}

void QmltypeFlickablePaintedItem::mouseReleaseEvent(QMouseEvent *) { dragging_ = false; }

void QmltypeFlickablePaintedItem::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && contains(event->localPos())) ResetViewport();
}

void QmltypeFlickablePaintedItem::touchUngrabEvent() {
  dragging_ = false;
  pinch_distance_ = -1;
}

void QmltypeFlickablePaintedItem::wheelEvent(QWheelEvent *event) {
  // Only the sign counts: 120 and 15 both ask for a zoom in. Purely sideways scrolling has no y
  // part and is dropped.
  const int dy = event->angleDelta().y();
  if (dy == 0) return;
  int step = 0;
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    step = ZoomStep(viewport_, __LargerSourceSide(), dy > 0);
  }
  ZoomAt(event->position().toPoint(), static_cast<float>(step));
}

void QmltypeFlickablePaintedItem::touchEvent(QTouchEvent *event) {
  const QList<QTouchEvent::TouchPoint> &points = event->touchPoints();
  if (points.size() == 1) {
    const QPoint p = points.first().pos().toPoint();
    // The code below this branch runs only while no drag is on, as for the first event of a touch
    // or the finger left after a pinch. It sets a new reference position before dragging starts,
    // so the picture does not jump by the distance between two fingers.
    if (dragging_) {
      __DragTo(p);
      return;
    }
    // Measured before position and time are overwritten below. The distance adds both axes: from
    // (100, 100) to (103, 104) it is 7.
    const int distance = std::abs(p.x() - last_press_x_) + std::abs(p.y() - last_press_y_);
    const int64_t elapsed_ms = (clock_->SteadyNs() - tap_start_ns_) / 1000000;
    if (IsDoubleTap(has_tap_, elapsed_ms, distance)) {
      ResetViewport();
      return;
    }
    last_press_x_ = p.x();
    last_press_y_ = p.y();
    tap_start_ns_ = clock_->SteadyNs();
    has_tap_ = true;
    dragging_ = true;
  } else if (points.size() == 2) {
    dragging_ = false;
    const float d = static_cast<float>((points.first().pos() - points.last().pos()).manhattanLength());
    // -1 means that no pinch has begun; a Manhattan length is never negative, so the two cannot
    // clash. The first event with two fingers only stores the starting distance.
    if (pinch_distance_ == -1.0f) {
      pinch_distance_ = d;
      return;
    }
    ViewportRect v;
    int larger = 0;
    double iw = 0;
    double ih = 0;
    {
      std::lock_guard<std::mutex> lock(viewport_lock_);
      v = viewport_;
      larger = __LargerSourceSide();
      iw = item_width_;
      ih = item_height_;
    }
    float amount = 0;
    // The old distance stays until a step is taken, so slow finger movement adds up over several
    // events. A 900x600 item passes 30 and 20 here.
    if (PinchStep(v, static_cast<int>(iw / 30), static_cast<int>(ih / 30), larger, pinch_distance_, d,
                  &amount)) {
      ZoomAt(points.first().pos().toPoint(), amount);
      pinch_distance_ = d;
    }
  } else {
    dragging_ = false;
    pinch_distance_ = -1;
  }
}

void QmltypeFlickablePaintedItem::hoverMoveEvent(QHoverEvent *event) {
  {
    std::lock_guard<std::mutex> lock(viewport_lock_);
    // Uses the stored geometry, so the position refers to the picture as last laid out.
    HoverPosition(geometry_, event->posF().x(), event->posF().y(), image_width_, image_height_, &mouse_x_,
                  &mouse_y_);
  }
  emit mousePosChanged(event);
}

void QmltypeFlickablePaintedItem::hoverLeaveEvent(QHoverEvent *event) { emit hoverLeaved(event); }

}  // namespace zandel_sdk

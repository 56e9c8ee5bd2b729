#pragma once
// zandel_sdk::QmltypeFlickablePaintedItem: the common base of the painted beam
// viewers. A viewport (a rectangle of the source picture, in source pixels) is
// letterboxed into the item; the user pans it by dragging (left button or one
// finger), zooms it with the wheel or a pinch and resets it with a double
// click or a double tap; hovering keeps the pointer's source position.
//
// Threads: events, properties and the invokables run on the GUI thread;
// ClampViewport and UpdateDrawGeometry also run in a viewer's preparation
// task on a pool thread. Lock: `viewport_lock_` guards the viewport, the image
// size, the mirrored item size, the recorded sizes and the draw geometry. It
// is innermost: no other lock is taken and no signal is emitted under it.
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <mutex>

#include "clock.h"
#include "viewport_core.h"

class QHoverEvent;
class QMouseEvent;
class QTouchEvent;
class QWheelEvent;

namespace zandel_sdk {

class QmltypeFlickablePaintedItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(float mousePosX READ GetMousePosX NOTIFY mousePosChanged)
  Q_PROPERTY(float mousePosY READ GetMousePosY NOTIFY mousePosChanged)
  Q_PROPERTY(int viewportX READ GetViewportX NOTIFY viewportChanged)
  Q_PROPERTY(int viewportY READ GetViewportY NOTIFY viewportChanged)
  Q_PROPERTY(int viewportWidth READ GetViewportWidth NOTIFY viewportChanged)
  Q_PROPERTY(int viewportHeight READ GetViewportHeight NOTIFY viewportChanged)
  Q_PROPERTY(int imageWidth READ GetImageWidth NOTIFY inputImageSizeChanged)
  Q_PROPERTY(int imageHeight READ GetImageHeight NOTIFY inputImageSizeChanged)
  Q_PROPERTY(
      bool acceptHoverEvent READ GetAcceptHoverEvent WRITE SetAcceptHoverEvent NOTIFY acceptHoverEventChanged)

 public:
  explicit QmltypeFlickablePaintedItem(QQuickItem *parent = nullptr);
  ~QmltypeFlickablePaintedItem() override;

  // The clock of the double tap (RealClock() by default; tests give a
  // SimulatedClock that outlives the item). GUI thread, before use.
  void SetClock(Clock &clock) { clock_ = &clock; }

  // Property READs; GUI thread, take the viewport lock.
  virtual float GetMousePosX() const;
  virtual float GetMousePosY() const;
  int GetViewportX() const;
  int GetViewportY() const;
  int GetViewportWidth() const;
  int GetViewportHeight() const;
  ViewportRect GetViewport() const;
  int GetImageWidth() const;
  int GetImageHeight() const;
  bool GetAcceptHoverEvent() const { return accept_hover_; }
  void SetAcceptHoverEvent(bool accept);

  // Conversions through the current draw geometry; (-1, -1) until source and
  // viewport have an area. GUI thread.
  Q_INVOKABLE QPoint GetItemToImageCoord(QPoint point);
  Q_INVOKABLE QPoint GetImageToItemCoord(QPoint point);
  // Sets the viewport as given (no clamp; the next prepare clamps).
  Q_INVOKABLE void SetViewport(QPoint point, QSize size);
  Q_INVOKABLE void ZoomIn();
  Q_INVOKABLE void ZoomOut();
  Q_INVOKABLE void MoveViewport(QPoint direction);

  // The letterbox geometry of the last UpdateDrawGeometry. Any thread.
  DrawGeometry GetDrawGeometry() const;

 signals:
  void mousePosChanged(QHoverEvent *event);
  bool acceptHoverEventChanged(bool accept);
  void hoverLeaved(QHoverEvent *event);
  void viewportChanged();
  void inputImageSizeChanged();
  void mousePressed(QMouseEvent *event);
  void updateRequested();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void touchUngrabEvent() override;
  void wheelEvent(QWheelEvent *event) override;
  void touchEvent(QTouchEvent *event) override;
  void hoverMoveEvent(QHoverEvent *event) override;
  void hoverLeaveEvent(QHoverEvent *event) override;
  void geometryChanged(const QRectF &new_geometry, const QRectF &old_geometry) override;
  // Emits updateRequested and, painting directly, schedules a repaint of
  // `rect` (empty: the whole item). GUI thread.
  virtual void RequestUpdate(const QRect &rect);

  // Which source the viewport lives in: the viewer's picture or the item.
  void FitViewportToImage(bool on);
  void FitViewportToItem(bool on);
  // Letterbox geometry (any thread; takes the viewport lock).
  DrawGeometry UpdateDrawGeometry();
  // Brings the viewport inside the source; emits viewportChanged (queued to
  // GUI receivers) when it changed. Any thread; takes the viewport lock.
  void ClampViewport();
  // Clamp and geometry in one step under the lock; returns the geometry and
  // the clamped viewport. Any thread.
  DrawGeometry ClampAndUpdateGeometry(ViewportRect *viewport);
  void ResetViewport();
  void ZoomAt(QPoint position, float amount);
  // Sets the picture size (`imageWidth`, `imageHeight`); true when it changed
  // (the caller emits inputImageSizeChanged after its own locks). Any thread.
  bool SetImageSize(int width, int height);

  void SetPaintDirectly(bool on) { paint_directly_ = on; }
  void SetZoomAxes(bool horizontal, bool vertical) {
    horizontal_zoom_ = horizontal;
    vertical_zoom_ = vertical;
  }

  mutable std::mutex viewport_lock_;

 private:
  // Callers hold `viewport_lock_`.
  void __RecordSizes();
  void __SourceSize(int *width, int *height) const;
  int __LargerSourceSide() const;
  DrawGeometry __UpdateDrawGeometry();
  void __DragTo(const QPoint &position);
  void __ZoomAboutCentre(bool zoom_in);
  void __RescaleImage();
  void __RescaleWidth();
  void __RescaleHeight();

  bool paint_directly_ = true;
  QMetaObject::Connection fit_connections_[2];
  Clock *clock_ = &RealClock();
  int64_t tap_start_ns_ = 0;
  bool has_tap_ = false;
  int last_press_x_ = 0;
  int last_press_y_ = 0;
  bool dragging_ = false;
  float pinch_distance_ = -1;
  float mouse_x_ = -1;
  float mouse_y_ = -1;
  bool accept_hover_ = true;
  bool horizontal_zoom_ = true;
  bool vertical_zoom_ = true;

  // Guarded by `viewport_lock_`.
  float recorded_image_width_ = 0;
  float recorded_image_height_ = 0;
  float recorded_item_width_ = 0;
  float recorded_item_height_ = 0;
  ViewportRect viewport_;
  int fit_source_ = 0;
  int image_width_ = 0;
  int image_height_ = 0;
  double item_width_ = 0;
  double item_height_ = 0;
  DrawGeometry geometry_;
};

}  // namespace zandel_sdk

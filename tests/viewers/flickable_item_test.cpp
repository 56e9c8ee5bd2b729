// The flickable item's viewport under synthesised mouse, wheel, touch and
// hover events, on an item without a window.
#include <gtest/gtest.h>

#include <QHoverEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <memory>

#include "clock.h"
#include "flickable_painted_item.h"

namespace zandel_sdk {
namespace {

// Opens the protected handlers of the item to the tests.
class TestItem : public QmltypeFlickablePaintedItem {
 public:
  // Selects which size the viewport is scaled with when it changes: that of the picture (the
  // default) or that of the item. The two rescale tests cover one each.
  explicit TestItem(bool fit_image = true) {
    if (fit_image) {
      FitViewportToImage(true);
    } else {
      FitViewportToItem(true);
    }
  }
  void paint(QPainter *) override {}
  void SetPicture(int w, int h) {
    if (SetImageSize(w, h)) emit inputImageSizeChanged();
  }
  // Calls the handler directly, without Qt's event delivery, and keeps the accepted flag because
  // the event is normally deleted here. A caller that passes `out` gets the event and must delete
  // it.
  void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton, QMouseEvent **out = nullptr) {
    auto *e = new QMouseEvent(QEvent::MouseButtonPress, p, b, b, Qt::NoModifier);
    // Set beforehand, so a false flag afterwards can only come from the handler.
    e->setAccepted(true);
    mousePressEvent(e);
    last_accepted_ = e->isAccepted();
    if (out) {
      *out = e;
    } else {
      delete e;
    }
  }
  void Move(QPoint p) {
    // In a move event no button has changed, so the first button argument is NoButton, while the
    // second says that the left one is held.
    QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    mouseMoveEvent(&e);
  }
  void Release(QPoint p) {
    // Qt reports the buttons as they are after the event, so the released one is no longer among
    // those held.
    QMouseEvent e(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&e);
  }
  void DoubleClick(QPoint p) {
    QMouseEvent e(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mouseDoubleClickEvent(&e);
  }
  void Wheel(QPoint at, int dy) {
    // `dy` is the angle in eighths of a degree; 120 is one notch of a common mouse wheel.
    QWheelEvent e{QPointF(at),  QPointF(at),    QPoint(),          QPoint(0, dy),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false};
    wheelEvent(&e);
  }
  void Touch(const std::vector<QPointF> &points) {
    QList<QTouchEvent::TouchPoint> list;
    int id = 0;
    for (const QPointF &point : points) {
      // Ids follow the position in the list, so the first finger keeps id 0 from one call to the
      // next.
      QTouchEvent::TouchPoint t(id++);
      t.setPos(point);
      t.setState(Qt::TouchPointMoved);
      list.append(t);
    }
    // Every touch is sent as an update, even the first one, so the item has to detect the start of
    // a drag or pinch from its own state.
    QTouchEvent e(QEvent::TouchUpdate, nullptr, Qt::NoModifier, Qt::TouchPointMoved, list);
    touchEvent(&e);
  }
  void Ungrab() { touchUngrabEvent(); }
  void Hover(QPointF p) {
    QHoverEvent e(QEvent::HoverMove, p, p);
    hoverMoveEvent(&e);
  }
  DrawGeometry Geometry() { return UpdateDrawGeometry(); }
  void Clamp() { ClampViewport(); }
  void Zoom(QPoint p, float a) { ZoomAt(p, a); }
  bool last_accepted_ = false;
};

ViewportRect V(int x, int y, int w, int h) { return ViewportRect{x, y, w, h}; }

TEST(FlickableItem, WholeImageInViewIsLetterboxedAndHoverIsInSourcePixels) {
  TestItem item;
  item.setSize(QSizeF(600, 500));
  item.SetPicture(2448, 2048);
  item.Clamp();
  EXPECT_EQ(item.GetViewport(), V(0, 0, 2448, 2048));
  const DrawGeometry g = item.Geometry();
  // The height limits the scale: 500 / 2048 = 0.2441, so the width is 2448 * 0.2441 = 597.7, cut
  // to 597. The 3 pixels left over are halved to 1.5, cut to 1.
  EXPECT_EQ(g.target_x, 1);
  EXPECT_EQ(g.target_y, 0);
  EXPECT_EQ(g.target_width, 597);
  EXPECT_EQ(g.target_height, 500);
  QSignalSpy pos(&item, &QmltypeFlickablePaintedItem::mousePosChanged);
  item.Hover(QPointF(300, 250));
  // One item pixel covers 2448 / 597 = 4.1 source pixels, hence the tolerance: (300 - 1) * 4.1 is
  // about 1226.
  EXPECT_NEAR(item.GetMousePosX(), 1224, 5);
  EXPECT_NEAR(item.GetMousePosY(), 1024, 1);
  item.Hover(QPointF(0.5, 250));  // the bar left of the picture
  EXPECT_EQ(item.GetMousePosX(), -1.0f);
  // The point is level with the picture, yet y is -1 as well: outside the picture both coordinates
  // are given up together.
  EXPECT_EQ(item.GetMousePosY(), -1.0f);
  EXPECT_EQ(pos.count(), 2);
  // Round trip through the invokables.
  const QPoint item_point = item.GetImageToItemCoord(QPoint(1224, 1024));
  EXPECT_NEAR(item_point.x(), 300, 1);
  EXPECT_NEAR(item_point.y(), 250, 1);
  const QPoint back = item.GetItemToImageCoord(item_point);
  EXPECT_NEAR(back.x(), 1224, 5);
  EXPECT_NEAR(back.y(), 1024, 5);
}

TEST(FlickableItem, ZeroSizesGiveMinusOneAndZoomNothing) {
  TestItem item;  // 0 x 0 item, no picture, 0 x 0 viewport
  QSignalSpy changed(&item, &QmltypeFlickablePaintedItem::viewportChanged);
  EXPECT_EQ(item.GetItemToImageCoord(QPoint(10, 10)), QPoint(-1, -1));
  EXPECT_EQ(item.GetImageToItemCoord(QPoint(10, 10)), QPoint(-1, -1));
  item.Hover(QPointF(3, 3));
  EXPECT_EQ(item.GetMousePosX(), -1.0f);
  item.ZoomIn();
  item.ZoomOut();
  item.Wheel(QPoint(1, 1), 120);
  item.Touch({QPointF(0, 0), QPointF(10, 10)});
  // The distance differs from that of the touch before, so this would be a zoom if there were
  // anything to zoom.
  item.Touch({QPointF(0, 0), QPointF(30, 30)});
  EXPECT_EQ(changed.count(), 0);
  // An unclamped SetViewport with a zero side keeps the conversions safe.
  item.setSize(QSizeF(600, 500));
  item.SetPicture(640, 480);
  item.SetViewport(QPoint(0, 0), QSize(0, 100));
  EXPECT_EQ(item.GetViewport(), V(0, 0, 0, 100));  // stored as given
  EXPECT_EQ(item.GetItemToImageCoord(QPoint(10, 10)), QPoint(-1, -1));
  item.Hover(QPointF(300, 250));
  EXPECT_EQ(item.GetMousePosX(), -1.0f);
}

TEST(FlickableItem, SetViewportStoresUnclampedAndTheClampRepairsIt) {
  TestItem item;
  item.setSize(QSizeF(640, 480));
  item.SetPicture(640, 480);
  QSignalSpy changed(&item, &QmltypeFlickablePaintedItem::viewportChanged);
  QSignalSpy update(&item, &QmltypeFlickablePaintedItem::updateRequested);
  item.SetViewport(QPoint(600, -20), QSize(400, 400));
  EXPECT_EQ(item.GetViewport(), V(600, -20, 400, 400));
  EXPECT_EQ(changed.count(), 1);
  // Storing a viewport announces the viewport but asks for no new picture.
  EXPECT_EQ(update.count(), 0);
  item.Clamp();
  // The clamp cuts the size and does not push the rectangle back: x stays at 600, so the width
  // shrinks to 640 - 600 = 40. Only the negative y moves, to 0, and the height of 400 then fits
  // into 480.
  EXPECT_EQ(item.GetViewport(), V(600, 0, 40, 400));
  EXPECT_EQ(changed.count(), 2);
}

TEST(FlickableItem, ImageRescaleKeepsThePartInView) {
  TestItem item;
  item.setSize(QSizeF(500, 400));
  item.SetPicture(1000, 800);
  item.SetViewport(QPoint(100, 80), QSize(200, 160));
  // Both sides of the picture halve, so all four viewport numbers halve too and the same
  // tenth-from-the-left part stays in view.
  item.SetPicture(500, 400);
  EXPECT_EQ(item.GetViewport(), V(50, 40, 100, 80));
}

TEST(FlickableItem, ItemRescaleFollowsTheItemSize) {
  TestItem item(false);
  item.setSize(QSizeF(1000, 800));
  item.SetViewport(QPoint(100, 80), QSize(200, 160));
  // No picture is set in this test: the scale 500 / 1000 comes from the item alone.
  item.setSize(QSizeF(500, 400));
  EXPECT_EQ(item.GetViewport(), V(50, 40, 100, 80));
}

TEST(FlickableItem, WheelZoomStopsAtTenPixels) {
  TestItem item;
  item.setSize(QSizeF(600, 600));
  item.SetPicture(600, 600);
  QSignalSpy changed(&item, &QmltypeFlickablePaintedItem::viewportChanged);
  item.SetViewport(QPoint(0, 0), QSize(20, 20));
  item.Wheel(QPoint(300, 300), 120);
  // Step 600 / 30 = 20 would leave nothing: it becomes 10, which ZoomAt
  // divides by the magnification (30): one pixel off each side.
  EXPECT_EQ(item.GetViewport(), V(0, 0, 19, 19));
  item.SetViewport(QPoint(0, 0), QSize(10, 10));
  const int before = changed.count();
  item.Wheel(QPoint(300, 300), 120);
  EXPECT_EQ(item.GetViewport(), V(0, 0, 10, 10));
  EXPECT_EQ(changed.count(), before + 1);  // told, though nothing changed
  // A wheel event without vertical movement is no zoom step, so unlike the blocked step above it
  // is not even announced.
  item.Wheel(QPoint(300, 300), 0);
  EXPECT_EQ(changed.count(), before + 1);
  // Zoom out from the whole picture: no limit, the next clamp repairs it.
  item.SetViewport(QPoint(0, 0), QSize(600, 600));
  // The step is again 600 / 30 = 20, now at magnification 1, so 600 grows to 620. Zooming about
  // the corner (0, 0) leaves the origin where it is.
  item.Wheel(QPoint(0, 0), -120);
  EXPECT_EQ(item.GetViewport(), V(0, 0, 620, 620));
  item.Clamp();
  EXPECT_EQ(item.GetViewport(), V(0, 0, 600, 600));
}

TEST(FlickableItem, ZoomInAndOutAboutTheViewCentre) {
  TestItem item;
  item.setSize(QSizeF(600, 600));
  item.SetPicture(600, 600);
  // The viewport must hold the whole picture first, since ZoomIn does nothing on an empty one.
  item.Clamp();
  item.ZoomIn();
  const ViewportRect in = item.GetViewport();
  EXPECT_LT(in.width, 600);
  // The centre of the view stays (within the rounding of one step).
  EXPECT_NEAR(in.x + in.width / 2.0, 300, 2);
  EXPECT_NEAR(in.y + in.height / 2.0, 300, 2);
  item.ZoomOut();
  EXPECT_NEAR(item.GetViewport().width, 600, 2);
}

TEST(FlickableItem, DragMovesEachAxisOnlyInsideTheImage) {
  TestItem item;
  item.setSize(QSizeF(1000, 800));
  item.SetPicture(1000, 800);
  item.SetViewport(QPoint(500, 0), QSize(500, 400));
  item.Press(QPoint(500, 400));
  EXPECT_TRUE(item.last_accepted_);
  // Magnification 2: 10 item pixels are 5 source pixels; x would pass the right edge.
  item.Move(QPoint(490, 390));
  EXPECT_EQ(item.GetViewport(), V(500, 5, 500, 400));
  // Measured from the last mouse position, not from the press: 510 - 490 = 20 item pixels, so x
  // goes from 500 to 490. Counted from the press it would be 495. A move refused on one axis is
  // therefore used up, not made good later.
  item.Move(QPoint(510, 390));
  EXPECT_EQ(item.GetViewport(), V(490, 5, 500, 400));
  item.Release(QPoint(510, 390));
  // The event still says that the left button is held, so it is the release that must have ended
  // the drag.
  item.Move(QPoint(0, 0));  // not dragging any more
  EXPECT_EQ(item.GetViewport(), V(490, 5, 500, 400));
  item.DoubleClick(QPoint(10, 10));
  EXPECT_EQ(item.GetViewport(), V(0, 0, 1000, 800));
}

TEST(FlickableItem, RightPressIsLeftToItemsBelowButTold) {
  TestItem item;
  item.setSize(QSizeF(100, 100));
  item.SetPicture(100, 100);
  QSignalSpy pressed(&item, &QmltypeFlickablePaintedItem::mousePressed);
  item.Press(QPoint(50, 50), Qt::RightButton);
  EXPECT_FALSE(item.last_accepted_);
  item.Press(QPoint(500, 50), Qt::LeftButton);  // outside the item
  EXPECT_FALSE(item.last_accepted_);
  item.Press(QPoint(50, 50), Qt::LeftButton);
  EXPECT_TRUE(item.last_accepted_);
  // All three presses are announced, including the two that the item did not accept.
  EXPECT_EQ(pressed.count(), 3);
}

TEST(FlickableItem, DoubleTapByTimeAndDistance) {
  const struct {
    double ms;
    int dx;
    bool resets;
  } cases[] = {{400, 10, true}, {400, 20, false}, {600, 5, false}};
  // The cases place the limits between 400 and 600 ms and between 10 and 20 pixels; they don't fix
  // the exact values. The last two each break one condition only.
  for (const auto &c : cases) {
    // Declared before the item, so it is destroyed after it and stays valid for the item's whole
    // life.
    SimulatedClock clock;
    TestItem item;
    item.SetClock(clock);
    item.setSize(QSizeF(600, 600));
    item.SetPicture(600, 600);
    item.SetViewport(QPoint(100, 100), QSize(200, 200));
    item.Touch({QPointF(100, 100)});  // starts a drag
    // Ends the first touch; without it the next one would continue the drag instead of being a
    // second tap.
    item.Ungrab();
    // Moves the simulated time only, so the result doesn't depend on how fast the test runs.
    clock.AdvanceMs(c.ms);
    item.Touch({QPointF(100 + c.dx, 100)});
    EXPECT_EQ(item.GetViewport() == V(0, 0, 600, 600), c.resets) << c.ms << " ms, " << c.dx << " px";
  }
}

TEST(FlickableItem, BlockedPinchKeepsTheLastAcceptedDistance) {
  TestItem item;
  item.setSize(QSizeF(600, 600));
  item.SetPicture(600, 600);
  item.SetViewport(QPoint(100, 100), QSize(30, 300));
  // The distance is the sum of both axes, 50 + 50 = 100, not the straight line of about 71.
  item.Touch({QPointF(100, 100), QPointF(150, 150)});  // distance 100: measured only
  EXPECT_EQ(item.GetViewport(), V(100, 100, 30, 300));
  item.Touch({QPointF(100, 100), QPointF(175, 175)});  // spread to 150: 30 - 20 <= 10, blocked
  EXPECT_EQ(item.GetViewport(), V(100, 100, 30, 300));
  // This shows which distance was kept: had the blocked pinch stored its 150, the step would be
  // 150 - 90 = 60 instead of 10.
  item.Touch({QPointF(100, 100), QPointF(145, 145)});  // 90: zoom out by 100 - 90 = 10
  ViewportRect expected{100, 100, 30, 300};
  // The expected rectangle comes from ZoomViewport itself, so the test checks the step and the
  // anchor handed to it, not its arithmetic.
  ASSERT_TRUE(ZoomViewport(&expected, 100, 100, 10, 600, 600, 1.0f, true, true));
  EXPECT_EQ(item.GetViewport(), expected);
  // A touch with three points ends the pinch: the next two-point touch only measures.
  item.Touch({QPointF(0, 0), QPointF(1, 1), QPointF(2, 2)});
  // Against the last pinch distance of 90 this spread to 400 would be a large zoom, so an
  // unchanged viewport proves that the pinch was forgotten.
  item.Touch({QPointF(100, 100), QPointF(300, 300)});
  EXPECT_EQ(item.GetViewport(), expected);
}

TEST(FlickableItem, AcceptHoverEventWritesOnlyChanges) {
  TestItem item;
  QSignalSpy spy(&item, &QmltypeFlickablePaintedItem::acceptHoverEventChanged);
  EXPECT_TRUE(item.acceptHoverEvents());
  // Hover is already on, as the line above shows, so writing the same value must stay silent;
  // otherwise a two-way binding could keep triggering itself.
  item.SetAcceptHoverEvent(true);
  EXPECT_EQ(spy.count(), 0);
  item.SetAcceptHoverEvent(false);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy.at(0).at(0).toBool());
  // The item's own getter and Qt's hover flag must agree, so both are read after the one write.
  EXPECT_FALSE(item.acceptHoverEvents());
  EXPECT_FALSE(item.GetAcceptHoverEvent());
  item.SetAcceptHoverEvent(false);
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace zandel_sdk

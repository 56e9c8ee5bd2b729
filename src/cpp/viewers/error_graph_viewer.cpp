/*
 * Plots the x and y errors of the linked model as two curves over one time axis. Setters, resizes
 * and model changes request a prepare, which copies errors and options under the input lock, then
 * draws without it and publishes the picture followed by the hover axis. Mouse hover searches that
 * axis for an index, and the hovered error and time are then looked up in the model by the same
 * index.
 */
#include "error_graph_viewer.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "plot_drawing.h"

namespace zandel_sdk {

QmltypeBeamErrorGraphViewer::QmltypeBeamErrorGraphViewer(QQuickItem *parent) : AsyncDrawer(parent) {
  SetPreparation([this] { QmltypeBeamErrorGraphViewer::Prepare(); });
  connect(this, &QmltypeFlickablePaintedItem::mousePosChanged, this,
          &QmltypeBeamErrorGraphViewer::__SetHoverDataFromMousePos);
  connect(
      this, &QmltypeFlickablePaintedItem::hoverLeaved, this,
      [this] {
        hovered_index_ = -1;
        emit hoveredIdxChanged(-1);
      },
      Qt::DirectConnection);
  // The size is stored in a block of its own, so the mutex is free again before a prepare that
  // needs it is requested.
  connect(this, &QQuickItem::widthChanged, this, [this] {
    {
      std::lock_guard<std::mutex> lock(input_lock_);
      drawing_width_ = static_cast<int>(width());
    }
    RequestPrepare();
  });
  connect(this, &QQuickItem::heightChanged, this, [this] {
    {
      std::lock_guard<std::mutex> lock(input_lock_);
      drawing_height_ = static_cast<int>(height());
    }
    RequestPrepare();
  });
  FitViewportToItem(true);
  SetZoomAxes(true, false);
}

// Stops here rather than leaving it to the base class, because a running preparation uses the
// copy, display and hover members, which are destroyed before the base destructor runs.
QmltypeBeamErrorGraphViewer::~QmltypeBeamErrorGraphViewer() { StopPreparing(); }

// Null is ignored and keeps the former model. Setting the same model twice adds no second
// connection.
void QmltypeBeamErrorGraphViewer::SetModel(BeamDataModel *model) {
  if (!model) return;
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    link_.Set(model);
  }
  connect(model, &BeamDataModel::listModelChanged, this, &AsyncDrawer::RequestPrepare, Qt::UniqueConnection);
}

// False for an equal colour lets the setter return without signal or redraw. The mutex is released
// on return, so slots of the change signal can call the colour getters.
bool QmltypeBeamErrorGraphViewer::__SetColour(QColor *member, const QColor &colour) {
  std::lock_guard<std::mutex> lock(input_lock_);
  if (*member == colour) return false;
  *member = colour;
  return true;
}

QColor QmltypeBeamErrorGraphViewer::GetBackgroundColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return background_;
}
QColor QmltypeBeamErrorGraphViewer::GetPrimaryColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return primary_;
}
QColor QmltypeBeamErrorGraphViewer::GetDxColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return x_colour_;
}
QColor QmltypeBeamErrorGraphViewer::GetDyColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return y_colour_;
}

void QmltypeBeamErrorGraphViewer::SetBackgroundColor(QColor colour) {
  if (!__SetColour(&background_, colour)) return;
  emit backgroundColorChanged(colour);
  RequestPrepare();
}
void QmltypeBeamErrorGraphViewer::SetPrimaryColor(QColor colour) {
  if (!__SetColour(&primary_, colour)) return;
  emit primaryColorChanged(colour);
  RequestPrepare();
}
void QmltypeBeamErrorGraphViewer::SetDxColor(QColor colour) {
  if (!__SetColour(&x_colour_, colour)) return;
  emit dxColorChanged(colour);
  RequestPrepare();
}
void QmltypeBeamErrorGraphViewer::SetDyColor(QColor colour) {
  if (!__SetColour(&y_colour_, colour)) return;
  emit dyColorChanged(colour);
  RequestPrepare();
}

int QmltypeBeamErrorGraphViewer::GetType() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return type_;
}

// An unchanged type returns from inside the locked block. Otherwise the block closes before
// typeChanged, whose listeners read the type through GetType and its lock.
void QmltypeBeamErrorGraphViewer::SetType(int type) {
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    if (type_ == type) return;
    type_ = type;
  }
  emit typeChanged();
  RequestPrepare();
}

// The bound is the model's current list of stored times, so an unreadable model rejects the
// change. Negative indices pass and clear the hover.
void QmltypeBeamErrorGraphViewer::SetHoveredIndex(int index) {
  if (index == hovered_index_ || !link_.HasModel()) return;
  const PlotModelLink::Reader r = link_.GuiReader();
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead() || index >= static_cast<int>(r.model->GetStoredTime().size())) return;
  // Released before the signal: the hovered properties are reread on it and go through the GUI
  // reader themselves.
  guard.Release();
  hovered_index_ = index;
  emit hoveredIdxChanged(index);
}

// Both coordinates come from the same stored error point; the last argument picks y when true.
double QmltypeBeamErrorGraphViewer::GetHoveredDataX() const {
  return link_.GuiHoveredCoordinate(&BeamDataModel::GetStoredError, hovered_index_, false);
}
double QmltypeBeamErrorGraphViewer::GetHoveredDataY() const {
  return link_.GuiHoveredCoordinate(&BeamDataModel::GetStoredError, hovered_index_, true);
}

QDateTime QmltypeBeamErrorGraphViewer::GetHoveredDataTime() const {
  return link_.GuiHoveredTime(hovered_index_);
}

// The column belongs to the axis of the last prepare, so it fits the drawn curves rather than
// entries added since.
int QmltypeBeamErrorGraphViewer::GetHoveredPosition() const {
  if (!link_.Readable()) return -1;
  return AxisColumn(*__Hover(), hovered_index_);
}

// The lock covers just the pointer copy; the axis itself stays alive for as long as the caller
// holds it.
std::shared_ptr<const QmltypeBeamErrorGraphViewer::HoverData> QmltypeBeamErrorGraphViewer::__Hover() const {
  std::lock_guard<std::mutex> lock(hover_lock_);
  return hover_;
}

IndexRange QmltypeBeamErrorGraphViewer::VisibleIndices() const { return __Hover()->range; }

cv::Size QmltypeBeamErrorGraphViewer::DrawingSize() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return cv::Size(drawing_width_, drawing_height_);
}

// Looks up the mouse column in the boundaries between drawn points and emits even when the index
// has not changed.
void QmltypeBeamErrorGraphViewer::__SetHoverDataFromMousePos() {
  const std::shared_ptr<const HoverData> hover = __Hover();
  hovered_index_ = BoundaryIndex(hover->boundaries, QmltypeFlickablePaintedItem::GetMousePosX());
  emit hoveredIdxChanged(hovered_index_);
}

// Signals after painting, so dataMax is reread for the picture on screen.
void QmltypeBeamErrorGraphViewer::paint(QPainter *painter) {
  display_.Paint(painter);
  emit dataMaxChanged();
}

void QmltypeBeamErrorGraphViewer::Prepare() {
  RunPreparation([this] { __Prepare(); });
}

void QmltypeBeamErrorGraphViewer::__Prepare() {
  int type = 0;
  int drawing_width = 0;
  int drawing_height = 0;
  cv::Scalar background, primary, x_colour, y_colour;
  bool consistent = false;
  {
    // Held only for the copy: the GUI thread waits at most that long.
    std::lock_guard<std::mutex> lock(input_lock_);
    const PlotModelLink::Reader r = link_.PrepareReader();
    if (!r.model) return;
    BeamDataReaderGuard guard(r.model, r.id);
    if (!guard.CanRead()) return;
    const auto &stored_time = r.model->GetStoredTime();
    const auto &stored_error = r.model->GetStoredError();
    // Times and errors are paired by index, so lists of different length cannot be plotted and are
    // treated like no data.
    consistent = !stored_time.empty() && stored_time.size() == stored_error.size();
    // Checked even when the lists do not match, so that entries of the former model are gone
    // before the next Take.
    if (r.model != copied_model_) {
      copy_.Clear();
      copied_model_ = r.model;
    }
    // Only what changed since the last prepare is read under the gate.
    if (consistent) {
      copy_.Take(
          stored_time.size(), [&](size_t i) { return stored_time[i]; },
          [&](size_t i) { return stored_error[i]; });
    }
    // Ends the model access as soon as the lists are read; the options below need only the input
    // lock.
    guard.Release();
    type = type_;
    drawing_width = drawing_width_;
    drawing_height = drawing_height_;
    background = BgrOf(background_);
    primary = BgrOf(primary_);
    x_colour = BgrOf(x_colour_);
    y_colour = BgrOf(y_colour_);
  }
  // Replaces picture and hover axis together with empty ones, so no index is found on a plain
  // background. The copy is left as it was for the next matching lists.
  if (!consistent) {
    // No data: the empty background.
    display_.PublishBackground(drawing_width, drawing_height, background, PlotDisplay::Range());
    std::lock_guard<std::mutex> lock(hover_lock_);
    hover_ = std::make_shared<HoverData>();
    return;
  }
  // Brings the copy up to date outside the input lock, so a long series does not hold up the
  // setters.
  copy_.Apply();
  const std::vector<int64_t> &times = copy_.Times();
  const std::vector<cv::Point2d> &errors = copy_.Values();
  if (SetImageSize(drawing_width, drawing_height)) emit inputImageSizeChanged();
  ViewportRect v;
  const DrawGeometry g = ClampAndUpdateGeometry(&v);
  if (!g.valid) return;
  const int w = g.target_width;
  const int h = g.target_height;
  if (w != drawing_width || h != drawing_height) {
    // The rectangle does not fit the canvas: the drawing takes its size.
    std::lock_guard<std::mutex> lock(input_lock_);
    drawing_width_ = w;
    drawing_height_ = h;
  }

  auto hover = std::make_shared<HoverData>(MakeTimeAxis(times, w, v.x, v.width, g.origin_x, g.scale_x));
  const IndexRange range = hover->range;
  // One maximum serves both curves, so their heights can be compared. Visible errors (-3, 1) and
  // (2, -0.5) give m = 3; with none visible it stays 0.
  double m = 0;
  for (int i = range.first; i < range.last; ++i) {
    m = std::max({m, std::fabs(errors[i].x), std::fabs(errors[i].y)});
  }
  const PlotRows rows = ErrorRows(h);

  // Maps unzoomed plot coordinates to picture pixels; curves and frame both use it, so they stay
  // aligned under zoom and pan.
  const auto drawn_x = [&](double x) { return (x - g.origin_x) * g.scale_x; };
  const auto drawn_y = [&](double y) { return (y - g.origin_y) * g.scale_y; };
  // Sized for the whole series so that they share indices with the time axis; just the visible
  // entries are filled and drawn.
  std::vector<double> x_rows(times.size());
  std::vector<double> y_rows(times.size());
  for (int i = range.first; i < range.last; ++i) {
    double xr = 0, yr = 0;
    // The layout decides the rows: the same type, maximum and row set must reach the frame below,
    // or curves and frame would disagree.
    ErrorToRows(type, m, rows, errors[i].x, errors[i].y, &xr, &yr);
    x_rows[i] = drawn_y(xr);
    y_rows[i] = drawn_y(yr);
  }

  cv::Mat picture(h, w, CV_8UC3, background);
  DrawErrorFrame(picture, type, primary, static_cast<int>(drawn_x(1)), static_cast<int>(drawn_x(w - 1)),
                 static_cast<int>(drawn_y(rows.top)), static_cast<int>(drawn_y(rows.middle)),
                 static_cast<int>(drawn_y(rows.bottom)), rows);
  // An empty visible span still publishes the frame, without curves.
  if (range.last > range.first) {
    DrawSeries(picture, hover->drawn_x, x_rows, range.first, range.last, x_colour);
    DrawSeries(picture, hover->drawn_x, y_rows, range.first, range.last, y_colour);
  }
  // The lower end is fixed at 0 because m is a magnitude; GetDataMax reads the upper one.
  display_.Publish(picture, QPoint(g.target_x, g.target_y), PlotDisplay::Range{0, m});
  std::lock_guard<std::mutex> lock(hover_lock_);
  hover_ = std::move(hover);
}

}  // namespace zandel_sdk

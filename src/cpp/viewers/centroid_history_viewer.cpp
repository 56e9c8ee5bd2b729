/*
 * Draws the stored centroids of a BeamDataModel and answers which dot lies under the mouse. Model
 * changes, a new item size and new colours request a preparation, which copies its input under
 * `input_lock_` and then computes without that lock. Each centroid passes through three frames:
 * picture pixels, the square canvas, and the drawn viewport. The picture goes to `display_` and
 * the dot positions go into a fresh HoverData that replaces the old one as a whole. A hovered
 * index counts both in the model's stored list and in those dots, so handlers check it against the
 * list they are about to use.
 */
#include "centroid_history_viewer.h"

#include <QDebug>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "centred_frame.h"
#include "colormap.h"
#include "image_decorator.h"
#include "plot_core.h"

namespace zandel_sdk {

QmltypeBeamCentroidHistoryViewer::QmltypeBeamCentroidHistoryViewer(QQuickItem *parent) : AsyncDrawer(parent) {
  // The qualified call bypasses virtual dispatch, so the preparation always runs this class's
  // Prepare.
  SetPreparation([this] { QmltypeBeamCentroidHistoryViewer::Prepare(); });
  connect(this, &QmltypeFlickablePaintedItem::mousePosChanged, this,
          &QmltypeBeamCentroidHistoryViewer::__SetHoverDataFromMousePos);
  // Index -1 means no dot is hovered. The direct connection runs the reset at once, within the
  // emit.
  connect(
      this, &QmltypeFlickablePaintedItem::hoverLeaved, this,
      [this] {
        hovered_index_ = -1;
        emit hoveredIdxChanged(-1);
      },
      Qt::DirectConnection);
  connect(this, &QQuickItem::widthChanged, this, &AsyncDrawer::RequestPrepare);
  connect(this, &QQuickItem::heightChanged, this, &AsyncDrawer::RequestPrepare);
  FitViewportToImage(true);
}

// Must happen here and not in the base: the preparation captures `this` and uses members that are
// already destroyed when the base destructor runs.
QmltypeBeamCentroidHistoryViewer::~QmltypeBeamCentroidHistoryViewer() { StopPreparing(); }

void QmltypeBeamCentroidHistoryViewer::SetModel(BeamDataModel *model) {
  // A null model is ignored and the previous one stays linked. Setting the same model again adds
  // no second connection, because of Qt::UniqueConnection below.
  if (!model) return;
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    link_.Set(model);
  }
  // Queued from the acquisition thread, where the model appends.
  connect(model, &BeamDataModel::listModelChanged, this, &AsyncDrawer::RequestPrepare, Qt::UniqueConnection);
}

void QmltypeBeamCentroidHistoryViewer::SetBeamSensorWidth(int width) {
  // The next preparation reads the size; it needs half of it to move centred coordinates to
  // picture pixels.
  std::lock_guard<std::mutex> lock(input_lock_);
  sensor_width_ = width;
}

int QmltypeBeamCentroidHistoryViewer::GetBeamSensorWidth() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return sensor_width_;
}

int QmltypeBeamCentroidHistoryViewer::GetBeamSensorHeight() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return sensor_height_;
}

void QmltypeBeamCentroidHistoryViewer::SetBeamSensorHeight(int height) {
  std::lock_guard<std::mutex> lock(input_lock_);
  sensor_height_ = height;
}

QColor QmltypeBeamCentroidHistoryViewer::GetBackgroundColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return background_;
}

QColor QmltypeBeamCentroidHistoryViewer::GetPrimaryColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return primary_;
}

int QmltypeBeamCentroidHistoryViewer::GetColormap() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return colormap_;
}

void QmltypeBeamCentroidHistoryViewer::SetBackgroundColor(QColor colour) {
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    // An unchanged colour ends here, so it causes neither a signal nor a new picture.
    if (background_ == colour) return;
    background_ = colour;
  }
  // Emitted after the lock is released: a directly connected handler that reads the property back
  // would lock the same non-recursive mutex again and hang.
  emit backgroundColorChanged(colour);
  RequestPrepare();
}

void QmltypeBeamCentroidHistoryViewer::SetPrimaryColor(QColor colour) {
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    if (primary_ == colour) return;
    primary_ = colour;
  }
  emit primaryColorChanged(colour);
  RequestPrepare();
}

void QmltypeBeamCentroidHistoryViewer::SetColormap(int colormap) {
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    if (colormap_ == colormap) return;
    colormap_ = colormap;
  }
  emit colormapChanged(colormap);
  RequestPrepare();
}

// Returns -1 when the reader gate refuses. That is less than the size of even an empty dot list,
// so the mouse handler then leaves the index alone.
int QmltypeBeamCentroidHistoryViewer::__StoredCount() const {
  const PlotModelLink::Reader r = link_.GuiReader();
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return -1;
  return static_cast<int>(r.model->GetStoredCentroid().size());
}

void QmltypeBeamCentroidHistoryViewer::SetHoveredIndex(int index) {
  if (index == hovered_index_ || !link_.HasModel()) return;
  // With 5 stored centroids index 4 passes and 5 is refused; -1 passes too and clears the hover.
  // If the list can't be read the count is -1, and index -1 and above are refused.
  if (index >= __StoredCount()) return;
  hovered_index_ = index;
  emit hoveredIdxChanged(index);
}

double QmltypeBeamCentroidHistoryViewer::GetHoveredDataX() const {
  return link_.GuiHoveredCoordinate(&BeamDataModel::GetStoredCentroid, hovered_index_, false);
}
double QmltypeBeamCentroidHistoryViewer::GetHoveredDataY() const {
  return link_.GuiHoveredCoordinate(&BeamDataModel::GetStoredCentroid, hovered_index_, true);
}

QDateTime QmltypeBeamCentroidHistoryViewer::GetHoveredDataTime() const {
  return link_.GuiHoveredTime(hovered_index_);
}

QPoint QmltypeBeamCentroidHistoryViewer::GetHoveredPosition() const {
  if (!link_.Readable()) return QPoint(-1, -1);
  const std::shared_ptr<const HoverData> hover = __Hover();
  // The index may have been checked against the model's list, which can already be longer than the
  // dots of the last picture, so it is checked again here. The result is relative to the picture's
  // top left corner, or (-1, -1) if there is no such dot.
  if (hovered_index_ < 0 || hovered_index_ >= static_cast<int>(hover->drawn.size())) return QPoint(-1, -1);
  const cv::Point2d &p = hover->drawn[hovered_index_];
  return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
}

std::shared_ptr<const QmltypeBeamCentroidHistoryViewer::HoverData> QmltypeBeamCentroidHistoryViewer::__Hover()
    const {
  // Handing out a copy of the pointer keeps this snapshot alive for the caller after the lock is
  // gone, even if a preparation swaps in a new one meanwhile.
  std::lock_guard<std::mutex> lock(hover_lock_);
  return hover_;
}

double QmltypeBeamCentroidHistoryViewer::HalfRange() const { return __Hover()->half_range; }

void QmltypeBeamCentroidHistoryViewer::__SetHoverDataFromMousePos() {
  if (!link_.HasModel()) return;
  const std::shared_ptr<const HoverData> hover = __Hover();
  // If the model now holds fewer centroids than were drawn, a dot's index could point past the end
  // of its list, so the hover stays as it is.
  if (__StoredCount() < static_cast<int>(hover->canvas_x.size())) return;
  const int mx = static_cast<int>(QmltypeFlickablePaintedItem::GetMousePosX());
  const int my = static_cast<int>(QmltypeFlickablePaintedItem::GetMousePosY());
  hovered_index_ = NearestDot(hover->canvas_x, hover->canvas_y, mx, my, kCanvasSize);
  emit hoveredIdxChanged(hovered_index_);
}

void QmltypeBeamCentroidHistoryViewer::paint(QPainter *painter) { display_.Paint(painter); }

void QmltypeBeamCentroidHistoryViewer::Prepare() {
  RunPreparation([this] { __Prepare(); });
}

void QmltypeBeamCentroidHistoryViewer::__Prepare() {
  cv::Point2d target_point;
  int sensor_width = 0;
  int sensor_height = 0;
  int colormap = 0;
  cv::Scalar background;
  cv::Scalar primary;
  {
    // Held only for the copy: the GUI thread waits at most that long.
    std::lock_guard<std::mutex> lock(input_lock_);
    const PlotModelLink::Reader r = link_.PrepareReader();
    // This and the following early returns publish nothing, so the last picture and its hover data
    // stay in place together.
    if (!r.model) return;
    BeamDataReaderGuard guard(r.model, r.id);
    if (!guard.CanRead()) return;
    const auto &times = r.model->GetStoredTime();
    const auto &stored = r.model->GetStoredCentroid();
    // Inconsistent or empty lists keep the plot on screen.
    if (times.empty() || stored.empty() || times.size() != stored.size()) return;
    // The copy is carried over from one preparation to the next, so it must be emptied for another
    // model or values of both would mix.
    if (r.model != copied_model_) {
      copy_.Clear();
      copied_model_ = r.model;
    }
    // Only what changed since the last prepare is read under the gate.
    copy_.Take(
        times.size(), [&](size_t i) { return times[i]; }, [&](size_t i) { return stored[i]; });
    target_point = r.model->GetTargetPoint();
    // `times` and `stored` refer to the model's own lists and must not be used past this point.
    // The options below need only the input lock.
    guard.Release();
    sensor_width = sensor_width_;
    sensor_height = sensor_height_;
    colormap = colormap_;
    background = BgrOf(background_);
    primary = BgrOf(primary_);
  }
  copy_.Apply();
  const std::vector<cv::Point2d> &centroids = copy_.Values();
  if (SetImageSize(kCanvasSize, kCanvasSize)) emit inputImageSizeChanged();
  ViewportRect v;
  const DrawGeometry g = ClampAndUpdateGeometry(&v);
  if (!g.valid) return;

  const size_t n = centroids.size();
  auto hover = std::make_shared<HoverData>();
  hover->canvas_x.resize(n);
  hover->canvas_y.resize(n);
  // With the default 2440 x 2048 sensor, centroid (100, 50) becomes x = 1220 + 100 = 1320 and y =
  // 1024 - 50 = 974.
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2d p = FromCentredFrame(centroids[i].x, centroids[i].y, sensor_width, sensor_height);
    hover->canvas_x[i] = p.x;
    hover->canvas_y[i] = p.y;
  }
  const cv::Point2d target = FromCentredFrame(target_point.x, target_point.y, sensor_width, sensor_height);
  const PlotSquare sq = CentroidSquare(hover->canvas_x, hover->canvas_y, target.x, target.y);
  hover->half_range = sq.r;
  // Both axes share the half-range, so distances keep their proportions. With centre 1320 and
  // half-range 50, 1270 maps to 0, 1320 to 300 and 1345 to 450.
  const auto to_canvas = [&](double value, double centre) {
    return MapLinear(value, centre - sq.r, 0, centre + sq.r, kCanvasSize);
  };
  for (size_t i = 0; i < n; ++i) {
    hover->canvas_x[i] = to_canvas(hover->canvas_x[i], sq.cx);
    hover->canvas_y[i] = to_canvas(hover->canvas_y[i], sq.cy);
  }
  const cv::Point2d target_canvas(to_canvas(target.x, sq.cx), to_canvas(target.y, sq.cy));

  // The canvas holds only the background: its viewport part resized is the
  // background at the drawn size.
  cv::Mat picture(g.target_height, g.target_width, CV_8UC3, background);
  // Canvas to picture pixels: with origin 150 and scale 2, canvas 250 lands at 200. Dots outside
  // the viewport get coordinates outside the picture, and OpenCV clips them when drawing.
  const auto drawn = [&](double x, double y) {
    return cv::Point2d((x - g.origin_x) * g.scale_x, (y - g.origin_y) * g.scale_y);
  };
  hover->drawn.resize(n);
  for (size_t i = 0; i < n; ++i) hover->drawn[i] = drawn(hover->canvas_x[i], hover->canvas_y[i]);
  const cv::Point2d target_drawn = drawn(target_canvas.x, target_canvas.y);

  const std::vector<unsigned char> ramp = AgeRamp(static_cast<int>(n));
  // Highlighting stays off, since it would replace the map's own colours at entries 0 and 255 with
  // black and white.
  const cv::Mat table = ColormapTable(ColormapCode(colormap), false);

  const int tx = static_cast<int>(std::lround(target_drawn.x));
  const int ty = static_cast<int>(std::lround(target_drawn.y));
  // The target lines come before the dots so that they don't cover them.
  DrawDashedLine(picture, cv::Point(tx, 0), cv::Point(tx, picture.rows), 2, primary, 1, cv::LINE_AA);
  DrawDashedLine(picture, cv::Point(0, ty), cv::Point(picture.cols, ty), 2, primary, 1, cv::LINE_AA);
  // Drawn in list order, so where dots overlap the later one stays visible.
  for (size_t i = 0; i < n; ++i) {
    const cv::Vec3b c = table.at<cv::Vec3b>(static_cast<int>(ramp[i]));
    const cv::Point p(static_cast<int>(std::lround(hover->drawn[i].x)),
                      static_cast<int>(std::lround(hover->drawn[i].y)));
    cv::circle(picture, p, 1, cv::Scalar(c[0], c[1], c[2]), cv::FILLED, cv::LINE_8);
  }
  // The last pixel is at cols - 1 and rows - 1; a corner at the full size would put two sides of
  // the frame outside the picture.
  cv::rectangle(picture, cv::Point(0, 0), cv::Point(picture.cols - 1, picture.rows - 1), primary, 1,
                cv::LINE_AA);

  display_.Publish(picture, QPoint(g.target_x, g.target_y));
  std::lock_guard<std::mutex> lock(hover_lock_);
  // The data must be complete by now, as readers use it without a lock once they hold the pointer.
  hover_ = std::move(hover);
}

}  // namespace zandel_sdk

/*
 * Plots one field's series against time. A load registers the field with the model on a loader
 * thread and then asks for a prepare. The prepare copies series and options under the input lock,
 * computes scale and picture without it, and publishes the picture first and the time axis second.
 * Hover positions come from that published axis, while hovered values and times are read live from
 * the model through the GUI reader, so both sides use the same series index.
 */
#include "data_graph_viewer.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "plot_drawing.h"

namespace zandel_sdk {

namespace {

// Linear search of the model's registered fields; SetModel and __Load ask it first so that a field
// already present is not registered again.
bool __Registered(BeamDataModel *model, int field) {
  const std::vector<int> indices = model->GetListModelIndices();
  return std::find(indices.begin(), indices.end(), field) != indices.end();
}

}  // namespace

QmltypeBeamDataGraphViewer::QmltypeBeamDataGraphViewer(QQuickItem *parent) : AsyncDrawer(parent) {
  SetPreparation([this] { QmltypeBeamDataGraphViewer::Prepare(); });
  connect(this, &QmltypeFlickablePaintedItem::mousePosChanged, this,
          &QmltypeBeamDataGraphViewer::__SetHoverDataFromMousePos);
  // Direct, so the index is already -1 when the emitting call returns.
  connect(
      this, &QmltypeFlickablePaintedItem::hoverLeaved, this,
      [this] {
        hovered_index_ = -1;
        emit hoveredIdxChanged(-1);
      },
      Qt::DirectConnection);
  // The inner block ends the lock before the prepare is requested, because the preparation takes
  // the same mutex. The cast drops the fraction: a width of 812.7 gives 812.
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
  // Zoom is limited to x because __Prepare refits the vertical scale to the visible values each
  // time.
  FitViewportToItem(true);
  SetZoomAxes(true, false);
}

// The loader goes first: its function uses the link, the lock and the loaded field of this object,
// so it must have ended before the members are destroyed. A completion call still queued for this
// item is dropped by Qt with the object.
QmltypeBeamDataGraphViewer::~QmltypeBeamDataGraphViewer() {
  __WaitForLoader();
  StopPreparing();
}

// Blocks the calling thread until the loader has ended, then leaves `loader_` null, so a second
// call returns at once.
void QmltypeBeamDataGraphViewer::__WaitForLoader() {
  if (!loader_) return;
  loader_->wait();
  loader_.reset();
}

// A null model is ignored and the former one stays linked. The field number is copied under the
// lock but registered after it is released, since registering can load from the database and would
// hold up the preparation. The unique connection keeps a repeated call with the same model from
// requesting two prepares per change.
void QmltypeBeamDataGraphViewer::SetModel(BeamDataModel *model) {
  if (!model) return;
  int field = -1;
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    link_.Set(model);
    field = loaded_field_;
  }
  // The field shown so far, from the new model.
  if (field != -1 && !__Registered(model, field)) model->RegisterListModel(field);
  connect(model, &BeamDataModel::listModelChanged, this, &AsyncDrawer::RequestPrepare, Qt::UniqueConnection);
}

int QmltypeBeamDataGraphViewer::LoadedField() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return loaded_field_;
}

// A call during a running load blocks here until that load ends, so two loaders do not overlap.
// loadingFinished also follows a load that failed, since __Load reports no result; it marks the
// end of the attempt, not its success.
void QmltypeBeamDataGraphViewer::LoadData(int field_index) {
  emit loadingStarted();
  __WaitForLoader();
  loader_.reset(QThread::create([this, field_index] {
    __Load(field_index);
    // Finished on this item's thread, where the visibility is read.
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit loadingFinished();
          RequestPrepare();
        },
        Qt::QueuedConnection);
  }));
  loader_->start();
}

// Runs on the loader thread. The field number is stored only after the field is registered, so a
// prepare does not ask the model for a series it lacks. On failure the earlier field stays loaded
// and its plot remains. The lock covers just the final assignment, not the slow registration.
void QmltypeBeamDataGraphViewer::__Load(int field_index) {
  BeamDataModel *model = link_.Model();
  if (!model) {
    qCritical().noquote() << "QmltypeBeamDataGraphViewer::LoadData failed: Model is not defined.";
    return;
  }
  if (!__Registered(model, field_index) && !model->RegisterListModel(field_index)) return;
  std::lock_guard<std::mutex> lock(input_lock_);
  loaded_field_ = field_index;
}

// Returns whether the colour changed, so that setters stay silent for an equal value. The lock
// ends with this call, before the setter emits: a slot that reads the colour back takes the same
// non-recursive mutex.
bool QmltypeBeamDataGraphViewer::__SetColour(QColor *member, const QColor &colour) {
  std::lock_guard<std::mutex> lock(input_lock_);
  if (*member == colour) return false;
  *member = colour;
  return true;
}

QColor QmltypeBeamDataGraphViewer::GetBackgroundColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return background_;
}
QColor QmltypeBeamDataGraphViewer::GetPrimaryColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return primary_;
}
QColor QmltypeBeamDataGraphViewer::GetPlotColor() const {
  std::lock_guard<std::mutex> lock(input_lock_);
  return plot_colour_;
}

void QmltypeBeamDataGraphViewer::SetBackgroundColor(QColor colour) {
  if (!__SetColour(&background_, colour)) return;
  emit backgroundColorChanged(colour);
  RequestPrepare();
}
void QmltypeBeamDataGraphViewer::SetPrimaryColor(QColor colour) {
  if (!__SetColour(&primary_, colour)) return;
  emit primaryColorChanged(colour);
  RequestPrepare();
}
void QmltypeBeamDataGraphViewer::SetPlotColor(QColor colour) {
  if (!__SetColour(&plot_colour_, colour)) return;
  emit plotColorChanged(colour);
  RequestPrepare();
}

// Hands out a shared pointer, so a caller can go on using its axis without the lock while a
// prepare puts a new one in place.
std::shared_ptr<const QmltypeBeamDataGraphViewer::HoverData> QmltypeBeamDataGraphViewer::__Hover() const {
  std::lock_guard<std::mutex> lock(hover_lock_);
  return hover_;
}

IndexRange QmltypeBeamDataGraphViewer::VisibleIndices() const { return __Hover()->range; }

// The upper bound is the axis of the last prepare, not the live series: with 50 drawn positions 49
// is accepted and 50 ignored. Negative values pass, so -1 clears the hover.
void QmltypeBeamDataGraphViewer::SetHoveredIndex(int index) {
  if (index == hovered_index_ || !link_.HasModel()) return;
  if (index >= static_cast<int>(__Hover()->drawn_x.size())) return;
  hovered_index_ = index;
  emit hoveredIdxChanged(index);
}

// A negative index, meaning no hover, gives the newest entry. With three entries, -1 and 2 both
// give the third, and 3 gives -1.0, as do a missing field, an unreadable model and an empty
// series.
double QmltypeBeamDataGraphViewer::GetHoveredData() const {
  const PlotModelLink::Reader r = link_.GuiReader();
  const int field = LoadedField();
  if (field < 0) return -1.0;
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return -1.0;
  const auto &series = r.model->GetListModel(field);
  const int index = hovered_index_ + offset_;
  if (series.empty()) return -1.0;
  if (index < 0) return series.back().second;
  if (index < static_cast<int>(series.size())) return series[index].second;
  return -1.0;
}

// Chooses the entry as GetHoveredData does. Without a readable, filled series the result is an
// invalid QDateTime; an index past the end gives the epoch start instead.
QDateTime QmltypeBeamDataGraphViewer::GetHoveredDataTime() const {
  const PlotModelLink::Reader r = link_.GuiReader();
  const int field = LoadedField();
  if (field < 0) return QDateTime();
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return QDateTime();
  const auto &series = r.model->GetListModel(field);
  const int index = hovered_index_ + offset_;
  if (series.empty()) return QDateTime();
  if (index < 0) return QDateTime::fromMSecsSinceEpoch(series.back().first);
  if (index < static_cast<int>(series.size())) return QDateTime::fromMSecsSinceEpoch(series[index].first);
  return QDateTime::fromMSecsSinceEpoch(0);
}

// The search reads times straight from the model's series, so the guard has to stay open until it
// returns.
int QmltypeBeamDataGraphViewer::GetIndexOfNearestTime(QDateTime time) const {
  if (!time.isValid()) return -1;
  const PlotModelLink::Reader r = link_.GuiReader();
  const int field = LoadedField();
  if (field < 0) return -1;
  BeamDataReaderGuard guard(r.model, r.id);
  if (!guard.CanRead()) return -1;
  const auto &series = r.model->GetListModel(field);
  return NearestTimeAt(
      series.size(), [&](size_t i) { return series[i].first; }, time.toMSecsSinceEpoch());
}

int QmltypeBeamDataGraphViewer::GetHoveredPosition() const {
  if (!link_.Readable()) return -1;
  return AxisColumn(*__Hover(), hovered_index_);
}

// Emits for each mouse move, even when the index stays the same, unlike SetHoveredIndex.
void QmltypeBeamDataGraphViewer::__SetHoverDataFromMousePos() {
  const std::shared_ptr<const HoverData> hover = __Hover();
  hovered_index_ = BoundaryIndex(hover->boundaries, QmltypeFlickablePaintedItem::GetMousePosX());
  emit hoveredIdxChanged(hovered_index_);
}

// The range signals follow the painting, so that bindings read the range belonging to the picture
// now on screen.
void QmltypeBeamDataGraphViewer::paint(QPainter *painter) {
  display_.Paint(painter);
  emit dataMinChanged();
  emit dataMaxChanged();
}

void QmltypeBeamDataGraphViewer::Prepare() {
  RunPreparation([this] { __Prepare(); });
}

void QmltypeBeamDataGraphViewer::__Prepare() {
  int drawing_width = 0;
  int drawing_height = 0;
  cv::Scalar background, primary, plot_colour;
  {
    // Held only for the copy: the GUI thread waits at most that long.
    std::lock_guard<std::mutex> lock(input_lock_);
    // From here to the release the model is read under its guard. Each early return leaves the
    // last picture and hover axis in place.
    const PlotModelLink::Reader r = link_.PrepareReader();
    if (!r.model || loaded_field_ < 0) return;
    BeamDataReaderGuard guard(r.model, r.id);
    if (!guard.CanRead()) return;
    // The copy is updated by differences, so entries of another model or field must be cleared
    // before the next Take.
    if (r.model != copied_model_ || loaded_field_ != copied_field_) {
      copy_.Clear();
      copied_model_ = r.model;
      copied_field_ = loaded_field_;
    }
    // Only what changed since the last prepare is read under the gate.
    const auto &series = r.model->GetListModel(loaded_field_);
    copy_.Take(
        series.size(), [&](size_t i) { return series[i].first; }, [&](size_t i) { return series[i].second; });
    // Released before the options are copied, since those belong to this item and need no access
    // to the model.
    guard.Release();
    drawing_width = drawing_width_;
    drawing_height = drawing_height_;
    background = BgrOf(background_);
    primary = BgrOf(primary_);
    plot_colour = BgrOf(plot_colour_);
  }
  // Merges what Take collected; done after both locks are gone because it touches only the
  // preparation's own copy.
  copy_.Apply();
  const std::vector<int64_t> &times = copy_.Times();
  const std::vector<double> &values = copy_.Values();
  // An empty series still replaces the picture, with plain background and the range shown before.
  // The fresh hover axis keeps the mouse from finding points of the former picture.
  if (times.empty()) {
    display_.PublishBackground(drawing_width, drawing_height, background, display_.FrontRange());
    std::lock_guard<std::mutex> lock(hover_lock_);
    hover_ = std::make_shared<HoverData>();
    return;
  }
  if (SetImageSize(drawing_width, drawing_height)) emit inputImageSizeChanged();
  ViewportRect v;
  const DrawGeometry g = ClampAndUpdateGeometry(&v);
  if (!g.valid) return;
  const int w = g.target_width;
  const int h = g.target_height;
  // Stores the size actually drawn, so the next prepare starts from it.
  if (w != drawing_width || h != drawing_height) {
    std::lock_guard<std::mutex> lock(input_lock_);
    drawing_width_ = w;
    drawing_height_ = h;
  }

  auto hover = std::make_shared<HoverData>(MakeTimeAxis(times, w, v.x, v.width, g.origin_x, g.scale_x));
  const IndexRange range = hover->range;
  // The limits start reversed, so the first visible value replaces both.
  double lo = std::numeric_limits<double>::max();
  double hi = -std::numeric_limits<double>::max();
  for (int i = range.first; i < range.last; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }

  const auto drawn_x = [&](double x) { return (x - g.origin_x) * g.scale_x; };
  const auto drawn_y = [&](double y) { return (y - g.origin_y) * g.scale_y; };
  std::vector<double> rows(times.size());
  // Row 1 takes the largest value and row h - 1 the smallest, as y grows downwards. With h = 102
  // and values from 0 to 10, a value of 5 lands on row 51 before the viewport transform. Rows
  // outside the visible range stay 0 and are not drawn.
  for (int i = range.first; i < range.last; ++i) rows[i] = drawn_y(MapLinear(values[i], hi, 1, lo, h - 1));

  cv::Mat picture(h, w, CV_8UC3, background);
  // The frame goes through the same transform as the curve, so both shift together. For h = 900
  // the middle is 898 / 2 + 1 = 450, halfway between rows 1 and 899.
  const int left = static_cast<int>(drawn_x(1));
  const int right = static_cast<int>(drawn_x(w - 1));
  const int top = static_cast<int>(drawn_y(1));
  const int middle = static_cast<int>(drawn_y((h - 2) / 2 + 1));
  const int bottom = static_cast<int>(drawn_y(h - 1));
  DrawDataFrame(picture, primary, left, right, top, middle, bottom);
  if (range.last > range.first)
    DrawSeries(picture, hover->drawn_x, rows, range.first, range.last, plot_colour);

  display_.Publish(picture, QPoint(g.target_x, g.target_y), PlotDisplay::Range{lo, hi});
  std::lock_guard<std::mutex> lock(hover_lock_);
  hover_ = std::move(hover);
}

}  // namespace zandel_sdk

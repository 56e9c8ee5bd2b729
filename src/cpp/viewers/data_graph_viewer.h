#pragma once
// zandel_sdk::QmltypeBeamDataGraphViewer: one chosen profile value of one field
// against time, from the model's series of that value. LoadData registers the
// field with the model (which loads it from the database) on a loader thread
// of its own. The vertical scale spans the smallest and largest value in the
// visible time span (`dataMin`, `dataMax`); zoom and pan act on time only.
//
// Threads: properties, LoadData and hover on the GUI thread, the loader on
// its thread, Prepare on a pool thread, paint on the render thread. Locks:
// `input_lock_` (model link, loaded field, options, drawing size; Prepare
// holds it only to copy them and the series), the display's lock,
// `hover_lock_` and the viewport lock.
#include <QColor>
#include <QDateTime>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

#include "async_drawer.h"
#include "plot_core.h"
#include "plot_display.h"
#include "plot_model_link.h"
#include "series_copy.h"

namespace zandel_sdk {

class QmltypeBeamDataGraphViewer : public AsyncDrawer {
  Q_OBJECT
  Q_PROPERTY(zandel_sdk::BeamDataModel *model READ GetModel WRITE SetModel)
  Q_PROPERTY(QColor background READ GetBackgroundColor WRITE SetBackgroundColor NOTIFY backgroundColorChanged)
  Q_PROPERTY(QColor primary READ GetPrimaryColor WRITE SetPrimaryColor NOTIFY primaryColorChanged)
  Q_PROPERTY(QColor plotColor READ GetPlotColor WRITE SetPlotColor NOTIFY plotColorChanged)
  Q_PROPERTY(double dataMin READ GetDataMin NOTIFY dataMinChanged)
  Q_PROPERTY(double dataMax READ GetDataMax NOTIFY dataMaxChanged)
  Q_PROPERTY(int hoveredIndex READ GetHoveredIndex WRITE SetHoveredIndex NOTIFY hoveredIdxChanged)
  Q_PROPERTY(double hoveredData READ GetHoveredData NOTIFY hoveredIdxChanged)
  Q_PROPERTY(QDateTime hoveredDataTime READ GetHoveredDataTime NOTIFY hoveredIdxChanged)
  Q_PROPERTY(int hoveredPosition READ GetHoveredPosition NOTIFY hoveredIdxChanged)

 public:
  explicit QmltypeBeamDataGraphViewer(QQuickItem *parent = nullptr);
  // Waits for a running loader and a running preparation.
  ~QmltypeBeamDataGraphViewer() override;

  // GUI thread. With a field loaded before, registers it with the new model
  // at once (on this thread).
  void SetModel(BeamDataModel *model);
  BeamDataModel *GetModel() const { return link_.Model(); }
  QColor GetBackgroundColor() const;
  QColor GetPrimaryColor() const;
  QColor GetPlotColor() const;
  // The data range of the picture on screen. Any thread.
  double GetDataMin() const { return display_.FrontRange().min; }
  double GetDataMax() const { return display_.FrontRange().max; }
  // The field whose series is shown (-1: none). Any thread.
  int LoadedField() const;

  void paint(QPainter *painter) override;
  void Prepare() override;

  cv::Mat FrontPicture() const { return display_.FrontPicture(); }
  IndexRange VisibleIndices() const;

 public slots:
  void SetBackgroundColor(QColor colour);
  void SetPrimaryColor(QColor colour);
  void SetPlotColor(QColor colour);
  double GetHoveredData() const;
  QDateTime GetHoveredDataTime() const;
  int GetHoveredIndex() const { return hovered_index_ + offset_; }
  void SetHoveredIndex(int index);
  int GetHoveredPosition() const;
  // The index of the loaded series' entry nearest in time to `time` (-1
  // without one, or while the model updates): how a plot linked to another
  // finds the hovered time in its own series. GUI thread (the GUI reader).
  int GetIndexOfNearestTime(QDateTime time) const;
  // Emits loadingStarted, waits for the previous loader, and registers the
  // field with the model on a new loader thread; loadingFinished and a
  // prepare follow on this item's thread. GUI thread.
  void LoadData(int field_index);

 signals:
  void backgroundColorChanged(QColor colour);
  void primaryColorChanged(QColor colour);
  void plotColorChanged(QColor colour);
  void dataMinChanged();
  void dataMaxChanged();
  void loadingStarted();
  void loadingFinished();
  void hoveredIdxChanged(int index);

 private slots:
  void __SetHoverDataFromMousePos();

 private:
  // The time axis of the last prepare, read by the hover search.
  using HoverData = TimeAxis;
  void __Prepare();
  void __Load(int field_index);
  bool __SetColour(QColor *member, const QColor &colour);
  std::shared_ptr<const HoverData> __Hover() const;
  void __WaitForLoader();

  mutable std::mutex input_lock_;
  PlotModelLink link_;
  int loaded_field_ = -1;
  QColor background_{0, 0, 0, 255};
  QColor primary_{255, 255, 255, 255};
  QColor plot_colour_{255, 0, 0};
  int drawing_width_ = 1600;
  int drawing_height_ = 900;
  std::unique_ptr<QThread> loader_;

  // The preparation's own copy of the loaded series.
  SeriesCopy<double> copy_;
  const BeamDataModel *copied_model_ = nullptr;
  int copied_field_ = -1;

  PlotDisplay display_;
  mutable std::mutex hover_lock_;
  std::shared_ptr<const HoverData> hover_ = std::make_shared<HoverData>();
  int hovered_index_ = -1;
  const int offset_ = 0;
};

}  // namespace zandel_sdk

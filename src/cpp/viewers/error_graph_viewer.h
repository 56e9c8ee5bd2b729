#pragma once
// zandel_sdk::QmltypeBeamErrorGraphViewer: the stored beam errors of one field
// (x and y offsets of the centroid from the target) against their storage
// times, in one of three layouts. The viewport zooms and pans the time axis
// only; the vertical scale follows the largest error in the visible span
// (`dataMax`).
//
// Threads, as the centroid history viewer: properties, resize and hover on
// the GUI thread, Prepare on a pool thread, paint on the render thread.
// Locks: `input_lock_` (model link, options, drawing size; Prepare holds it
// only to copy them and the model's lists), the display's lock, `hover_lock_`
// (what the hover needs of the picture on screen) and the viewport lock.
#include <QColor>
#include <QDateTime>
#include <memory>
#include <mutex>
#include <vector>

#include "async_drawer.h"
#include "plot_core.h"
#include "plot_display.h"
#include "plot_model_link.h"
#include "series_copy.h"

namespace zandel_sdk {

class QmltypeBeamErrorGraphViewer : public AsyncDrawer {
  Q_OBJECT
  Q_PROPERTY(zandel_sdk::BeamDataModel *model READ GetModel WRITE SetModel)
  Q_PROPERTY(QColor background READ GetBackgroundColor WRITE SetBackgroundColor NOTIFY backgroundColorChanged)
  Q_PROPERTY(QColor primary READ GetPrimaryColor WRITE SetPrimaryColor NOTIFY primaryColorChanged)
  Q_PROPERTY(QColor xColor READ GetDxColor WRITE SetDxColor NOTIFY dxColorChanged)
  Q_PROPERTY(QColor yColor READ GetDyColor WRITE SetDyColor NOTIFY dyColorChanged)
  Q_PROPERTY(int type READ GetType WRITE SetType NOTIFY typeChanged)
  Q_PROPERTY(double hoveredDataX READ GetHoveredDataX NOTIFY hoveredIdxChanged)
  Q_PROPERTY(double hoveredDataY READ GetHoveredDataY NOTIFY hoveredIdxChanged)
  Q_PROPERTY(QDateTime hoveredDataTime READ GetHoveredDataTime NOTIFY hoveredIdxChanged)
  Q_PROPERTY(int hoveredPosition READ GetHoveredPosition NOTIFY hoveredIdxChanged)
  Q_PROPERTY(int hoveredIndex READ GetHoveredIndex WRITE SetHoveredIndex NOTIFY hoveredIdxChanged)
  Q_PROPERTY(double dataMax READ GetDataMax NOTIFY dataMaxChanged)

 public:
  enum ErrorGraphType {
    ERRORGRAPH_ABSOLUTE = zandel_sdk::ERRORGRAPH_ABSOLUTE,
    ERRORGRAPH_SIGNED_ONE_AXIS = zandel_sdk::ERRORGRAPH_SIGNED_ONE_AXIS,
    ERRORGRAPH_SIGNED_TWO_AXES = zandel_sdk::ERRORGRAPH_SIGNED_TWO_AXES,
  };
  Q_ENUM(ErrorGraphType)
  enum FilterType { FILTER_NONE = 0, FILTER_COUNT, FILTER_MINUTES, FILTER_HOURS, FILTER_DAYS };
  Q_ENUM(FilterType)

  explicit QmltypeBeamErrorGraphViewer(QQuickItem *parent = nullptr);
  ~QmltypeBeamErrorGraphViewer() override;

  // GUI thread; take `input_lock_`.
  void SetModel(BeamDataModel *model);
  BeamDataModel *GetModel() const { return link_.Model(); }
  QColor GetBackgroundColor() const;
  QColor GetPrimaryColor() const;
  QColor GetDxColor() const;
  QColor GetDyColor() const;
  // The data maximum of the picture on screen. Any thread.
  double GetDataMax() const { return display_.FrontRange().max; }

  void paint(QPainter *painter) override;
  void Prepare() override;

  // The picture on screen and the visible index range [first, last) it
  // shows. Any thread.
  cv::Mat FrontPicture() const { return display_.FrontPicture(); }
  IndexRange VisibleIndices() const;
  // The drawing size (follows the item's size). Any thread.
  cv::Size DrawingSize() const;

 public slots:
  void SetBackgroundColor(QColor colour);
  void SetPrimaryColor(QColor colour);
  void SetDxColor(QColor colour);
  void SetDyColor(QColor colour);
  int GetType() const;
  void SetType(int type);
  double GetHoveredDataX() const;
  double GetHoveredDataY() const;
  QDateTime GetHoveredDataTime() const;
  int GetHoveredPosition() const;
  int GetHoveredIndex() const { return hovered_index_; }
  void SetHoveredIndex(int index);

 signals:
  void backgroundColorChanged(QColor colour);
  void primaryColorChanged(QColor colour);
  void dxColorChanged(QColor colour);
  void dyColorChanged(QColor colour);
  void typeChanged();
  void hoveredIdxChanged(int hoveredIdx);
  void dataMaxChanged();

 private slots:
  void __SetHoverDataFromMousePos();

 private:
  // The time axis of the last prepare, read by the hover search.
  using HoverData = TimeAxis;
  void __Prepare();
  bool __SetColour(QColor *member, const QColor &colour);
  std::shared_ptr<const HoverData> __Hover() const;

  mutable std::mutex input_lock_;
  PlotModelLink link_;
  int type_ = ERRORGRAPH_ABSOLUTE;
  QColor background_{0, 0, 0, 255};
  QColor primary_{255, 255, 255, 255};
  QColor x_colour_{255, 0, 0};
  QColor y_colour_{0, 0, 255};
  int drawing_width_ = 1600;
  int drawing_height_ = 900;

  // The preparation's own copy of the model's errors.
  SeriesCopy<cv::Point2d> copy_;
  const BeamDataModel *copied_model_ = nullptr;

  PlotDisplay display_;
  mutable std::mutex hover_lock_;
  std::shared_ptr<const HoverData> hover_ = std::make_shared<HoverData>();
  int hovered_index_ = -1;
};

}  // namespace zandel_sdk

#pragma once
// zandel_sdk::QmltypeBeamCentroidHistoryViewer: the stored centroid positions
// of one field as dots on a 600 x 600 canvas, oldest to newest along a colour
// map, with dashed lines through the target point. Hovering picks the
// nearest dot.
//
// Threads: properties, hover and the hovered-value READs on the GUI thread,
// Prepare on a pool thread, paint on the render thread. Locks: `input_lock_`
// (model link and options; held by Prepare only to copy them and the model's
// lists), the display's lock (the flip and the blit), `hover_lock_` (the
// dots of the picture on screen, published at the end of each prepare) and
// the base's viewport lock; none is held while another is taken, except the
// input lock around the model's reader gate.
#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <memory>
#include <mutex>
#include <vector>

#include "async_drawer.h"
#include "plot_display.h"
#include "plot_model_link.h"
#include "series_copy.h"

namespace zandel_sdk {

class QmltypeBeamCentroidHistoryViewer : public AsyncDrawer {
  Q_OBJECT
  Q_PROPERTY(zandel_sdk::BeamDataModel *model READ GetModel WRITE SetModel)
  Q_PROPERTY(int beamSensorWidth READ GetBeamSensorWidth WRITE SetBeamSensorWidth)
  Q_PROPERTY(int beamSensorHeight READ GetBeamSensorHeight WRITE SetBeamSensorHeight)
  Q_PROPERTY(QColor background READ GetBackgroundColor WRITE SetBackgroundColor NOTIFY backgroundColorChanged)
  Q_PROPERTY(QColor primary READ GetPrimaryColor WRITE SetPrimaryColor NOTIFY primaryColorChanged)
  Q_PROPERTY(double hoveredDataX READ GetHoveredDataX NOTIFY hoveredIdxChanged)
  Q_PROPERTY(double hoveredDataY READ GetHoveredDataY NOTIFY hoveredIdxChanged)
  Q_PROPERTY(QDateTime hoveredDataTime READ GetHoveredDataTime NOTIFY hoveredIdxChanged)
  Q_PROPERTY(QPoint hoveredPosition READ GetHoveredPosition NOTIFY hoveredIdxChanged)
  Q_PROPERTY(int colormap READ GetColormap WRITE SetColormap NOTIFY colormapChanged)
  Q_PROPERTY(int hoveredIndex READ GetHoveredIndex WRITE SetHoveredIndex NOTIFY hoveredIdxChanged)

 public:
  enum FilterType { FILTER_NONE = 0, FILTER_COUNT, FILTER_MINUTES, FILTER_HOURS, FILTER_DAYS };
  Q_ENUM(FilterType)

  static constexpr int kCanvasSize = 600;

  explicit QmltypeBeamCentroidHistoryViewer(QQuickItem *parent = nullptr);
  ~QmltypeBeamCentroidHistoryViewer() override;

  // GUI thread; take `input_lock_`.
  void SetModel(BeamDataModel *model);
  BeamDataModel *GetModel() const { return link_.Model(); }
  void SetBeamSensorWidth(int width);
  int GetBeamSensorWidth() const;
  int GetBeamSensorHeight() const;
  void SetBeamSensorHeight(int height);
  QColor GetBackgroundColor() const;
  QColor GetPrimaryColor() const;
  int GetColormap() const;
  void SetColormap(int colormap);
  int GetHoveredIndex() const { return hovered_index_; }
  void SetHoveredIndex(int index);

  void paint(QPainter *painter) override;
  void Prepare() override;

  // The picture on screen and the half-range of its square (0 before the
  // first plot). Any thread.
  cv::Mat FrontPicture() const { return display_.FrontPicture(); }
  double HalfRange() const;

 public slots:
  void SetBackgroundColor(QColor colour);
  void SetPrimaryColor(QColor colour);
  double GetHoveredDataX() const;
  double GetHoveredDataY() const;
  QDateTime GetHoveredDataTime() const;
  QPoint GetHoveredPosition() const;

 signals:
  void hoveredIdxChanged(int hoveredIdx);
  void backgroundColorChanged(QColor colour);
  void primaryColorChanged(QColor colour);
  void colormapChanged(int type);

 private slots:
  void __SetHoverDataFromMousePos();

 private:
  // What the hover and the hovered position need of the picture on screen.
  struct HoverData {
    std::vector<double> canvas_x;
    std::vector<double> canvas_y;
    std::vector<cv::Point2d> drawn;
    double half_range = 0;
  };
  void __Prepare();
  std::shared_ptr<const HoverData> __Hover() const;
  int __StoredCount() const;

  mutable std::mutex input_lock_;
  PlotModelLink link_;
  int sensor_width_ = 2440;
  int sensor_height_ = 2048;
  int colormap_ = 1;  // COLORMAP_JET
  QColor background_{0, 0, 0, 255};
  QColor primary_{255, 255, 255, 255};

  // The preparation's own copy of the model's centroids.
  SeriesCopy<cv::Point2d> copy_;
  const BeamDataModel *copied_model_ = nullptr;

  PlotDisplay display_;
  mutable std::mutex hover_lock_;
  std::shared_ptr<const HoverData> hover_ = std::make_shared<HoverData>();
  int hovered_index_ = -1;
};

}  // namespace zandel_sdk

#pragma once
// zandel_sdk::QmltypeBeamImageViewer: the live false-colour beam picture. QML
// writes the profiler's newest result into `image`; off the GUI thread the
// viewport is cut out of the camera picture, resized to the drawn size and
// decorated (colour map and overlays chosen by the properties). Capture saves
// the displayed picture as a PNG file.
//
// Threads: property WRITEs, Capture and events on the GUI thread, Prepare on a
// pool thread, paint on the render thread. Locks, never two at once:
// `input_lock_` (current result and options; held only to replace or copy
// them), `display_lock_` (front index and front picture; the flip, paint and
// Capture), and the viewport lock of the base (also the prepared size).
#include <QString>
#include <QUrl>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "async_drawer.h"
#include "beam_data_metatypes.h"
#include "colormap.h"
#include "diameter_box.h"
#include "image_decorator.h"
#include "meta_image.h"

namespace zandel_sdk {

class QmltypeBeamImageViewer : public AsyncDrawer {
  Q_OBJECT
  Q_PROPERTY(std::shared_ptr<zandel_sdk::MetaImage> image READ GetImage WRITE SetImage)
  Q_PROPERTY(bool drawCentroid READ GetDrawCentroid WRITE SetDrawCentroid NOTIFY drawOptionChanged)
  Q_PROPERTY(bool drawIp READ GetDrawIp WRITE SetDrawIp NOTIFY drawOptionChanged)
  Q_PROPERTY(
      bool drawDistribution READ GetDrawDistribution WRITE SetDrawDistribution NOTIFY drawOptionChanged)
  Q_PROPERTY(bool drawPxUnit READ GetDrawPxUnit WRITE SetDrawPxUnit NOTIFY drawOptionChanged)
  Q_PROPERTY(bool drawDiameter READ GetDrawDiameter WRITE SetDrawDiameter NOTIFY drawOptionChanged)
  Q_PROPERTY(bool highlightIntensityLimits READ GetHighlightIntensityLimits WRITE SetHighlightIntensityLimits
                 NOTIFY highlightIntensityLimitsChanged)
  Q_PROPERTY(int colormap READ GetColormap WRITE SetColormap NOTIFY drawOptionChanged)
  Q_PROPERTY(double pixelScale READ GetPixelScale WRITE SetPixelScale NOTIFY pixelScaleChanged)
  Q_PROPERTY(QString unitString READ GetUnitString WRITE SetUnitString NOTIFY unitStringChanged)
  Q_PROPERTY(int diameterType READ GetDiameterType WRITE SetDiameterType NOTIFY drawOptionChanged)

 public:
  enum ColormapType {
    COLORMAP_NONE = zandel_sdk::COLORMAP_NONE,
    COLORMAP_JET = zandel_sdk::COLORMAP_JET,
    COLORMAP_TURBO = zandel_sdk::COLORMAP_TURBO,
    COLORMAP_RAINBOW_SHORT = zandel_sdk::COLORMAP_RAINBOW_SHORT,
    COLORMAP_RAINBOW_LONG = zandel_sdk::COLORMAP_RAINBOW_LONG,
    COLORMAP_THERMAL = zandel_sdk::COLORMAP_THERMAL,
    COLORMAP_COOLWARM = zandel_sdk::COLORMAP_COOLWARM,
    COLORMAP_VIRIDIS = zandel_sdk::COLORMAP_VIRIDIS,
  };
  Q_ENUM(ColormapType)
  enum DiameterType {
    DIAMETER_D4SIG = zandel_sdk::DIAMETER_D4SIG,
    DIAMETER_FWHM = zandel_sdk::DIAMETER_FWHM,
    DIAMETER_1E2 = zandel_sdk::DIAMETER_1E2,
    DIAMETER_D86 = zandel_sdk::DIAMETER_D86,
    DIAMETER_CUSTOM_PERCENTAGE = zandel_sdk::DIAMETER_CUSTOM_PERCENTAGE,
  };
  Q_ENUM(DiameterType)
  enum DistributionType {
    DISTRIBUTION_ABS_INTENSITY_ALONG_CENTROID_AXIS = 0,
    DISTRIBUTION_INTENSITY_OF_DETECTED_SUM = 1,
    DISTRIBUTION_INTENSITY_OF_AXIS_SUM = 2,
  };
  Q_ENUM(DistributionType)

  explicit QmltypeBeamImageViewer(QQuickItem *parent = nullptr);
  ~QmltypeBeamImageViewer() override;

  // The hover point in profile coordinates (from the picture's centre, y up).
  float GetMousePosX() const override;
  float GetMousePosY() const override;

  // Property accessors; GUI thread, take `input_lock_`.
  void SetImage(std::shared_ptr<MetaImage> image);
  std::shared_ptr<MetaImage> GetImage() const;
  bool GetDrawCentroid() const;
  void SetDrawCentroid(bool on);
  bool GetDrawIp() const;
  void SetDrawIp(bool on);
  bool GetDrawDistribution() const;
  void SetDrawDistribution(bool on);
  bool GetDrawPxUnit() const;
  void SetDrawPxUnit(bool on);
  bool GetDrawDiameter() const;
  void SetDrawDiameter(bool on);
  bool GetHighlightIntensityLimits() const;
  void SetHighlightIntensityLimits(bool on);
  int GetColormap() const;
  void SetColormap(int colormap);
  double GetPixelScale() const;
  void SetPixelScale(double scale);
  QString GetUnitString() const;
  void SetUnitString(const QString &unit);
  int GetDiameterType() const;
  void SetDiameterType(int type);

  // Writes the displayed picture to the URL's local file (or the plain path)
  // with ".png" appended; a failed write is logged at critical. GUI thread.
  Q_INVOKABLE void Capture(QUrl full_path);

  void paint(QPainter *painter) override;
  void Prepare() override;

  // A copy of the displayed picture and the size of the camera picture last
  // prepared. Any thread.
  cv::Mat FrontPicture() const;
  cv::Size PreparedSize() const;

 signals:
  void drawOptionChanged();
  void clipLevelChanged(double level);
  void pixelScaleChanged(double scale);
  void inputImageChanged();
  void highlightIntensityLimitsChanged();
  void unitStringChanged();

 private:
  struct Options {
    bool draw_centroid = true;
    bool draw_target = true;
    bool draw_profiles = true;
    bool draw_rulers = true;
    bool draw_diameter = true;
    bool highlight = true;
    int colormap = COLORMAP_NONE;
    int diameter_type = DIAMETER_D4SIG;
    double pixel_scale = 1.0;
    std::string unit = "pixel";
  };
  template <typename T>
  bool __Store(T Options::*member, const T &value);
  void __Prepare();

  mutable std::mutex input_lock_;
  Options options_;
  std::shared_ptr<MetaImage> current_ = std::make_shared<MetaImage>();

  // Prepare's own (one task at a time).
  cv::Mat source_buffers_[2];
  ImageDecorator decorator_;

  mutable std::mutex display_lock_;
  cv::Mat result_buffers_[2];
  int front_ = 0;
  QPoint front_position_;

  // Guarded by the viewport lock.
  int prepared_columns_ = 0;
  int prepared_rows_ = 0;
};

}  // namespace zandel_sdk

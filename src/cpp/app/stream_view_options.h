#pragma once
// StreamViewOptions: what the on-screen beam image views ("nearImaging",
// "farImaging") currently show, for the outgoing streams. The QML tree
// belongs to the GUI thread, so the GUI thread keeps a copy of each tracked
// view's eight overlay values, refreshed on every change of one of them, and
// the acquisition threads read the copy under a small lock: no QML lookup and
// no blocking call into the GUI thread from there.
#include <QObject>
#include <QString>
#include <map>
#include <mutex>
#include <optional>

// The overlay options of one beam image view (its QML properties).
struct ImageViewOptions {
  int colormap_index = 0;                 // "colormapIndex" (ColormapType)
  bool centroid_visible = false;          // "centroidVisible"
  bool target_visible = false;            // "ipVisible"
  bool intensity_visible = false;         // "intensityVisible"
  bool pixel_unit_visible = false;        // "pixelUnitVisible"
  bool diameter_visible = false;          // "diameterVisible"
  bool highlight_limits_visible = false;  // "highlightIntensityLimitsVisible"
  int diameter_type_index = 0;            // "diameterTypeIndex" (DiameterType)
};

class StreamViewOptions : public QObject {
  Q_OBJECT

 public:
  explicit StreamViewOptions(QObject *parent = nullptr);

  // Follows `view` under `name` (replacing a view followed before under that
  // name): copies its values now and on each change; forgets it when it is
  // destroyed. Null forgets the name. GUI thread.
  void Track(const QString &name, QObject *view);
  // The copy of the named view's values; none while no such view exists.
  // Any thread; takes the options lock.
  std::optional<ImageViewOptions> Get(const QString &name) const;

 private slots:
  void __OnViewChanged();
  void __OnViewDestroyed(QObject *view);

 private:
  static ImageViewOptions __Read(const QObject *view);
  void __Forget(const QString &name);

  // GUI thread only: the followed view of each name.
  std::map<QString, QObject *> views_;
  mutable std::mutex options_mutex_;
  std::map<QString, ImageViewOptions> options_;  // guarded by options_mutex_
};

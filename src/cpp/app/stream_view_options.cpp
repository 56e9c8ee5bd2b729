#include "stream_view_options.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariant>

namespace {

constexpr const char *kPropertyNames[] = {
    "colormapIndex",
    "centroidVisible",
    "ipVisible",
    "intensityVisible",
    "pixelUnitVisible",
    "diameterVisible",
    "highlightIntensityLimitsVisible",
    "diameterTypeIndex",
};

}  // namespace

StreamViewOptions::StreamViewOptions(QObject *parent) : QObject(parent) {}

ImageViewOptions StreamViewOptions::__Read(const QObject *view) {
  ImageViewOptions options;
  options.colormap_index = view->property("colormapIndex").toInt();
  options.centroid_visible = view->property("centroidVisible").toBool();
  options.target_visible = view->property("ipVisible").toBool();
  options.intensity_visible = view->property("intensityVisible").toBool();
  options.pixel_unit_visible = view->property("pixelUnitVisible").toBool();
  options.diameter_visible = view->property("diameterVisible").toBool();
  options.highlight_limits_visible = view->property("highlightIntensityLimitsVisible").toBool();
  options.diameter_type_index = view->property("diameterTypeIndex").toInt();
  return options;
}

void StreamViewOptions::__Forget(const QString &name) {
  const auto it = views_.find(name);
  if (it != views_.end()) {
    disconnect(it->second, nullptr, this, nullptr);
    views_.erase(it);
  }
  std::lock_guard<std::mutex> lock(options_mutex_);
  options_.erase(name);
}

void StreamViewOptions::Track(const QString &name, QObject *view) {
  const auto it = views_.find(name);
  if (it != views_.end() && it->second == view) return;
  __Forget(name);
  if (!view) return;
  views_[name] = view;
  const QMetaObject *meta = view->metaObject();
  const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("__OnViewChanged()"));
  for (const char *property_name : kPropertyNames) {
    const int index = meta->indexOfProperty(property_name);
    if (index < 0) continue;
    const QMetaProperty property = meta->property(index);
    if (property.hasNotifySignal()) connect(view, property.notifySignal(), this, refresh);
  }
  connect(view, &QObject::destroyed, this, &StreamViewOptions::__OnViewDestroyed);
  const ImageViewOptions options = __Read(view);
  std::lock_guard<std::mutex> lock(options_mutex_);
  options_[name] = options;
}

std::optional<ImageViewOptions> StreamViewOptions::Get(const QString &name) const {
  std::lock_guard<std::mutex> lock(options_mutex_);
  const auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

void StreamViewOptions::__OnViewChanged() {
  QObject *view = sender();
  for (const auto &entry : views_) {
    if (entry.second != view) continue;
    const ImageViewOptions options = __Read(view);
    std::lock_guard<std::mutex> lock(options_mutex_);
    options_[entry.first] = options;
  }
}

void StreamViewOptions::__OnViewDestroyed(QObject *view) {
  for (auto it = views_.begin(); it != views_.end();) {
    if (it->second == view) {
      {
        std::lock_guard<std::mutex> lock(options_mutex_);
        options_.erase(it->first);
      }
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
}

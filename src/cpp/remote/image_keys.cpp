#include "image_keys.h"

#include <QDebug>
#include <QObject>
#include <QVariant>
#include <memory>

#include "remote_backend.h"

namespace remote {

namespace {

// A name of the group and the view property behind it.
struct ImageProperty {
  const char *name;
  const char *property;
  ValueType type;
  int max;  // int keys: the bounds are 0 .. max
  bool near_only;
};

constexpr ImageProperty kProperties[] = {
    {"centroid", "centroidVisible", ValueType::kBool, 0, false},
    {"targetPoint", "ipVisible", ValueType::kBool, 0, false},
    {"diameter", "diameterVisible", ValueType::kBool, 0, true},
    // 0 D4σ, 1 FWHM, 2 1/e².
    {"diameterType", "diameterTypeIndex", ValueType::kInt, 2, true},
    {"intensity", "intensityVisible", ValueType::kBool, 0, true},
    {"unit", "pixelUnitVisible", ValueType::kBool, 0, false},
    {"intensityLimits", "highlightIntensityLimitsVisible", ValueType::kBool, 0, false},
    // A colour map, None to Viridis.
    {"colormap", "colormapIndex", ValueType::kInt, 7, false},
};

// The view's property, or null when the view or its property is not there.
// The dispatch has found the view in this same task; a view without the
// property is a fault of the window, told once per key.
class ViewProperty {
 public:
  ViewProperty(RemoteBackend &backend, std::string key, const char *view, const char *property)
      : backend_(backend), key_(std::move(key)), view_(view), property_(property) {}

  QObject *Find(const char *method) const {
    QObject *view = backend_.FindQmlObject(QString::fromUtf8(view_));
    if (!view) return nullptr;
    if (view->metaObject()->indexOfProperty(property_) >= 0) return view;
    if (!*told_) {
      *told_ = true;
      const std::string message = std::string("error: '") + view_ + "' has no property '" + property_ + "'";
      qCritical() << method << QString::fromStdString(key_) << message.c_str();
    }
    return nullptr;
  }
  const char *Name() const { return property_; }

 private:
  RemoteBackend &backend_;
  std::string key_;
  const char *view_;
  const char *property_;
  std::shared_ptr<bool> told_ = std::make_shared<bool>(false);
};

KeyRow Row(RemoteBackend &backend, KeyField field, const ImageProperty &p) {
  KeyRow row;
  row.key = std::string("image.") + (field == KeyField::kNear ? "near." : "far.") + p.name;
  row.type = p.type;
  row.quiet_values = true;
  const ViewProperty view(backend, row.key, ImageViewName(field), p.property);
  const ValueType type = p.type;
  row.get = [view, type]() -> std::optional<KeyValue> {
    const QObject *item = view.Find("gRPC Get");
    if (!item) return std::nullopt;
    const QVariant value = item->property(view.Name());
    if (type == ValueType::kBool) return KeyValue(value.toBool());
    return KeyValue(static_cast<int32_t>(value.toInt()));
  };
  if (type == ValueType::kBool) {
    row.checks = {SetCheck::kType, SetCheck::kBusy};
  } else {
    const KeyBounds bounds{0, static_cast<double>(p.max)};
    row.bounds = [bounds] { return bounds; };
    row.checks = {SetCheck::kType, SetCheck::kRange, SetCheck::kBusy};
  }
  row.set = [view](const KeyValue &v) {
    SetOutcome outcome;
    QObject *item = view.Find("gRPC Set");
    const QVariant value = std::holds_alternative<bool>(v) ? QVariant(std::get<bool>(v))
                                                           : QVariant(static_cast<int>(std::get<int32_t>(v)));
    // The view's own property: its bindings redraw the viewer and its
    // preset handler stores the option when the preset is next saved.
    if (!item || !item->setProperty(view.Name(), value)) {
      outcome.status = grpc::Status(grpc::StatusCode::INTERNAL, "internal error");
    }
    return outcome;
  };
  return row;
}

}  // namespace

bool AddImageKeys(KeyTable &keys, RemoteBackend &backend) {
  bool all = true;
  for (const KeyField field : {KeyField::kNear, KeyField::kFar}) {
    for (const ImageProperty &p : kProperties) {
      if (p.near_only && field == KeyField::kFar) continue;
      all &= keys.Add(Row(backend, field, p));
    }
  }
  return all;
}

}  // namespace remote

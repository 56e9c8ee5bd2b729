#include "control_keys.h"

#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "data_index.h"
#include "remote_backend.h"

namespace remote {

namespace {

using Profiler = std::shared_ptr<zandel_sdk::BeamImageProfiler>;
using zandel_sdk::BeamImageProfiler;

// The target point of a field, in pixels from the image centre; a Get
// reports -1024..1024 for y, a Set takes -1224..1224 on both axes.
constexpr KeyBounds kTargetSetBounds{-1224, 1224};
constexpr KeyBounds kTargetXBounds{-1224, 1224};
constexpr KeyBounds kTargetYBounds{-1024, 1024};
// The float nearest 0.01 lies just below it: the lower bound of the
// scalings is compared in double precision and refuses it.
constexpr KeyBounds kScalingBounds{0.01, 1};

KeyRow FloatRow(const std::string &key, std::function<double()> get, std::function<void(double)> set,
                KeyBounds bounds, BoundsPrecision precision, const char *step, std::vector<SetCheck> checks) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kFloat;
  row.get = [get] { return KeyValue(static_cast<float>(get())); };
  row.bounds = [bounds] { return bounds; };
  row.precision = precision;
  row.step = step;
  row.checks = std::move(checks);
  row.set = [set](const KeyValue &v) {
    set(static_cast<double>(std::get<float>(v)));
    return SetOutcome{};
  };
  return row;
}

KeyRow IntRow(const std::string &key, std::function<int()> get, std::function<void(int)> set,
              KeyBounds bounds, std::optional<std::string> step, std::vector<SetCheck> checks) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kInt;
  row.get = [get] { return KeyValue(static_cast<int32_t>(get())); };
  row.bounds = [bounds] { return bounds; };
  row.step = std::move(step);
  row.checks = std::move(checks);
  row.set = [set](const KeyValue &v) {
    set(std::get<int32_t>(v));
    return SetOutcome{};
  };
  return row;
}

KeyRow BoolRow(const std::string &key, std::function<bool()> get, std::function<void(bool)> set,
               std::vector<SetCheck> checks) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kBool;
  if (get) row.get = [get] { return KeyValue(get()); };
  row.checks = std::move(checks);
  row.set = [set](const KeyValue &v) {
    set(std::get<bool>(v));
    return SetOutcome{};
  };
  return row;
}

KeyRow Target(const std::string &key, Profiler p, bool y, std::vector<SetCheck> checks) {
  KeyRow row = FloatRow(
      key, [p, y] { return y ? p->GetIpY() : p->GetIpX(); },
      [p, y](double v) {
        if (y) {
          p->SetIpY(v);
        } else {
          p->SetIpX(v);
        }
      },
      y ? kTargetYBounds : kTargetXBounds, BoundsPrecision::kSingle, "0.1", std::move(checks));
  row.set_bounds = [] { return kTargetSetBounds; };
  row.bounds_text = BoundsText::kIntegers;
  return row;
}

// The field's target := the centroid of its model's latest sample, a copy
// taken under the model's lock. Before the first profile, and after the
// model's results were reset, the sample is zeroed: the target becomes (0, 0).
KeyRow PositionAsTarget(const std::string &key, Profiler p) {
  return BoolRow(key, nullptr,
                 [p](bool) {
                   double x = 0.0, y = 0.0;
                   const zandel_sdk::BeamDataModel *model = p->GetModel();
                   const std::shared_ptr<zandel_sdk::MetaImage> latest = model ? model->GetRecent() : nullptr;
                   if (latest && latest->data.size() > static_cast<size_t>(zandel_sdk::INDEX_CENTROID_Y)) {
                     x = latest->data[zandel_sdk::INDEX_CENTROID_X];
                     y = latest->data[zandel_sdk::INDEX_CENTROID_Y];
                   }
                   p->SetIpX(x);
                   p->SetIpY(y);
                 },
                 {SetCheck::kType, SetCheck::kBusy, SetCheck::kAligning});
}

bool AddField(KeyTable &keys, RemoteBackend &backend, const std::string &field, Profiler p) {
  const std::string g = "control." + field + ".";
  const bool near = field == "near";
  bool all = true;
  // The near target's x has no busy check; the other three target keys have one.
  all &= keys.Add(Target(
      g + "targetX", p, false,
      near ? std::vector<SetCheck>{SetCheck::kType, SetCheck::kAligning, SetCheck::kRange}
           : std::vector<SetCheck>{SetCheck::kType, SetCheck::kBusy, SetCheck::kAligning, SetCheck::kRange}));
  all &= keys.Add(Target(g + "targetY", p, true,
                         {SetCheck::kType, SetCheck::kBusy, SetCheck::kAligning, SetCheck::kRange}));
  all &= keys.Add(PositionAsTarget(g + "positionAsTarget", p));
  const std::vector<SetCheck> tuning = {SetCheck::kType, SetCheck::kBusy, SetCheck::kAligning,
                                        SetCheck::kRange};
  all &= keys.Add(IntRow(
      g + "deadZone",
      [&backend, near] {
        return near ? backend.AutoAlignNearMarginOfError() : backend.AutoAlignFarMarginOfError();
      },
      [&backend, near](int v) {
        if (near) {
          backend.SetAutoAlignNearMarginOfError(v);
        } else {
          backend.SetAutoAlignFarMarginOfError(v);
        }
      },
      {0, 2448}, std::string("1"), tuning));
  all &= keys.Add(FloatRow(
      g + "controlScaling",
      [&backend, near] {
        return near ? backend.AutoAlignNearStepScaling() : backend.AutoAlignFarStepScaling();
      },
      [&backend, near](double v) {
        if (near) {
          backend.SetAutoAlignNearStepScaling(v);
        } else {
          backend.SetAutoAlignFarStepScaling(v);
        }
      },
      kScalingBounds, BoundsPrecision::kDoubleMinSingleMax, "0.01", tuning));
  if (!near) return all;
  // 0 full profiling ("Full Profile"), 1 position only.
  all &= keys.Add(IntRow(
      g + "trackingMode", [p] { return p->GetFirstOrderMomentOnly() ? 1 : 0; },
      [p](int v) { p->SetFirstOrderMomentOnly(v == 1); }, {0, 1}, std::nullopt,
      {SetCheck::kType, SetCheck::kBusy, SetCheck::kRange}));
  KeyRow clip = FloatRow(
      g + "clipLevel", [p] { return p->GetClipLevel(); }, [p](double v) { p->SetClipLevel(v); }, {0, 1},
      BoundsPrecision::kSingle, "0.001",
      {SetCheck::kType, SetCheck::kBusy, SetCheck::kRange, SetCheck::kPrerequisite});
  clip.prerequisite = [p] { return !p->GetFirstOrderMomentOnly(); };
  clip.prerequisite_text = ", control.near.trackingMode should be Full Profile(0) first";
  all &= keys.Add(std::move(clip));
  return all;
}

}  // namespace

bool AddControlKeys(KeyTable &keys, RemoteBackend &backend, Profiler near_profiler, Profiler far_profiler) {
  bool all = true;
  {
    // Handed to the main window, answered at once: a client learns whether
    // the run started by a later Get. A stop runs the type check only, so
    // it reaches a running alignment whatever changed since it started.
    KeyRow row = BoolRow(
        "control.align", [&backend] { return backend.IsAutoAligning(); },
        [&backend](bool on) {
          const bool aligning = backend.IsAutoAligning();
          if (on && !aligning) backend.DelegateStartAutoAligning();
          if (!on && aligning) backend.DelegateStopAutoAligning();
        },
        {SetCheck::kType, SetCheck::kHistory, SetCheck::kCameras, SetCheck::kOneStreaming,
         SetCheck::kBrightness, SetCheck::kMountConnected, SetCheck::kZeroPointing, SetCheck::kJogging,
         SetCheck::kBusy});
    row.stop_checks = std::vector<SetCheck>{SetCheck::kType};
    all &= keys.Add(std::move(row));
  }
  all &= keys.Add(FloatRow(
      "control.errorScaling", [&backend] { return backend.AutoAlignErrorScaling(); },
      [&backend](double v) { backend.SetAutoAlignErrorScaling(v); }, kScalingBounds,
      BoundsPrecision::kDoubleMinSingleMax, "0.01",
      {SetCheck::kType, SetCheck::kRange, SetCheck::kBusy, SetCheck::kAligning}));
  // 0 (the last 30 seconds) to 8 (the last 24 hours); the whole table and a
  // custom range cannot be set remotely. A change rebuilds the live models as busy work.
  all &= keys.Add(IntRow(
      "control.statsPeriod", [&backend] { return backend.ModelTimeRangeIndex(); },
      [&backend](int v) { backend.SetModelTimeRangeIndex(v); }, {0, 8}, std::nullopt,
      {SetCheck::kType, SetCheck::kRange, SetCheck::kHistory, SetCheck::kBusy}));
  all &= keys.Add(BoolRow(
      "control.pixelToMetric", [&backend] { return backend.RealMetric(); },
      [&backend](bool on) { backend.SetRealMetric(on); }, {SetCheck::kType, SetCheck::kBusy}));
  all &= AddField(keys, backend, "near", std::move(near_profiler));
  all &= AddField(keys, backend, "far", std::move(far_profiler));
  return all;
}

}  // namespace remote

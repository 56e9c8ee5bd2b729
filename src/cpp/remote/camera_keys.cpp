/*
 * Builds the table rows through which remote clients read and set the two cameras. Each row
 * bundles a reader, the checks listed for a Set, an action and, for numbers, bounds; building a
 * row calls no camera, only its callables do when they run later. The exposure and gain rows write
 * straight to one camera, while the other rows act through the backend. The lambdas hold the
 * cameras by shared pointer but the backend by reference, so the backend must outlive the key
 * table.
 */
#include "camera_keys.h"

#include "lucid_camera.h"
#include "remote_backend.h"

namespace remote {

namespace {

using Camera = std::shared_ptr<zandel_sdk::LucidCamera>;

grpc::Status Precondition(const char *message) {
  return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, message);
}

// Wraps plain bool callables as a row. std::get throws when the value holds another type, so each
// list of checks in this group, stop_checks included, contains kType.
KeyRow Bool(const std::string &key, std::function<bool()> get, std::vector<SetCheck> checks,
            std::function<SetOutcome(bool)> set) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kBool;
  row.get = [get] { return KeyValue(get()); };
  row.checks = std::move(checks);
  row.set = [set](const KeyValue &v) { return set(std::get<bool>(v)); };
  return row;
}

SetOutcome Done() { return SetOutcome{}; }

// The exposure or gain of one camera: its node's value and bounds, the
// value widened to double against them.
KeyRow Brightness(const std::string &key, Camera camera, bool gain) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kFloat;
  row.get = [camera, gain] {
    return KeyValue(static_cast<float>(gain ? camera->GetGain() : camera->GetExposure()));
  };
  // Asked anew at each call instead of stored, so the range is whatever the camera reports at that
  // moment.
  row.bounds = [camera, gain] {
    return gain ? KeyBounds{camera->GetMinGain(), camera->GetMaxGain()}
                : KeyBounds{camera->GetMinExposure(), camera->GetMaxExposure()};
  };
  // Widened, a float 0.1 is about 0.1000000015, so in double precision it lies above a limit of
  // exactly 0.1.
  row.precision = BoundsPrecision::kDouble;
  row.step = "0.1";
  row.checks = {SetCheck::kCameras, SetCheck::kType,     SetCheck::kBrightness,
                SetCheck::kBusy,    SetCheck::kAligning, SetCheck::kRange};
  row.set = [camera, gain](const KeyValue &v) {
    const double value = static_cast<double>(std::get<float>(v));
    if (gain) {
      camera->SetGain(value);
    } else {
      camera->SetExposure(value);
    }
    return Done();
  };
  return row;
}

// The exposure or gain optimisation of the near field. A stop runs only the
// type check, so it reaches a running optimisation whatever else changed.
KeyRow Optimisation(const std::string &key, RemoteBackend &backend, bool gain) {
  // Both optimisation keys read the same backend flag: while one process runs, both report true,
  // and setting either to false stops it. `gain` only selects which start is called.
  KeyRow row = Bool(
      key, [&backend] { return backend.IsOptimizingCameraBrightness(); },
      {SetCheck::kCameras, SetCheck::kType, SetCheck::kOneStreaming, SetCheck::kAligning},
      [&backend, gain](bool on) {
        SetOutcome outcome;
        if (!on) {
          if (backend.IsOptimizingCameraBrightness()) backend.StopBrightnessOptimized();
          return outcome;
        }
        // The check list names neither kBrightness nor kBusy, so the action tests both states
        // itself. The optimisation test comes first, so its more specific message is the one given
        // when both hold.
        if (backend.IsOptimizingCameraBrightness()) {
          outcome.status = Precondition("brightness optimization is already in progress");
        } else if (backend.IsBusyWorkRunning()) {
          outcome.status = Precondition("app is busy");
        } else {
          outcome.status =
              OptimisationOutcome(gain ? backend.StartGainOptimized() : backend.StartExposureOptimized());
        }
        return outcome;
      });
  row.stop_checks = std::vector<SetCheck>{SetCheck::kType};
  return row;
}

}  // namespace

// Codes 1 to 4 are states that can change before another try, hence FAILED_PRECONDITION. A code
// without a case here, a negative one included, reaches the client as INTERNAL, so a new start
// code needs its own case to be told apart.
grpc::Status OptimisationOutcome(int code) {
  switch (code) {
    case 0:
      return grpc::Status::OK;
    case 1:
      return Precondition("camera is not connected");
    case 2:
      return Precondition("camera is not streaming");
    case 3:
      return Precondition("other busy work is in progress; try again later");
    case 4:
      return Precondition("the beam is not visible in the camera's image");
    default:
      return grpc::Status(grpc::StatusCode::INTERNAL, "internal error");
  }
}

bool AddCameraKeys(KeyTable &keys, RemoteBackend &backend, Camera near_camera, Camera far_camera) {
  bool all = true;
  // `&=` does not short-circuit: one refused row turns the result false, but the rows after it are
  // still added.
  const auto add = [&keys, &all](KeyRow row) { all &= keys.Add(std::move(row)); };
  // Makes a reader that is true only when the flag holds for both cameras. It captures the
  // pointers by value because it outlives this call.
  const auto both = [near_camera, far_camera](bool (zandel_sdk::LucidCamera::*flag)() const) {
    return [near_camera, far_camera, flag] { return ((*near_camera).*flag)() && ((*far_camera).*flag)(); };
  };
  const auto streaming = both(&zandel_sdk::LucidCamera::isStreaming);
  const auto any_streaming = [near_camera, far_camera] {
    return near_camera->isStreaming() || far_camera->isStreaming();
  };

  // The one row here without kCameras, so that check cannot refuse a reconnect. With just one of
  // the two cameras connected the key reads false.
  add(Bool("camera.connected", both(&zandel_sdk::LucidCamera::connected),
           {SetCheck::kType, SetCheck::kHistory, SetCheck::kBrightness, SetCheck::kBusy, SetCheck::kAligning},
           [&backend](bool on) {
             // True reconnects also when both are connected.
             if (on) {
               backend.ReconnectAllCameras();
             } else {
               backend.DisconnectAllCameras();
             }
             return Done();
           }));
  add(Bool(
      "camera.triggerMode", [&backend] { return backend.UserTrigger(); },
      {SetCheck::kCameras, SetCheck::kType, SetCheck::kBrightness, SetCheck::kStopped, SetCheck::kBusy,
       SetCheck::kAligning},
      [&backend](bool on) {
        backend.SetUserTrigger(on);
        return Done();
      }));
  {
    KeyRow row;
    row.key = "camera.fps";
    row.type = ValueType::kFloat;
    row.get = [&backend] { return KeyValue(static_cast<float>(backend.CameraHz())); };
    row.bounds = [&backend] { return KeyBounds{1.0, backend.CameraHzMax()}; };
    row.precision = BoundsPrecision::kSingleMinDoubleMax;
    row.step = "0.1";
    row.checks = {SetCheck::kCameras, SetCheck::kType, SetCheck::kBrightness, SetCheck::kBusy,
                  SetCheck::kRange};
    row.set = [&backend](const KeyValue &v) {
      backend.SetCameraHz(static_cast<double>(std::get<float>(v)));
      return Done();
    };
    add(std::move(row));
  }
  {
    KeyRow row;
    row.key = "camera.triggerActivation";
    row.type = ValueType::kInt;
    row.get = [&backend] { return KeyValue(static_cast<int32_t>(backend.TriggerActivation())); };
    row.bounds = [] { return KeyBounds{0, 2}; };
    row.checks = {SetCheck::kCameras, SetCheck::kType, SetCheck::kBrightness, SetCheck::kBusy,
                  SetCheck::kRange};
    row.set = [&backend](const KeyValue &v) {
      backend.SetTriggerActivation(std::get<int32_t>(v));
      return Done();
    };
    add(std::move(row));
  }
  {
    // Handed to the main window: a start waits 3000 ms, then reads whether both stream.
    KeyRow row = Bool(
        "camera.streaming", streaming,
        {SetCheck::kCameras, SetCheck::kType, SetCheck::kBrightness, SetCheck::kBusy, SetCheck::kAligning},
        [&backend, streaming, any_streaming](bool on) {
          SetOutcome outcome;
          if (!on) {
            // One streaming camera is enough for the stop to be sent, although the key itself
            // reads false then.
            if (any_streaming()) backend.DelegateStopCameraStreaming();
            return outcome;
          }
          // When both already stream, no second start is sent, yet the follow-up below is still
          // set.
          if (!any_streaming()) backend.DelegateStartCameraStreaming();
          outcome.follow_up_ms = 3000.0;
          // Called after this action has returned, so it keeps its own copy of the reader and
          // judges both cameras as they are at that later moment.
          outcome.follow_up = [streaming] {
            return streaming() ? grpc::Status::OK
                               : Precondition(
                                     "camera streaming cannot be started for some unknown reason; if "
                                     "PTP is activated earlier, try again later");
          };
          return outcome;
        });
    add(std::move(row));
  }
  add(Bool(
      "camera.ptp", [&backend] { return backend.CameraPtpEnabled(); },
      {SetCheck::kCameras, SetCheck::kType, SetCheck::kStopped, SetCheck::kBrightness, SetCheck::kBusy},
      [&backend](bool on) {
        backend.SetCameraPtpEnabled(on);
        return Done();
      }));
  add(Brightness("camera.near.exposure", near_camera, false));
  add(Brightness("camera.near.gain", near_camera, true));
  add(Brightness("camera.far.exposure", far_camera, false));
  add(Brightness("camera.far.gain", far_camera, true));
  add(Optimisation("camera.near.autoExposureProcess", backend, false));
  add(Optimisation("camera.near.autoGainProcess", backend, true));
  return all;
}

}  // namespace remote

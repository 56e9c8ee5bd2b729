/*
 * Builds the rows through which remote Gets and Sets reach the mount, and adds them to the key
 * table. A row names the checks for a Set, and its set action then looks at the live state itself
 * before it acts, reporting trouble through the SetOutcome. The jog rows come from one builder fed
 * with member pointers, and they jog at the speed that the manual speed row stores in the backend.
 * The lambdas share ownership of the mount but hold the backend by reference, so the backend must
 * outlive the rows.
 */
#include "mount_keys.h"

#include "mount_controller.h"
#include "remote_backend.h"

namespace remote {

namespace {

using Mount = std::shared_ptr<MountController>;

// The index is the remote speed, so the order here defines the remote scale. The JogSpeed numbers
// do not rise with speed (666 is 4, 1700 is 3), so a plain offset could not replace this table.
constexpr int kJogSpeeds[] = {MountController::JOGSPEED_5, MountController::JOGSPEED_100,
                              MountController::JOGSPEED_666, MountController::JOGSPEED_1700};

grpc::Status Precondition(const char *message) {
  return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, message);
}

// One of the eight manual keys: a field's axis and direction.
struct Manual {
  const char *key;
  // Tells whether the axis moves, not which way. The up and down keys of a field share it, as do
  // left and right, so both keys of a pair read true during either jog.
  bool (MountController::*jogging)() const;
  bool (MountController::*jog)(MountController::JogSpeed);
  bool (MountController::*stop)();
};

KeyRow ManualRow(const Manual &m, RemoteBackend &backend, Mount mount) {
  KeyRow row;
  row.key = m.key;
  row.type = ValueType::kBool;
  // Copies m, because the reference points into an array local to AddMountKeys that is gone by the
  // time the row is read.
  row.get = [mount, m] { return KeyValue(((*mount).*m.jogging)()); };
  row.checks = {SetCheck::kType, SetCheck::kMountConnected, SetCheck::kZeroPointing, SetCheck::kBrightness,
                SetCheck::kAligning};
  // A stop reaches the jog whatever runs besides it.
  row.stop_checks = std::vector<SetCheck>{SetCheck::kType, SetCheck::kMountConnected};
  row.set = [&backend, mount, m](const KeyValue &v) {
    SetOutcome outcome;
    // False on an idle axis calls nothing and succeeds, so a client may repeat a stop.
    if (!std::get<bool>(v)) {
      // Stops the key's axis, in whichever direction it jogs.
      if (((*mount).*m.jogging)() && !((*mount).*m.stop)()) {
        outcome.status =
            grpc::Status(grpc::StatusCode::INTERNAL, "failed to stop manual movement for unknown reason");
      }
      return outcome;
    }
    // Only one jog may run over both fields and both axes. True for a key that is already jogging
    // is refused too, so a client sends false before it reverses the direction.
    if (mount->IsJoggingNx() || mount->IsJoggingNy() || mount->IsJoggingFx() || mount->IsJoggingFy()) {
      outcome.status = Precondition("mount is already undergoing manual movement");
    } else if (backend.IsBusyWorkRunning()) {
      outcome.status = Precondition("app is busy");
    } else if (!((*mount).*m.jog)(static_cast<MountController::JogSpeed>(backend.MountManualSpeed()))) {
      outcome.status = grpc::Status(grpc::StatusCode::INTERNAL, "failed to move manual for unknown reason");
    }
    return outcome;
  };
  return row;
}

}  // namespace

// Remote 2 gives JOGSPEED_666; anything outside 0..3, such as 4 or -1, gives JOGSPEED_0 instead of
// reading past the table.
int JogSpeedOfRemote(int remote_speed) {
  return remote_speed >= 0 && remote_speed <= 3 ? kJogSpeeds[remote_speed] : MountController::JOGSPEED_0;
}

std::optional<int> RemoteOfJogSpeed(int jog_speed) {
  // The limit must equal the length of kJogSpeeds. JOGSPEED_1700 is found at index 3 and so
  // returns 3.
  for (int i = 0; i < 4; ++i) {
    if (kJogSpeeds[i] == jog_speed) return i;
  }
  return std::nullopt;
}

bool AddMountKeys(KeyTable &keys, RemoteBackend &backend, Mount mount) {
  // &= does not short-circuit, so a row that fails to add turns the result false while the later
  // rows are still added.
  bool all = true;
  {
    KeyRow row;
    row.key = "mount.manualSpeed";
    row.type = ValueType::kInt;
    row.get = [&backend]() -> std::optional<KeyValue> {
      const std::optional<int> speed = RemoteOfJogSpeed(backend.MountManualSpeed());
      // A stored speed off the scale, such as JOGSPEED_0, yields no value, so the client is not
      // shown a speed that is not set.
      if (!speed) return std::nullopt;
      return KeyValue(static_cast<int32_t>(*speed));
    };
    row.bounds = [] { return KeyBounds{0, 3}; };
    row.checks = {SetCheck::kType, SetCheck::kRange, SetCheck::kBusy};
    row.set = [&backend](const KeyValue &v) {
      // std::get throws unless the value holds an int32_t, so the value must match the row's type
      // before set runs.
      backend.SetMountManualSpeed(JogSpeedOfRemote(std::get<int32_t>(v)));
      return SetOutcome{};
    };
    all &= keys.Add(std::move(row));
  }
  {
    KeyRow row;
    row.key = "mount.connected";
    row.type = ValueType::kBool;
    row.get = [mount] { return KeyValue(mount->IsConnected()); };
    row.checks = {SetCheck::kType, SetCheck::kHistory, SetCheck::kBusy, SetCheck::kAligning};
    row.set = [&backend, mount](const KeyValue &v) {
      SetOutcome outcome;
      if (std::get<bool>(v)) {
        // Connects only when needed: true on a connected mount succeeds without a second attempt.
        if (!mount->IsConnected() && !backend.ConnectMount())
          outcome.status = Precondition("failed to connect mount");
      } else if (mount->IsConnected()) {
        backend.DisconnectMount();
      }
      return outcome;
    };
    all &= keys.Add(std::move(row));
  }
  {
    KeyRow row;
    row.key = "mount.moveToZeroPoint";
    row.type = ValueType::kBool;
    row.get = [&backend] { return KeyValue(backend.MountIsZeroPointing()); };
    row.checks = {SetCheck::kType, SetCheck::kMountConnected, SetCheck::kBrightness, SetCheck::kBusy,
                  SetCheck::kAligning};
    // A stop reaches a running zero-pointing whatever else changed.
    row.stop_checks = std::vector<SetCheck>{SetCheck::kType};
    row.set = [&backend](const KeyValue &v) {
      // Acts only on a change: true while running and false while idle do nothing and return OK.
      // SetMountZeroPoint returns nothing, so OK means that the move was requested, not that it
      // has finished.
      const bool running = backend.MountIsZeroPointing();
      if (std::get<bool>(v) && !running) backend.SetMountZeroPoint();
      if (!std::get<bool>(v) && running) backend.StopMountZeroPointing();
      return SetOutcome{};
    };
    all &= keys.Add(std::move(row));
  }
  // Within an entry, jogging and stop must name the axis that jog moves, because the set action
  // asks the first before it calls the second.
  const Manual manuals[] = {
      {"mount.near.manualUp", &MountController::IsJoggingNy, &MountController::JoggingNUp,
       &MountController::StopNy},
      {"mount.near.manualDown", &MountController::IsJoggingNy, &MountController::JoggingNDown,
       &MountController::StopNy},
      {"mount.near.manualLeft", &MountController::IsJoggingNx, &MountController::JoggingNLeft,
       &MountController::StopNx},
      {"mount.near.manualRight", &MountController::IsJoggingNx, &MountController::JoggingNRight,
       &MountController::StopNx},
      {"mount.far.manualUp", &MountController::IsJoggingFy, &MountController::JoggingFUp,
       &MountController::StopFy},
      {"mount.far.manualDown", &MountController::IsJoggingFy, &MountController::JoggingFDown,
       &MountController::StopFy},
      {"mount.far.manualLeft", &MountController::IsJoggingFx, &MountController::JoggingFLeft,
       &MountController::StopFx},
      {"mount.far.manualRight", &MountController::IsJoggingFx, &MountController::JoggingFRight,
       &MountController::StopFx},
  };
  for (const Manual &m : manuals) all &= keys.Add(ManualRow(m, backend, mount));
  return all;
}

}  // namespace remote

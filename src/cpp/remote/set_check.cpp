/*
 * Decides whether a remote Set may go ahead, and with which status it is refused. EvaluateChecks
 * picks a list from the key's row and walks it in order; EvaluateCheck decodes the message once
 * per check and settles that one check. A fault in the value gives INVALID_ARGUMENT, an unsuitable
 * application state FAILED_PRECONDITION. Nothing is kept between calls, so the answer rests on the
 * arguments and on what the row's callbacks report at that moment.
 */
#include "set_check.h"

#include <cmath>

#include "key_row.h"
#include "remote_state.h"

namespace remote {
namespace {

grpc::Status Refuse(grpc::StatusCode code, const std::string &message) { return grpc::Status(code, message); }

grpc::Status Precondition(const std::string &message) {
  return Refuse(grpc::StatusCode::FAILED_PRECONDITION, message);
}

grpc::Status TypeMessage(const std::string &key, const KeyRow &row) {
  return Refuse(grpc::StatusCode::INVALID_ARGUMENT,
                "the value of " + key + " must be of type " + TypeName(row.type));
}

// A double holds every int32_t exactly, so widening the value loses nothing, and fractional bounds
// are compared as they are.
bool InsideInt(int32_t value, const KeyBounds &bounds) {
  return static_cast<double>(value) >= bounds.min && static_cast<double>(value) <= bounds.max;
}

// NaN and the infinities are outside every range: a comparison with NaN is
// false both ways, so a test "below min or above max" would let NaN through.
bool InsideFloat(float value, const KeyBounds &bounds, BoundsPrecision precision) {
  if (!std::isfinite(value)) return false;
  const double widened = static_cast<double>(value);
  // The precision says which bounds are rounded to float before comparing. With a maximum of 0.1,
  // the float nearest 0.1 widens to about 0.1000000015: the double test refuses it, while the
  // single test rounds the bound to the same float and accepts it.
  const bool single_min =
      precision == BoundsPrecision::kSingle || precision == BoundsPrecision::kSingleMinDoubleMax;
  const bool single_max =
      precision == BoundsPrecision::kSingle || precision == BoundsPrecision::kDoubleMinSingleMax;
  const bool above_min = single_min ? value >= static_cast<float>(bounds.min) : widened >= bounds.min;
  const bool below_max = single_max ? value <= static_cast<float>(bounds.max) : widened <= bounds.max;
  return above_min && below_max;
}

std::string BoundText(double bound, const KeyRow &row) {
  if (row.type == ValueType::kInt || row.bounds_text == BoundsText::kIntegers) {
    // Rounding affects the message only, with halves going away from zero: a bound of 2.5 reads as
    // 3, though CheckRange still compares with 2.5.
    return IntText(static_cast<int64_t>(std::llround(bound)));
  }
  return FloatText(bound);
}

grpc::Status CheckRange(const std::string &key, const KeyValue &value, const KeyRow &row) {
  if (!row.bounds && !row.set_bounds) return grpc::Status::OK;
  // set_bounds wins when a row has both. The bounds are fetched once, so the refusal quotes the
  // same numbers the value was tested against.
  const KeyBounds bounds = row.set_bounds ? row.set_bounds() : row.bounds();
  // Stays true for a value that is neither int32_t nor float, which therefore passes even when the
  // row has bounds.
  bool inside = true;
  std::string yours;
  if (const int32_t *i = std::get_if<int32_t>(&value)) {
    inside = InsideInt(*i, bounds);
    yours = IntText(*i);
  } else if (const float *f = std::get_if<float>(&value)) {
    inside = InsideFloat(*f, bounds, row.precision);
    yours = FloatText(static_cast<double>(*f));
  }
  if (inside) return grpc::Status::OK;
  return Refuse(grpc::StatusCode::INVALID_ARGUMENT,
                "the value of " + key + " must be within " + BoundText(bounds.min, row) + " and " +
                    BoundText(bounds.max, row) + " (yours: " + yours + ")");
}

}  // namespace

grpc::Status EvaluateCheck(SetCheck check, const std::string &key, const zandel::v4::Value &message,
                           const KeyRow &row, const RemoteState &state) {
  const std::optional<KeyValue> value = ReadValue(message, row.type);
  switch (check) {
    case SetCheck::kType:
      return value ? grpc::Status::OK : TypeMessage(key, row);
    case SetCheck::kRange:
      // A value of another type is the type check's to refuse.
      return value ? CheckRange(key, *value, row) : grpc::Status::OK;
    case SetCheck::kOdd:
      // The remainder keeps the sign in C++ (-3 % 2 is -1), so comparing with 0 also works for
      // negative values. Zero is even and refused; a value that is not an int passes.
      if (value && std::holds_alternative<int32_t>(*value) && std::get<int32_t>(*value) % 2 == 0) {
        return Refuse(grpc::StatusCode::INVALID_ARGUMENT, key + " should be odd value");
      }
      return grpc::Status::OK;
    case SetCheck::kHistory:
      return state.IsHistoryViewMode() ? Precondition(key + " cannot be changed in profiles log view mode")
                                       : grpc::Status::OK;
    case SetCheck::kBrightness:
      return state.IsOptimizingCameraBrightness()
                 ? Precondition(key + " cannot be changed during optimizing the brightness of the camera")
                 : grpc::Status::OK;
    case SetCheck::kBusy:
      return state.IsBusyWorkRunning() ? Precondition("app is busy") : grpc::Status::OK;
    case SetCheck::kAligning:
      return state.IsAutoAligning() ? Precondition(key + " cannot be changed during auto-align")
                                    : grpc::Status::OK;
    case SetCheck::kCameras:
      return state.IsCameraConnected(0) && state.IsCameraConnected(1)
                 ? grpc::Status::OK
                 : Precondition(key + " cannot be changed because all cameras are not connected");
    case SetCheck::kStopped:
      return state.IsCameraStreaming(0) || state.IsCameraStreaming(1)
                 ? Precondition(key + " cannot be changed during camera is streaming")
                 : grpc::Status::OK;
    case SetCheck::kOneStreaming:
      return state.IsCameraStreaming(0) || state.IsCameraStreaming(1)
                 ? grpc::Status::OK
                 : Precondition(key + " cannot be changed during camera is not streaming");
    case SetCheck::kMountConnected:
      return state.IsMountConnected()
                 ? grpc::Status::OK
                 : Precondition(key + " cannot be changed because mount is not connected");
    case SetCheck::kZeroPointing:
      return state.MountIsZeroPointing() ? Precondition("it is not allowed during the mount is zero pointing")
                                         : grpc::Status::OK;
    case SetCheck::kJogging:
      return state.IsMountJogging() ? Precondition("mount is already undergoing manual movement")
                                    : grpc::Status::OK;
    // A row without a prerequisite passes. The text is appended straight after the key, so it must
    // bring its own leading space.
    case SetCheck::kPrerequisite:
      return !row.prerequisite || row.prerequisite()
                 ? grpc::Status::OK
                 : Precondition("to change " + key + row.prerequisite_text);
  }
  // Every case above returns. A new SetCheck needs its own case, because arriving here counts as a
  // pass.
  return grpc::Status::OK;
}

grpc::Status EvaluateChecks(const std::string &key, const zandel::v4::Value &value, const KeyRow &row,
                            const RemoteState &state) {
  // Only an explicit bool false counts as a stop, judged on the raw message before any type check.
  // A row without stop_checks uses its normal list for it.
  const bool stop = value.kind_case() == zandel::v4::Value::kBoolValue && !value.bool_value();
  const std::vector<SetCheck> &checks = stop && row.stop_checks ? *row.stop_checks : row.checks;
  // The order of the list decides which refusal the client sees when several checks would fail.
  // Range and odd checks pass a value they cannot decode, so a row relies on kType to refuse a
  // wrong type.
  for (SetCheck check : checks) {
    grpc::Status status = EvaluateCheck(check, key, value, row, state);
    if (!status.ok()) return status;
  }
  return grpc::Status::OK;
}

}  // namespace remote

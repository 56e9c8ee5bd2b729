#pragma once
// The checks a remote Set runs before its action, each a shared evaluator
// giving its status and message. Pure: no Qt; the state is read through
// RemoteState on the GUI thread.
#include <grpcpp/support/status.h>

#include <string>

#include "orvanta_remote.pb.h"

namespace remote {

enum class SetCheck {
  kType,            // 3: the value holds the key's type
  kRange,           // 3: inside the inclusive bounds (NaN and infinities are outside)
  kOdd,             // 3: an odd int
  kHistory,         // 9: not in the profiles log view
  kBrightness,      // 9: no brightness optimisation
  kBusy,            // 9: no busy work
  kAligning,        // 9: no alignment run
  kCameras,         // 9: both cameras connected
  kStopped,         // 9: neither camera streams
  kOneStreaming,    // 9: at least one camera streams
  kMountConnected,  // 9: the mount is connected
  kZeroPointing,    // 9: the mount is not zero-pointing
  kJogging,         // 9: no axis is jogging
  kPrerequisite,    // 9: the key's prerequisite holds
};

class RemoteState;
struct KeyRow;

// Evaluates `check` for a Set of `key` (the request's key text) with the
// received value `value` against `row` and `state`: OK, or the refusal.
grpc::Status EvaluateCheck(SetCheck check, const std::string &key, const zandel::v4::Value &value,
                           const KeyRow &row, const RemoteState &state);

// The first failing check of the row, in its order; OK when all pass.
grpc::Status EvaluateChecks(const std::string &key, const zandel::v4::Value &value, const KeyRow &row,
                            const RemoteState &state);

}  // namespace remote

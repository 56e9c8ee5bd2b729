#pragma once
// The rows of the group "camera": the connection of both cameras, trigger,
// frame rate, PTP and streaming, each camera's exposure and gain, and the
// near field's exposure and gain optimisation.
//
// Threads: AddCameraKeys on the GUI thread before the server starts; the
// rows' reads and actions run in the GUI thread's request tasks.
#include <memory>

#include "key_table.h"

class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
}

namespace remote {

// What a start of the exposure or gain optimisation answered, as a Set's status.
grpc::Status OptimisationOutcome(int code);

bool AddCameraKeys(KeyTable &keys, RemoteBackend &backend,
                   std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
                   std::shared_ptr<zandel_sdk::LucidCamera> far_camera);

}  // namespace remote

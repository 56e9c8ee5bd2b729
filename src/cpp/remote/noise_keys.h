#pragma once
// The rows of the group "noise": the number of profiles averaged into one
// result and, per field, the profiler's four noise-reduction filters with
// their parameters.
//
// Threads: AddNoiseKeys on the GUI thread before the server starts; the
// rows' reads and actions run in the GUI thread's request tasks.
#include <memory>

#include "key_table.h"

class RemoteBackend;
namespace zandel_sdk {
class BeamImageProfiler;
}

namespace remote {

bool AddNoiseKeys(KeyTable &keys, RemoteBackend &backend,
                  std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
                  std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler);

}  // namespace remote

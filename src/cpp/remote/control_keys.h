#pragma once
// The rows of the group "control": the alignment switch (handed to the main
// window), the error scaling, the statistics period and the metric display
// switch, and per field the target point, the dead zone and the step
// scaling, the near field's tracking mode and clip level, and the two
// Set-only keys that make a field's latest centroid its target.
//
// Threads: AddControlKeys on the GUI thread before the server starts; the
// rows' reads and actions run in the GUI thread's request tasks.
#include <memory>

#include "key_table.h"

class RemoteBackend;
namespace zandel_sdk {
class BeamImageProfiler;
}

namespace remote {

bool AddControlKeys(KeyTable &keys, RemoteBackend &backend,
                    std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
                    std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler);

}  // namespace remote

#pragma once
// The rows of the group "mount": the manual jog speed (remote scale 0..3),
// the connection, zero-pointing and the eight manual jog keys. No mount key
// has a step text.
//
// Threads: AddMountKeys on the GUI thread before the server starts; the
// rows' reads and actions run in the GUI thread's request tasks.
#include <memory>
#include <optional>

#include "key_table.h"

class MountController;
class RemoteBackend;

namespace remote {

// The remote speed scale: 0..3 in order of speed, to and from the mount's
// JogSpeed values (5, 100, 666, 1700 steps; JogSpeed 1, 2, 4, 3). A speed
// outside the scale (JOGSPEED_0) has no remote value.
int JogSpeedOfRemote(int remote_speed);
std::optional<int> RemoteOfJogSpeed(int jog_speed);

bool AddMountKeys(KeyTable &keys, RemoteBackend &backend, std::shared_ptr<MountController> mount);

}  // namespace remote

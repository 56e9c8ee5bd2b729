#pragma once
// What an alignment run does with the mount. The numeric values are those the
// user interface, the presets and the remote keys exchange.

enum AutoAlignmentPolicy : int {
  NO_MOVE = 0,         // the run only records (its row and the stored profiles)
  MOVE_BOTH_AXES = 1,  // the run also moves the four mount axes
};

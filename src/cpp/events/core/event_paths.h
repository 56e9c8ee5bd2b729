#pragma once
// Names on disk of recorded events: the normalised save root, an event's
// folder name and its frame file names. Plain strings (UTF-8).
#include <cstdint>
#include <string>

namespace zandel_sdk {

// The root with a trailing "/" unless it ends with "/" or "\"; "" gives "/".
std::string NormaliseEventRoot(const std::string &root);
// The event folder's name: the profile time in decimal ms (a minus sign when
// negative).
std::string EventFolderName(int64_t time_ms);
// The file of frame `index` of an event: "00.png" to "09.png", then "10.png".
std::string EventFrameFileName(int index);

}  // namespace zandel_sdk

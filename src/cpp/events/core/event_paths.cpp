/*
 * Builds event names by string work alone, without touching the disk.
 */
#include "event_paths.h"

namespace zandel_sdk {

std::string NormaliseEventRoot(const std::string &root) {
  if (!root.empty() && (root.back() == '/' || root.back() == '\\')) return root;
  return root + "/";
}

std::string EventFolderName(int64_t time_ms) { return std::to_string(time_ms); }

std::string EventFrameFileName(int index) {
  std::string digits = std::to_string(index);
  // Pads one-digit indexes only: 7 gives 07.png, 12 gives 12.png and -1 gives -1.png.
  if (index >= 0 && index < 10) digits = "0" + digits;
  return digits + ".png";
}

}  // namespace zandel_sdk

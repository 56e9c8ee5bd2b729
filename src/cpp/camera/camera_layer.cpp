/*
 * Maps a buffer's status to fixed wording through one switch; the results are string literals, so
 * the caller never frees them.
 */
#include "camera_layer.h"

namespace zandel_sdk {

const char *CameraLayerImageStatusText(CameraLayerImageStatus status) {
  switch (status) {
    case CameraLayerImageStatus::COMPLETE:
      return "complete";
    case CameraLayerImageStatus::MISSING_PACKETS:
      return "missing packets";
    case CameraLayerImageStatus::WRONG_PACKET_ID:
      return "wrong packet id";
    case CameraLayerImageStatus::SIZE_MISMATCH:
      return "size mismatch";
    case CameraLayerImageStatus::TIMEOUT:
      return "frame time-out";
    case CameraLayerImageStatus::ABORTED:
      return "aborted";
    case CameraLayerImageStatus::UNSUPPORTED_FORMAT:
      return "not 8-bit mono";
    case CameraLayerImageStatus::UNKNOWN:
      break;
  }
  // Also reached by a value outside the enumerators, so the result is never null.
  return "unknown failure";
}

}  // namespace zandel_sdk

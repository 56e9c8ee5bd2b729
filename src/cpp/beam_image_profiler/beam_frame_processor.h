#pragma once
// The per-frame work of a profiler between taking a frame over and averaging:
// noise reduction, detection, profile calculation and the conversion to the
// centred, y-up frame. Plain values in, values out; one instance per
// profiler, used by its acquisition thread only.
#include "beam_profile_calculator.h"
#include "impl/noise_reduction.h"
#include "meta_image.h"

namespace zandel_sdk {

struct ProfilingSettings {
  NoiseReductionSettings noise;
  double clipLevel = 0.135;
  bool firstOrderMomentOnly = false;
  double ipX = 0;  // target, pixels from the image centre, y up
  double ipY = 0;
};

// Converts a profiled result from image coordinates (x = column, y = row
// down) to the centred, y-up frame of a W x H image: x - W/2 and H/2 - y for
// the centroid and every axis point, the ellipse angle changes sign, and
// the target becomes (ip_x, ip_y). With beam_found false only the target is
// converted. The errors need no conversion: they are the same in both frames.
void ToCentredFrame(MetaImage &result, bool beam_found, double ip_x, double ip_y);

class BeamFrameProcessor {
 public:
  // result.image holds the frame's own copy of the pixels (8-bit) and is
  // filtered in place. Sets the clip level and target, then filters, detects
  // and profiles. Returns whether a beam was found (also result.beamFound);
  // an image that is not 8-bit one-channel is not touched and gives false.
  bool Process(MetaImage &result, const ProfilingSettings &settings);

  // Detection level of the last frame.
  double LastDetectionLevel() const { return level_; }
  // Window iterations of the last full profile.
  int LastIterationCount() const { return calculator_.LastIterationCount(); }

 private:
  NoiseReduction noise_reduction_;
  BeamProfileCalculator calculator_;
  LitPixels lit_;  // the last frame's, its storage reused frame after frame
  double level_ = 0;
};

}  // namespace zandel_sdk

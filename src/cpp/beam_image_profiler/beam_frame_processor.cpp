#include "beam_frame_processor.h"

#include "impl/image_sums.h"

namespace zandel_sdk {

void ToCentredFrame(MetaImage &result, bool beam_found, double ip_x, double ip_y) {
  const double half_w = result.image.cols * 0.5;
  const double h = result.image.rows;
  const double half_h = h * 0.5;
  auto &d = result.data;
  d[INDEX_TARGET_POSITION_X] = ip_x;
  d[INDEX_TARGET_POSITION_Y] = ip_y;
  if (!beam_found) return;
  d[INDEX_CENTROID_X] = d[INDEX_CENTROID_X] - half_w;
  d[INDEX_CENTROID_Y] = h - d[INDEX_CENTROID_Y] - half_h;
  d[INDEX_ELLIPSE] = -d[INDEX_ELLIPSE];
  // Every point is converted, also the (-1, -1) of axes that position-only
  // profiling leaves unmeasured: a reader converting back gets (-1, -1), off
  // the image, instead of a point near its centre.
  auto convert = [&](std::vector<cv::Point2d> &pts) {
    for (auto &p : pts) p = {p.x - half_w, h - p.y - half_h};
  };
  convert(result.majorAxis);
  convert(result.minorAxis);
}

bool BeamFrameProcessor::Process(MetaImage &result, const ProfilingSettings &s) {
  const cv::Mat &img = result.image;
  auto &d = result.data;
  if (d.size() != static_cast<size_t>(kDataCount)) d.resize(kDataCount, 0.0);
  result.beamFound = false;
  if (img.empty() || img.type() != CV_8UC1) return false;  // only 8-bit frames are profiled
  d[INDEX_CLIP_LEVEL] = s.clipLevel;
  d[INDEX_TARGET_POSITION_X] = img.cols * 0.5 + s.ipX;
  d[INDEX_TARGET_POSITION_Y] = img.rows - s.ipY - img.rows * 0.5;
  level_ = noise_reduction_.Apply(result.image, s.noise);
  // One pass over the filtered frame lists its lit pixels, from which every
  // window's sums are taken; their histogram (or, for a frame too bright to
  // list, one pass of its own) serves detection, the peak and every power
  // figure.
  lit_.Assign(result.image);
  const Histogram256 hist = lit_.Available() ? lit_.Histogram() : ComputeHistogram(result.image);
  const bool present = HighestValue(hist) >= level_;
  result.beamFound = present && calculator_.Profile(result, s.firstOrderMomentOnly, hist, &lit_);
  ToCentredFrame(result, result.beamFound, s.ipX, s.ipY);
  return result.beamFound;
}

}  // namespace zandel_sdk

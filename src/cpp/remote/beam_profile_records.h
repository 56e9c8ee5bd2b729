#pragma once
// The 34 records of a beam-profile message from the two fields' latest,
// mean and standard-deviation values (27 each, in DataIndex order):
// records 0..26 the near field's values, 27..32 the far field's values 1..6
// (target, centroid and error, x and y), 33 the far field's peak (25).
// With real-metric units on, the near positions and sizes (1..13) take the
// near factor, the near areas (19, 24: px²) its square, the far records
// 27..32 the far factor; the others, and record 33, are never scaled. A
// missing value (no profile yet) reads 0. Pure: no Qt, no locks.
#include <google/protobuf/repeated_field.h>

#include <vector>

#include "orvanta_remote.pb.h"

namespace remote {

// The latest, mean and standard-deviation values of one field.
struct FieldFigures {
  std::vector<double> latest;
  std::vector<double> mean;
  std::vector<double> stdev;
};

struct ProfileScaling {
  bool real_metric = false;
  // Micrometres per pixel of the near field; microradians per pixel of the far field.
  double near_factor = 1.0;
  double far_factor = 1.0;
};

constexpr int kBeamProfileRecords = 34;

void FillBeamProfileRecords(const FieldFigures &near, const FieldFigures &far, const ProfileScaling &scaling,
                            google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> *records);

}  // namespace remote

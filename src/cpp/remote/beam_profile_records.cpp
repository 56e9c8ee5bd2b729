/*
 * Turns two fields' profile figures into a fixed sequence of protobuf records.
 * FillBeamProfileRecords picks the source value and the factor for each record, Fill writes one
 * record, and At keeps a short vector from being read past its end.
 */
#include "beam_profile_records.h"

#include <cstddef>

namespace remote {

namespace {

constexpr int kNearValues = 27;
constexpr int kFarFirst = 27;
constexpr int kFarPeakRecord = 33;
constexpr int kFarPeakIndex = 25;
constexpr int kClipLevelArea = 19;
constexpr int kCrossSectionalArea = 24;

double At(const std::vector<double> &values, int i) {
  return i >= 0 && static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : 0.0;
}

// One factor serves the value, the mean and the standard deviation, since a deviation scales
// linearly just as the value does.
void Fill(zandel::v4::BeamProfile *record, int index, const FieldFigures &field, int at, double factor) {
  record->set_index(index);
  record->set_value(At(field.latest, at) * factor);
  record->set_mean(At(field.mean, at) * factor);
  record->set_stdev(At(field.stdev, at) * factor);
}

double NearFactor(int index, const ProfileScaling &scaling) {
  if (!scaling.real_metric) return 1.0;
  if (index >= 1 && index <= 13) return scaling.near_factor;
  // Areas are in square pixels.
  if (index == kClipLevelArea || index == kCrossSectionalArea)
    return scaling.near_factor * scaling.near_factor;
  return 1.0;
}

}  // namespace

void FillBeamProfileRecords(const FieldFigures &near, const FieldFigures &far, const ProfileScaling &scaling,
                            google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> *records) {
  records->Clear();
  records->Reserve(kBeamProfileRecords);
  for (int j = 0; j < kNearValues; ++j) Fill(records->Add(), j, near, j, NearFactor(j, scaling));
  const double far_factor = scaling.real_metric ? scaling.far_factor : 1.0;
  // The far value's index trails the record's by 26: record 27 takes value 1, record 32 takes
  // value 6.
  for (int j = kFarFirst; j < kFarPeakRecord; ++j) Fill(records->Add(), j, far, j - 26, far_factor);
  Fill(records->Add(), kFarPeakRecord, far, kFarPeakIndex, 1.0);
}

}  // namespace remote

// BeamDataModel: the READs of the latest-value, mean and deviation
// properties. Each takes `model_lock_` (QML reads them on the GUI thread).
#include "beam_data_model.h"

namespace zandel_sdk {

// Copies one slot of the latest reading while the lock is held, so no reference to shared data
// escapes. The mutex is a plain std::mutex, so a caller that already holds `model_lock_` would
// deadlock here. Only the upper end is checked: callers must pass an index of zero or more, as the
// constant slot numbers below do.
double BeamDataModel::__RecentValue(int index) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  // The size is cast to int so that the comparison stays signed. With 20 entries, index 19 is read
  // and index 20 gives 0.0, so a result of 0.0 can mean either a stored zero or a slot that is not
  // there.
  return index < static_cast<int>(recent_->data.size()) ? recent_->data[index] : 0.0;
}

// Returns the larger of two neighbouring slots, `first` and `first + 1`. Both are read under one
// lock, so they belong to the same state of the model; two calls of __RecentValue could straddle
// an update.
double BeamDataModel::__RecentLarger(int first) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  // The second slot decides: with 9 entries, `first` = 8 needs slot 9 and gives 0.0, although slot
  // 8 itself exists.
  if (first + 1 >= static_cast<int>(recent_->data.size())) return 0.0;
  const double a = recent_->data[first], b = recent_->data[first + 1];
  // For 2.0 and 3.5 this gives 3.5. A comparison with NaN is false, so if either value is NaN the
  // first slot is returned as it stands.
  return b > a ? b : a;
}

// Counterpart of __RecentLarger with the same bounds rule. Called with the same `first`, the two
// split a pair into its larger and smaller value, whichever slot holds which.
double BeamDataModel::__RecentSmaller(int first) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  if (first + 1 >= static_cast<int>(recent_->data.size())) return 0.0;
  const double a = recent_->data[first], b = recent_->data[first + 1];
  return b < a ? b : a;
}

// Picks one coordinate of one axis end point. A missing point gives -1.0 rather than the 0.0 of
// the other readers, so callers must not test both kinds of property against the same fallback.
double BeamDataModel::__RecentAxisPoint(bool major, int point, bool y) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  // Bound by reference to avoid copying the vector; it may be used only while the lock above is
  // held.
  const std::vector<cv::Point2d> &axis = major ? recent_->majorAxis : recent_->minorAxis;
  if (point >= static_cast<int>(axis.size())) return -1.0;
  return y ? axis[point].y : axis[point].x;
}

// Reads the means that RefreshMeanStdev writes. That method takes the lock anew for each column,
// so a reader in the middle of a refresh can find new means in low slots and previous ones in
// higher slots.
double BeamDataModel::__MeanValue(int index) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return index < static_cast<int>(mean_->data.size()) ? mean_->data[index] : 0.0;
}

// The deviation of a slot is written together with its mean under one lock, but reading both takes
// two calls, and a refresh may fall between them.
double BeamDataModel::__StdevValue(int index) const {
  std::lock_guard<std::mutex> lock(model_lock_);
  return index < static_cast<int>(stdev_->data.size()) ? stdev_->data[index] : 0.0;
}

// The slot numbers in these getters are a fixed layout shared by the latest values, means and
// deviations. Moving a slot means changing its getter in all three groups.
double BeamDataModel::GetClipLevel() const { return __RecentValue(0); }
double BeamDataModel::GetIpX() const { return __RecentValue(1); }
double BeamDataModel::GetIpY() const { return __RecentValue(2); }
double BeamDataModel::GetCentroidX() const { return __RecentValue(3); }
double BeamDataModel::GetCentroidY() const { return __RecentValue(4); }
double BeamDataModel::GetErrorX() const { return __RecentValue(5); }
double BeamDataModel::GetErrorY() const { return __RecentValue(6); }
double BeamDataModel::GetDiameter() const { return __RecentValue(7); }
// Slots 8 and 9 are not assumed to be sorted: with 3.0 in slot 8 and 5.0 in slot 9 the major width
// is 5.0 and the minor width 3.0.
double BeamDataModel::GetWidthMajorAxis() const { return __RecentLarger(8); }
double BeamDataModel::GetWidthMinorAxis() const { return __RecentSmaller(8); }
// Slots 14, 15 and 16 belong to ellipse, ellipticity and eccentricity; the getters are not listed
// in slot order, so do not number them by position.
double BeamDataModel::GetEllipse() const { return __RecentValue(14); }
double BeamDataModel::GetEccentricity() const { return __RecentValue(16); }
// Point 0 is the left end and point 1 the right end, for both axes.
double BeamDataModel::GetMajorAxisLeftX() const { return __RecentAxisPoint(true, 0, false); }
double BeamDataModel::GetMajorAxisLeftY() const { return __RecentAxisPoint(true, 0, true); }
double BeamDataModel::GetMajorAxisRightX() const { return __RecentAxisPoint(true, 1, false); }
double BeamDataModel::GetMajorAxisRightY() const { return __RecentAxisPoint(true, 1, true); }
double BeamDataModel::GetMinorAxisLeftX() const { return __RecentAxisPoint(false, 0, false); }
double BeamDataModel::GetMinorAxisLeftY() const { return __RecentAxisPoint(false, 0, true); }
double BeamDataModel::GetMinorAxisRightX() const { return __RecentAxisPoint(false, 1, false); }
double BeamDataModel::GetMinorAxisRightY() const { return __RecentAxisPoint(false, 1, true); }
// Same larger and smaller split as the widths, here on slots 10 and 11; the E2 pair uses 12 and
// 13.
double BeamDataModel::GetFwhmMajorAxis() const { return __RecentLarger(10); }
double BeamDataModel::GetFwhmMinorAxis() const { return __RecentSmaller(10); }
double BeamDataModel::GetE2MajorAxis() const { return __RecentLarger(12); }
double BeamDataModel::GetE2MinorAxis() const { return __RecentSmaller(12); }
double BeamDataModel::GetPower() const { return __RecentValue(17); }
double BeamDataModel::GetMaxPowerDensity() const { return __RecentValue(18); }
double BeamDataModel::GetClipLevelIrradiationArea() const { return __RecentValue(19); }
double BeamDataModel::GetClipLevelAveragePowerDensity() const { return __RecentValue(20); }
double BeamDataModel::GetFlatness() const { return __RecentValue(21); }
double BeamDataModel::GetBeamUniformity() const { return __RecentValue(22); }
double BeamDataModel::GetPlateauUniformity() const { return __RecentValue(23); }
double BeamDataModel::GetEllipticity() const { return __RecentValue(15); }
double BeamDataModel::GetCrossSectionalArea() const { return __RecentValue(24); }
double BeamDataModel::GetPeak() const { return __RecentValue(25); }
double BeamDataModel::GetEdgeSteepness() const { return __RecentValue(26); }
// RefreshMeanStdev stores the mean of column `kDataColumnNames[i]` in slot i, so these numbers
// must follow the order of that array.
double BeamDataModel::GetCentroidXMean() const { return __MeanValue(3); }
double BeamDataModel::GetCentroidYMean() const { return __MeanValue(4); }
double BeamDataModel::GetErrorXMean() const { return __MeanValue(5); }
double BeamDataModel::GetErrorYMean() const { return __MeanValue(6); }
double BeamDataModel::GetDiameterMean() const { return __MeanValue(7); }
// Means are kept per column, so this is the mean of slot 8 itself, without the larger or smaller
// choice made for the latest reading. Rows (2, 5) and (6, 3) in slots 8 and 9 give a mean of 4 for
// each.
double BeamDataModel::GetWidthMajorAxisMean() const { return __MeanValue(8); }
double BeamDataModel::GetWidthMinorAxisMean() const { return __MeanValue(9); }
double BeamDataModel::GetEllipseMean() const { return __MeanValue(14); }
double BeamDataModel::GetEccentricityMean() const { return __MeanValue(16); }
double BeamDataModel::GetFwhmMajorAxisMean() const { return __MeanValue(10); }
double BeamDataModel::GetFwhmMinorAxisMean() const { return __MeanValue(11); }
double BeamDataModel::GetE2MajorAxisMean() const { return __MeanValue(12); }
double BeamDataModel::GetE2MinorAxisMean() const { return __MeanValue(13); }
double BeamDataModel::GetPowerMean() const { return __MeanValue(17); }
double BeamDataModel::GetMaxPowerDensityMean() const { return __MeanValue(18); }
double BeamDataModel::GetClipLevelIrradiationAreaMean() const { return __MeanValue(19); }
double BeamDataModel::GetClipLevelAveragePowerDensityMean() const { return __MeanValue(20); }
double BeamDataModel::GetFlatnessMean() const { return __MeanValue(21); }
double BeamDataModel::GetBeamUniformityMean() const { return __MeanValue(22); }
double BeamDataModel::GetPlateauUniformityMean() const { return __MeanValue(23); }
double BeamDataModel::GetEllipticityMean() const { return __MeanValue(15); }
double BeamDataModel::GetCrossSectionalAreaMean() const { return __MeanValue(24); }
double BeamDataModel::GetPeakMean() const { return __MeanValue(25); }
double BeamDataModel::GetEdgeSteepnessMean() const { return __MeanValue(26); }
// The deviations use the same slots as the means, so both getters of a quantity must carry the
// same number.
double BeamDataModel::GetCentroidXStdev() const { return __StdevValue(3); }
double BeamDataModel::GetCentroidYStdev() const { return __StdevValue(4); }
double BeamDataModel::GetErrorXStdev() const { return __StdevValue(5); }
double BeamDataModel::GetErrorYStdev() const { return __StdevValue(6); }
double BeamDataModel::GetDiameterStdev() const { return __StdevValue(7); }
double BeamDataModel::GetWidthMajorAxisStdev() const { return __StdevValue(8); }
double BeamDataModel::GetWidthMinorAxisStdev() const { return __StdevValue(9); }
double BeamDataModel::GetEllipseStdev() const { return __StdevValue(14); }
double BeamDataModel::GetEccentricityStdev() const { return __StdevValue(16); }
double BeamDataModel::GetFwhmMajorAxisStdev() const { return __StdevValue(10); }
double BeamDataModel::GetFwhmMinorAxisStdev() const { return __StdevValue(11); }
double BeamDataModel::GetE2MajorAxisStdev() const { return __StdevValue(12); }
double BeamDataModel::GetE2MinorAxisStdev() const { return __StdevValue(13); }
double BeamDataModel::GetPowerStdev() const { return __StdevValue(17); }
double BeamDataModel::GetMaxPowerDensityStdev() const { return __StdevValue(18); }
double BeamDataModel::GetClipLevelIrradiationAreaStdev() const { return __StdevValue(19); }
double BeamDataModel::GetClipLevelAveragePowerDensityStdev() const { return __StdevValue(20); }
double BeamDataModel::GetFlatnessStdev() const { return __StdevValue(21); }
double BeamDataModel::GetBeamUniformityStdev() const { return __StdevValue(22); }
double BeamDataModel::GetPlateauUniformityStdev() const { return __StdevValue(23); }
double BeamDataModel::GetEllipticityStdev() const { return __StdevValue(15); }
double BeamDataModel::GetCrossSectionalAreaStdev() const { return __StdevValue(24); }
double BeamDataModel::GetPeakStdev() const { return __StdevValue(25); }
double BeamDataModel::GetEdgeSteepnessStdev() const { return __StdevValue(26); }

}  // namespace zandel_sdk

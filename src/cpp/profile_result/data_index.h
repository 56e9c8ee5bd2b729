#pragma once
// The 27 profile values in their fixed order, and their database column names.
#include <array>

namespace zandel_sdk {

enum DataIndex : int {
  INDEX_CLIP_LEVEL = 0,
  INDEX_TARGET_POSITION_X,
  INDEX_TARGET_POSITION_Y,
  INDEX_CENTROID_X,
  INDEX_CENTROID_Y,
  INDEX_ERROR_X,
  INDEX_ERROR_Y,
  INDEX_DIAMETER,
  INDEX_D4SIG_MAJOR,
  INDEX_D4SIG_MINOR,
  INDEX_FWHM_MAJOR,
  INDEX_FWHM_MINOR,
  INDEX_1E2_MAJOR,
  INDEX_1E2_MINOR,
  INDEX_ELLIPSE,
  INDEX_ELLIPTICITY,
  INDEX_ECCENTRICITY,
  INDEX_POWER,
  INDEX_MAX_POWER_DENSITY,
  INDEX_CLIP_LEVEL_IRRADIATION_AREA,
  INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY,
  INDEX_FLATNESS,
  INDEX_UNIFORMITY,
  INDEX_PLATEAU_UNIFORMITY,
  INDEX_CROSS_SECTIONAL_AREA,
  INDEX_PEAK,
  INDEX_EDGE_STEEPNESS,
};

constexpr int kDataCount = 27;

// Column names of the stored values, in DataIndex order (not the tables'
// own column order: readers find columns by name).
constexpr std::array<const char *, kDataCount> kDataColumnNames = {
    "clip_level",
    "ip_x",
    "ip_y",
    "centroid_x",
    "centroid_y",
    "error_x",
    "error_y",
    "diameter",
    "d4sig_major_axis",
    "d4sig_minor_axis",
    "fwhm_major_axis",
    "fwhm_minor_axis",
    "e2_major_axis",
    "e2_minor_axis",
    "ellipse",
    "ellipticity",
    "eccentricity",
    "power",
    "max_power_density",
    "clip_level_irradiation_area",
    "clip_level_average_power_density",
    "flatness",
    "beam_uniformity",
    "plateau_uniformity",
    "cross_sectional_area",
    "peak",
    "edge_steepness",
};

}  // namespace zandel_sdk

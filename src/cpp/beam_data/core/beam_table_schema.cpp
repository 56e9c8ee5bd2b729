/*
 * Builds the SQL text for the database's tables and turns a profile into a row that fits it. The
 * create and insert statements for the beam table both walk kBeamColumns, so the column order and
 * the placeholder names agree by construction. BeamRowValues follows kBeamColumnDataIndex instead,
 * which has to stay in step with kBeamColumns by hand. The functions keep no state between calls,
 * and the statement builders quote a table name but do not check it, so IsValidTableName has to
 * come first.
 */
#include "beam_table_schema.h"

#include <map>

#include "data_index.h"

namespace zandel_sdk {

// These names go into the statements unquoted and also serve as placeholder names after a colon,
// so each must be a plain SQL identifier. Adding or moving one needs the same change in
// kBeamColumnDataIndex.
const std::array<const char *, kBeamColumnCount> kBeamColumns = {
    "time",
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
    "ellipse",
    "eccentricity",
    "fwhm_major_axis",
    "fwhm_minor_axis",
    "e2_major_axis",
    "e2_minor_axis",
    "power",
    "max_power_density",
    "clip_level_irradiation_area",
    "clip_level_average_power_density",
    "flatness",
    "beam_uniformity",
    "plateau_uniformity",
    "ellipticity",
    "cross_sectional_area",
    "peak",
    "edge_steepness",
};

// Entry c fills column c + 1 of kBeamColumns, because "time" has no entry here: entry 0 feeds
// "clip_level" and entry 3 feeds "centroid_x". The compiler checks only that there are not too
// many entries, so a swapped pair would silently store values under the wrong column.
const std::array<int, kBeamColumnCount - 1> kBeamColumnDataIndex = {
    INDEX_CLIP_LEVEL,
    INDEX_TARGET_POSITION_X,
    INDEX_TARGET_POSITION_Y,
    INDEX_CENTROID_X,
    INDEX_CENTROID_Y,
    INDEX_ERROR_X,
    INDEX_ERROR_Y,
    INDEX_DIAMETER,
    INDEX_D4SIG_MAJOR,
    INDEX_D4SIG_MINOR,
    INDEX_ELLIPSE,
    INDEX_ECCENTRICITY,
    INDEX_FWHM_MAJOR,
    INDEX_FWHM_MINOR,
    INDEX_1E2_MAJOR,
    INDEX_1E2_MINOR,
    INDEX_POWER,
    INDEX_MAX_POWER_DENSITY,
    INDEX_CLIP_LEVEL_IRRADIATION_AREA,
    INDEX_CLIP_LEVEL_AVERAGE_POWER_DENSITY,
    INDEX_FLATNESS,
    INDEX_UNIFORMITY,
    INDEX_PLATEAU_UNIFORMITY,
    INDEX_ELLIPTICITY,
    INDEX_CROSS_SECTIONAL_AREA,
    INDEX_PEAK,
    INDEX_EDGE_STEEPNESS,
};

bool IsValidTableName(const std::string &name) {
  if (name.empty()) return false;
  // Explicit ASCII ranges keep the result independent of the locale, and bytes of non-ASCII text
  // are rejected.
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !digit(c)) return false;
  return true;
}

std::string QuoteIdentifier(const std::string &name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string BeamTableCreateStatement(const std::string &table) {
  std::string s = "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(table) + " (";
  for (int i = 0; i < kBeamColumnCount; ++i) {
    if (i > 0) s += ", ";
    s += kBeamColumns[i];
    // As an INTEGER PRIMARY KEY, "time" is the table's rowid: two rows cannot share a time, and
    // lookups by time need no extra index.
    s += i == 0 ? " INTEGER PRIMARY KEY AUTOINCREMENT" : " REAL";
  }
  return s + ")";
}

std::string BeamInsertStatement(const std::string &table) {
  std::string columns, values;
  for (int i = 0; i < kBeamColumnCount; ++i) {
    if (i > 0) {
      columns += ", ";
      values += ", ";
    }
    columns += kBeamColumns[i];
    values += std::string(":") + kBeamColumns[i];
  }
  return "INSERT INTO " + QuoteIdentifier(table) + " (" + columns + ") VALUES (" + values + ")";
}

std::string RunTableCreateStatement(const std::string &table) {
  static const std::map<std::string, std::string> kColumns = {
      {"align_information",
       "id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time INTEGER, near_count INTEGER, "
       "far_count INTEGER, near_v_final_steps INTEGER, near_h_final_steps INTEGER, far_v_final_steps "
       "INTEGER, "
       "far_h_final_steps INTEGER, near_left_is_negative INTEGER, near_up_is_negative INTEGER, "
       "far_left_is_negative INTEGER, far_up_is_negative INTEGER"},
      {"streaming_time",
       "id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time INTEGER, near_count INTEGER, "
       "far_count INTEGER"},
      {"near_event", "time INTEGER"},
      {"far_event", "time INTEGER"},
  };
  const auto it = kColumns.find(table);
  // An empty string means the name has no known layout; the caller has to test for it before
  // running the statement.
  if (it == kColumns.end()) return {};
  return "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(table) + " (" + it->second + ")";
}

void OrderWidthPairs(std::vector<double> *data) {
  for (int first : {INDEX_D4SIG_MAJOR, INDEX_FWHM_MAJOR, INDEX_1E2_MAJOR}) {
    // A vector too short to hold both halves of a pair keeps that pair untouched: with 11 values,
    // pair (8,9) is ordered and (10,11) is skipped.
    if (static_cast<int>(data->size()) <= first + 1) continue;
    double &a = (*data)[first];
    double &b = (*data)[first + 1];
    if (a < b) std::swap(a, b);
  }
}

std::vector<double> BeamRowValues(const std::vector<double> &data) {
  std::vector<double> ordered = data;
  // Works on a copy, so the caller's profile keeps its order. Missing values at the end become
  // 0.0, which keeps the lookups below in range.
  ordered.resize(kDataCount, 0.0);
  // The pair rule: major gets b when a < b, else a; minor gets b when a > b,
  // else a. That is the same as putting the pair in order.
  OrderWidthPairs(&ordered);
  std::vector<double> row(kBeamColumnCount - 1);
  for (int c = 0; c < kBeamColumnCount - 1; ++c) row[c] = ordered[kBeamColumnDataIndex[c]];
  return row;
}

}  // namespace zandel_sdk

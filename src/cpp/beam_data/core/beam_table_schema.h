#pragma once
// The layout of the six tables and the text of the statements on them, with
// table names checked and quoted as identifiers. Values are never spliced into
// statements: every value is a named placeholder that the caller binds.
#include <array>
#include <string>
#include <vector>

namespace zandel_sdk {

constexpr int kBeamColumnCount = 28;

// The beam table's columns in table order; entry 0 is "time".
extern const std::array<const char *, kBeamColumnCount> kBeamColumns;
// For each beam column after "time", the DataIndex that fills it.
extern const std::array<int, kBeamColumnCount - 1> kBeamColumnDataIndex;

// True for [A-Za-z_][A-Za-z0-9_]* (and not empty).
bool IsValidTableName(const std::string &name);
// "name" with embedded double quotes doubled; use only on checked names.
std::string QuoteIdentifier(const std::string &name);

// Statement texts; the table name must have passed IsValidTableName.
std::string BeamTableCreateStatement(const std::string &table);
std::string BeamInsertStatement(const std::string &table);
// The "CREATE TABLE IF NOT EXISTS" of the four run tables, by name;
// empty for any other name.
std::string RunTableCreateStatement(const std::string &table);

// The row of a profile in table column order after "time": 27 values, the
// width pairs put in order (major the larger).
std::vector<double> BeamRowValues(const std::vector<double> &data);
// Orders the width pairs (8,9), (10,11), (12,13) in place: MAJOR the larger.
void OrderWidthPairs(std::vector<double> *data);

}  // namespace zandel_sdk

// The CSV export through Backend: the files read back by Python's csv module
// (Debian's /usr/bin/python3) and compared with the database read through
// SQLite's C interface; the time zone is pinned before Qt starts.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_table_schema.h"
#include "private_mounts.h"
#include "recorded_database.h"

using namespace app_test;
using recorded_db::Exec;
using recorded_db::Url;
namespace fs = std::filesystem;

namespace {

// The exact header line: time plus 27 values, in the same order as the columns that Expected
// selects. The tests compare it with the raw bytes, newline included, and again with the parsed
// fields, so a renamed or moved column fails both ways.
const char *const kHeader =
    "time,clip_level,ip_x,ip_y,centroid_x,centroid_y,error_x,error_y,diameter,d4sig_major_axis,"
    "d4sig_minor_axis,ellipse,eccentricity,fwhm_major_axis,fwhm_minor_axis,1/e2_major_axis,1/e2_minor_axis,"
    "power,max_power_density,clip_level_irradiation_area,clip_level_average_power_density,flatness,"
    "beam_uniformity,plateau_uniformity,ellipticity,cross_sectional_area,peak,edge_steepness";

// Local 2024-03-05 14:07:09.042 in Europe/Berlin (UTC+1 then).
const int64_t kNamedTime = 1709644029042;

// The C library rereads TZ only on tzset. Each test calls this before it constructs Backend, and
// the setting stays for the rest of the process. The literal time text expected for kNamedTime
// holds only in this zone, where 13:07 UTC reads as 14:07.
void PinTimeZone() {
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
}

// A row at `time` whose 27 values are `value(c)` for column c (NaN: NULL).
void AddRow(const char *table, int64_t time, const std::function<double(int)> &value) {
  QStringList columns{"time"}, values{QString::number(time)};
  // Column 0 is the time, already placed from the argument, so the callback is asked for columns 1
  // and up only.
  for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c) {
    columns << zandel_sdk::kBeamColumns[c];
    const double v = value(c);
    // 17 significant digits are enough to tell any two doubles apart. NaN has no SQL literal and
    // therefore has to become NULL.
    values << (std::isnan(v) ? QString("NULL") : QString::number(v, 'g', 17));
  }
  Exec(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(", "), values.join(", ")));
}

// When the reader fails, ok stays false and rows stays empty, so a row count of 0 means "header
// only" only together with a successful read.
struct CsvFile {
  bool ok = false;
  QStringList header;
  std::vector<QStringList> rows;  // fields as the reader gives them
};

// Reads `path` with Python's csv module; each row's fields as text.
CsvFile ReadCsv(const std::string &path) {
  // newline='' hands line ends to the csv module unchanged, and strict=True raises on malformed
  // input instead of accepting it. An empty file has no rows[0], so it also ends in a non-zero
  // exit code.
  const char *script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f, strict=True))\n"
      "print(json.dumps({'header': rows[0], 'rows': rows[1:]}))\n";
  ChildProcess python("/usr/bin/python3", {"-c", script, path});
  CsvFile out;
  // The order matters: the wait is tried only on a started process, and the exit code is read only
  // after a normal exit.
  if (!python.Started() || !python.Wait(std::chrono::seconds(20)) || !python.Exited() ||
      python.ExitCode() != 0) {
    ADD_FAILURE() << "python3 could not read " << path << ": " << python.Stderr();
    return out;
  }
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(python.Stdout())).object();
  for (const auto &h : json["header"].toArray()) out.header << h.toString();
  for (const auto &r : json["rows"].toArray()) {
    QStringList fields;
    for (const auto &f : r.toArray()) fields << f.toString();
    out.rows.push_back(fields);
  }
  out.ok = true;
  return out;
}

// The database's rows of [start, end] through SQLite's C interface, columns
// in the CSV's order ("1/e2_*" from "e2_*").
std::vector<std::vector<double>> Expected(const char *table, int64_t start, int64_t end) {
  QStringList columns;
  for (const char *c : zandel_sdk::kBeamColumns) columns << c;
  // Both bounds are inclusive, as in the export, and the sort lets ExpectSameRows pair the rows by
  // index.
  return RawDatabase().Rows(QString("SELECT %1 FROM %2 WHERE time >= %3 AND time <= %4 ORDER BY time")
                                .arg(columns.join(", "), table)
                                .arg(start)
                                .arg(end)
                                .toStdString());
}

// Each field equals the stored value (float() of the text, an empty field for
// NULL) and the time is the stored milliseconds as local text.
void ExpectSameRows(const CsvFile &csv, const std::vector<std::vector<double>> &expected) {
  // The size assertions guard the indexing below. A failed one leaves only this function, and the
  // calling test goes on.
  ASSERT_EQ(csv.rows.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(csv.rows[r].size(), zandel_sdk::kBeamColumnCount) << "row " << r;
    // Millisecond times are far below 2^53, so they pass through double without loss.
    EXPECT_EQ(csv.rows[r][0].toStdString(), LocalText(static_cast<int64_t>(expected[r][0])));
    for (int c = 1; c < zandel_sdk::kBeamColumnCount; ++c) {
      const QString field = csv.rows[r][c];
      // NULL must be handled first: NaN never compares equal to itself, and an empty field does
      // not parse as a number.
      if (std::isnan(expected[r][c])) {
        EXPECT_TRUE(field.isEmpty()) << "row " << r << " column " << c;
        continue;
      }
      bool ok = false;
      const double v = field.toDouble(&ok);
      EXPECT_TRUE(ok) << field.toStdString();
      // Exact equality, with no tolerance, so the written text must carry enough digits to restore
      // the same double. 0.0 and -0.0 compare equal, so the sign of a zero is not checked.
      EXPECT_EQ(v, expected[r][c]) << "row " << r << " column " << c << " " << field.toStdString();
    }
  }
}

// The export job's outcome (recorded_db::RunJob).
using ExportResult = recorded_db::JobResult;

// `path` is a stem, not a file name: the export appends "_near.csv" and "_far.csv" to it.
ExportResult Export(Backend &backend, int64_t start, int64_t end, const std::string &path) {
  return recorded_db::RunJob(backend, [&] {
    backend.ExportHistoryToCsv(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end),
                               Url(path));
  });
}

const int64_t kBase = 1767139200000;  // 2025-12-31 00:00 UTC

}  // namespace

TEST(BackendExportTest, TheFilesReadBackInAStandardReaderAsTheStoredRows) {
  PinTimeZone();
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // Values that strain number formatting: 1/3 has no finite decimal form, 2.5e-310 is below the
  // normal double range, and 1e300 needs an exponent.
  const double kSpecial[] = {0.1, -3.5, 1e-05, 1.0 / 3.0, 123456789.125, 0.0, -0.0, 1e300, 2.5e-310};
  int row = 0;
  // 40 rows at offsets 0 to 9750, so there are rows on both sides of the exported range.
  for (int64_t t = kBase; t < kBase + 40 * 250; t += 250, ++row)
    AddRow("near", t, [&](int c) {
      // Scatters NULLs over rows and columns. Row 4, for example, has its NULL at column 7 (4 + 7
      // = 11), while its column 1 takes kSpecial[29 % 9], which is 1e-05.
      if ((row + c) % 11 == 0) return std::numeric_limits<double>::quiet_NaN();
      return kSpecial[(row * 7 + c) % 9] * (c % 2 ? 1 : -1);
    });
  for (int64_t t = kBase + 100; t < kBase + 5000; t += 1000) AddRow("far", t, [](int c) { return c * 0.5; });
  // Lies in 2024, far outside the first range, so only the second export can pick it up.
  AddRow("far", kNamedTime, [](int c) { return c + 0.25; });
  const std::string folder = MakeTempDir("csv");
  const std::string chosen = folder + "/run";
  // An older, longer file under a name the export writes: replaced whole.
  WriteFile(chosen + "_near.csv", std::string(500000, 'z') + "\n");

  const int64_t start = kBase + 1000, end = kBase + 6000;  // inclusive at both ends
  ExportResult r = Export(backend, start, end, chosen);
  ASSERT_TRUE(r.ended);
  EXPECT_TRUE(r.succeeded);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join("|").toStdString();
  EXPECT_EQ(r.steps, QStringList{"Export data to file..."});
  ASSERT_EQ(r.opened.size(), 1);
  EXPECT_EQ(r.opened.first().toLocalFile().toStdString(), folder + "/");
  EXPECT_FALSE(Exists(chosen));
  for (const char *table : {"near", "far"}) {
    SCOPED_TRACE(table);
    const std::string path = chosen + "_" + table + ".csv";
    const std::string bytes = ReadFile(path);
    // rfind with position 0 matches only at the very start, which makes this a prefix test.
    EXPECT_EQ(bytes.rfind(std::string(kHeader) + "\n", 0), 0u);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.find('"'), std::string::npos);
    EXPECT_EQ(bytes.back(), '\n');
    const CsvFile csv = ReadCsv(path);
    ASSERT_TRUE(csv.ok);
    EXPECT_EQ(csv.header.join(",").toStdString(), kHeader);
    ExpectSameRows(csv, Expected(table, start, end));
  }
  // Offsets 1000 and 6000 are rows 4 and 24, both included: 24 - 4 + 1 = 21.
  EXPECT_EQ(ReadCsv(chosen + "_near.csv").rows.size(), 21u);  // 1000 .. 6000 every 250
  // The shortest text of each double, as Qt's variant conversion gives it.
  const std::string near_bytes = ReadFile(chosen + "_near.csv");
  // The commas on both sides pin the whole field, so 0.10000000000000001 would not match. The text
  // for 1/3 is left open at the end because more digits may follow.
  for (const char *text : {",0.1,", ",-3.5,", ",1e-05,", ",0.333333333333333", ",1e+300,"})
    EXPECT_NE(near_bytes.find(text), std::string::npos) << text;

  // The named local time, over a range that holds only it.
  r = Export(backend, kNamedTime, kNamedTime + 1, chosen);
  ASSERT_TRUE(r.succeeded);
  const CsvFile far = ReadCsv(chosen + "_far.csv");
  ASSERT_EQ(far.rows.size(), 1u);
  EXPECT_EQ(far.rows[0][0].toStdString(), "20240305140709042");
  EXPECT_EQ(far.rows[0][1].toStdString(), "1.25");
  // A table without rows in a valid range still gets its file, and the 21 earlier rows are gone
  // from it.
  EXPECT_EQ(ReadCsv(chosen + "_near.csv").rows.size(), 0u);  // header only
  EXPECT_EQ(Occurrences(LogText(), "Export history between "), 2);
  // Two exports with two tables each.
  EXPECT_EQ(Occurrences(LogText(), "Successfully export"), 4);
}

TEST(BackendExportTest, AnEmptyRangeWritesNoFileAndSucceeds) {
  PinTimeZone();
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // This row sits exactly on kBase, so an inclusive query from kBase to kBase would find it. The
  // missing file therefore comes from the range itself, not from a lack of data.
  AddRow("near", kBase, [](int c) { return c; });
  const std::string folder = MakeTempDir("csv");
  for (const int64_t end : {kBase, kBase - 1}) {
    const ExportResult r = Export(backend, kBase, end, folder + "/run");
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(r.succeeded);
    EXPECT_TRUE(r.messages.isEmpty());
    // The job counts as a success, so the folder is opened even though nothing was written.
    EXPECT_EQ(r.opened.size(), 1);
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

TEST(BackendExportTest, AnUnwritableTargetIsReportedAndLeavesNoPartialFile) {
  PinTimeZone();
  std::string why;
  const bool own_mounts = orvanta_test::EnterPrivateMountNamespace(&why);
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // Enough data to overflow the 64 KiB disk: even with one digit per value, a row takes 17 + 27 *
  // 2 + 1 = 72 bytes, and 3000 rows take 216000.
  for (int64_t t = kBase; t < kBase + 3000 * 10; t += 10) AddRow("near", t, [](int c) { return c / 7.0; });
  const std::string folder = MakeTempDir("csv");
  // The inner folder keeps the target name non-empty, so a file can be neither opened under that
  // name nor renamed onto it.
  fs::create_directories(folder + "/taken_near.csv/inside");
  struct Case {
    std::string chosen;
    const char *why;
  };
  std::vector<Case> cases = {{folder + "/missing/run", "a missing folder"},
                             {folder + "/taken", "a folder where the file goes"}};
  std::string disk;
  if (own_mounts) {
    disk = MakeTempDir("small");
    ASSERT_TRUE(orvanta_test::MountTmpfs(disk, 64 * 1024, &why)) << why;
    // Stands in the way of the new export, to show below that a failed write leaves the earlier
    // file intact.
    WriteFile(disk + "/run_near.csv", "an older export\n");
    cases.push_back({disk + "/run", "a full disk"});
  } else {
    std::cout << "no full-disk case: " << why << "\n";
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const ExportResult r = Export(backend, kBase, kBase + 3000 * 10, c.chosen);
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.succeeded);
    // One message, naming the near file: the job stops at the first table that fails, so the far
    // file is never created.
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.first().startsWith(
        QString::fromStdString("Failed to save file: " + c.chosen + "_near.csv")))
        << r.messages.first().toStdString();
    EXPECT_TRUE(r.opened.isEmpty());
    EXPECT_FALSE(Exists(c.chosen + "_far.csv"));
  }
  EXPECT_TRUE(fs::is_directory(folder + "/taken_near.csv/inside"));
  if (own_mounts) {
    EXPECT_EQ(ReadFile(disk + "/run_near.csv"), "an older export\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(disk)) ++entries;
    // Only the older export remains, so no temporary or half-written file is left on the disk.
    EXPECT_EQ(entries, 1u);
  }
  // At least one logged error for each case: three with the full disk, two without it.
  EXPECT_GE(Occurrences(LogText(), "BeamDataContainer::ExportTableToCsv error:"), 3 - (own_mounts ? 0 : 1));
}

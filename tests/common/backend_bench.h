#pragma once
// The application on a small, fast simulated bench for the Backend tests:
// two 256 x 192 bench cameras in wall-clock time, the mount emulator with
// 10 ms pacing and short reply limits, and a camera-management clock whose
// pauses pass in simulated time. Also an independent reader of the database
// file (SQLite's C interface) and event pumping helpers.
#include <QSignalSpy>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "meta_image.h"
#include "raw_database.h"
#include "recording_clock.h"

namespace app_test {

// The fast bench. `clock` is the camera-management clock it installs (null:
// a fresh RecordingClock).
BackendEnvironment FastBenchEnvironment(std::shared_ptr<RecordingClock> clock = nullptr);

// The process's argument vector for the Backend.
int &Argc();
char **Argv();

// Delivers queued events until `done` or `timeout`.
bool PumpUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Delivers queued events for `ms`.
void Pump(int ms);

// Runs InitQml and waits until its job has ended and its thread finished.
// Returns the job's success flag (false too when it did not end in time).
bool RunStartUp(Backend &backend);

// The log file's text.
std::string LogText();
// How often `needle` occurs in `text`.
int Occurrences(const std::string &text, const std::string &needle);

// The database file of the application in this test's HOME.
std::string DatabasePath();

// The reader of tests/common/raw_database.h, on the application's database
// file by default.
class RawDatabase : public orvanta_test::RawDatabase {
 public:
  explicit RawDatabase(const std::string &path = DatabasePath()) : orvanta_test::RawDatabase(path) {}
};

// A profile at `time` with values 1..27.
std::shared_ptr<zandel_sdk::MetaImage> MakeProfile(int64_t time);

using orvanta_test::LocalText;

}  // namespace app_test

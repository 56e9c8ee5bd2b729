#pragma once
// Helpers of the storage tests: the application names that place the
// application-data folder inside the test's own HOME, profiles with known
// values, a settable clock, and an independent reader of the file (SQLite's C
// interface, not the Qt code under test).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "beam_data_model.h"
#include "clock.h"
#include "meta_image.h"
#include "raw_database.h"

namespace beam_data_test {

// Organisation and application names of the system; call before Initialize.
void UseApplicationNames();
// Initialize with the system's file name and return its path.
std::string InitializeDatabase();

// A profile at `time` whose value i is `base + i` (width pairs as given).
std::shared_ptr<zandel_sdk::MetaImage> MakeProfile(int64_t time, double base);

// A SimulatedClock at wall time `wall_ms` that `model` reads while this
// lives; the model reads RealClock() again afterwards.
class ModelClock {
 public:
  ModelClock(zandel_sdk::BeamDataModel *model, int64_t wall_ms);
  ~ModelClock();
  ModelClock(const ModelClock &) = delete;
  ModelClock &operator=(const ModelClock &) = delete;
  // Moves the clock forward to the wall time `ms` (never back).
  void SetWallMs(int64_t ms);
  void AdvanceMs(int64_t ms);

 private:
  zandel_sdk::BeamDataModel *model_;
  SimulatedClock clock_;
};

using orvanta_test::LocalText;
using orvanta_test::RawDatabase;

// Population mean and deviation of a list (the direct computation).
void PopulationMeanStdev(const std::vector<double> &v, double *mean, double *stdev);

}  // namespace beam_data_test

namespace beam_data_test {
// Collects the log messages of the process while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Contains(const std::string &text) const;
  std::vector<std::string> Messages() const;
};
}  // namespace beam_data_test

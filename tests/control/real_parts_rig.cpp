/*
 * Assembles the mount emulator, the simulated cameras, the profilers, the mount link and the
 * alignment loop into one running chain and records what it reports. Build starts with the
 * emulator and ends with the loop, because later parts take pointers or references to earlier
 * ones; TearDownRig therefore begins with the loop. Callbacks append to the recorders under
 * `mutex_`, and the wait methods sleep on `changed_` until a condition on the reports and messages
 * holds. Readers get copies taken under the same lock. A run can be started only after Build has
 * succeeded.
 */
#include "real_parts_rig.h"

#include <QCoreApplication>
#include <QObject>

#include "beam_data_container.h"
#include "serial_port_list.h"

namespace control_test {
namespace {

// Indexed by field: entry 0 feeds the near table and entry 1 the far table.
const char *const kFieldSerial[2] = {"BN0001", "BN0002"};
// Bounds each field's timing queue; at 100 frames per second 4096 entries cover about 41 seconds.
constexpr size_t kFrameTimingsKept = 4096;

}  // namespace

RealPartsRig::~RealPartsRig() { TearDownRig(); }

// Always returns false, so a step of Build can report and leave in one statement. A null `error`
// drops the text.
bool RealPartsRig::__Fail(std::string *error, const std::string &what) {
  if (error) *error = what;
  return false;
}

// The pointers are checked or merely reset, so this also works after a Build that failed halfway,
// and again from the destructor.
void RealPartsRig::TearDownRig() {
  if (loop_) {
    loop_->Stop();
    loop_->WaitForThreads();
  }
  // The loop holds plain addresses of the fields, the port and the recorder, so it goes before
  // them, once its threads have ended.
  loop_.reset();
  fields_[0].reset();
  fields_[1].reset();
  system_.reset();  // ends both acquisition threads before the profilers go
  cams_[0].reset();
  cams_[1].reset();
  profilers_[0].reset();
  profilers_[1].reset();
  port_.reset();
  if (mount_) mount_->Disconnect();
  mount_.reset();
  if (layer_) layer_->SetCounterSource(nullptr);
  layer_.reset();
  if (emulator_) emulator_->Stop();
  emulator_.reset();
  SerialPortList::ClearReplacement();
}

// A false return leaves the parts built so far in place; TearDownRig or the destructor releases
// them.
bool RealPartsRig::Build(const BenchSetUp &s, std::string *error) {
  setup_ = s;
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  database_path_ = BeamDataContainer::GetDatabasePath().toStdString();

  bench::MountEmulatorOptions eo;
  eo.controller.step_rate = s.step_rate;
  emulator_ = std::make_shared<bench::MountEmulator>(eo);
  std::string why;
  if (!emulator_->Start(&why)) return __Fail(error, "the emulator did not start: " + why);
  // The emulator's terminal is the only candidate port: nothing probes a
  // real serial port of the machine.
  SerialPortList::SetReplacement(std::vector<std::string>{emulator_->TerminalPath()});

  bench::BenchOptions bo;
  bo.frame_width = kRigFrameSize;
  bo.frame_height = kRigFrameSize;
  bo.max_frame_rate = kRigFrameHz;
  bo.seed = 11;
  bo.beam.sigma_x = 10;
  bo.beam.sigma_y = 8;
  bo.beam.counts_per_us = 0.04;  // peak 200 at the cameras' 5 ms exposure
  if (!bench::MakeBenchPlant(s.plant, &bo.optics, &why)) return __Fail(error, why);
  layer_ = std::make_shared<bench::BenchCameraLayer>(bo);
  layer_->SetCounterSource(emulator_);
  auto layer = layer_;
  system_ = std::make_unique<zandel_sdk::CameraSystem>([layer] { return layer; });

  for (int i = 0; i < 2; ++i) {
    cams_[i] = std::make_shared<zandel_sdk::LucidCamera>();
    profilers_[i] = std::make_unique<zandel_sdk::BeamImageProfiler>();
    zandel_sdk::LucidCamera *camera = cams_[i].get();
    zandel_sdk::BeamImageProfiler *profiler = profilers_[i].get();
    // As the application wires them: the frame goes on to the profiler on
    // the acquisition thread with the exposure and gain it was taken with.
    // The two time stamps are the benchmark's; they cost two clock reads a frame.
    QObject::connect(
        camera, &zandel_sdk::LucidCamera::frameGrabbed, profiler,
        [this, i, profiler](cv::Mat frame, const zandel_sdk::CameraLayerFrameMetadata &metadata) {
          FrameTiming t;
          t.arrived = std::chrono::steady_clock::now();
          profiler->SetRawImage(frame, metadata.exposure, metadata.gain, 0);
          t.done = std::chrono::steady_clock::now();
          // Locked only after the second time stamp, so waiting for readers does not count as
          // profiling time and profiling does not block them.
          std::lock_guard<std::mutex> l(mutex_);
          frames_[i].push_back(t);
          if (frames_[i].size() > kFrameTimingsKept) frames_[i].pop_front();
        },
        Qt::DirectConnection);
    QObject::connect(camera, &zandel_sdk::LucidCamera::beforeStreamingFinished, profiler,
                     &zandel_sdk::BeamImageProfiler::FlushImage, Qt::DirectConnection);
    bool connected = false;
    for (const auto &info : system_->GetDeviceInfos())
      if (info.serial_number == kFieldSerial[i]) connected = system_->ConnectDevice(cams_[i], info);
    if (!connected) return __Fail(error, std::string("camera not connected: ") + kFieldSerial[i]);
    camera->SetFrameRate(kRigFrameHz);
    if (!profiler->dbSetTargetTable(i == 0 ? BeamDataContainer::kNearTable : BeamDataContainer::kFarTable))
      return __Fail(error, "the profile table could not be set");
    profiler->SetAverageCount(s.average);
    // Clears the sensor's dark level and fixed pattern (about 6 +- 5 grey
    // levels) so the moments see the beam only.
    profiler->SetSensorThreshold(0.08);
  }

  MountLinkTimings t;
  t.settle_ms = 10;
  t.command_interval_ms = s.pacing_ms;
  mount_ = std::make_unique<MountController>(t);
  for (const std::string &name : SerialPortList::Available())
    if (mount_->Connect(name)) break;
  if (!mount_->IsConnected()) return __Fail(error, "the mount did not connect");
  mount_->SetCommandInterval(s.pacing_ms);
  port_ = std::make_unique<MountControllerPort>(*mount_);

  // Goes through the port, so the mount must exist by now. A returned type other than the
  // requested one means it was not applied.
  if (settings_.SetDeviceType(s.app_type, port_.get()) != s.app_type)
    return __Fail(error, "the device type was not applied");
  settings_.SetCameraHz(kRigFrameHz);
  settings_.SetErrorScaling(1.0);
  settings_.SetNearStepScaling(1.0);
  settings_.SetFarStepScaling(1.0);

  fields_[0] = std::make_unique<CameraProfilerField>(*cams_[0], *profilers_[0]);
  fields_[1] = std::make_unique<CameraProfilerField>(*cams_[1], *profilers_[1]);
  AlignmentLoop::Devices d{fields_[0].get(), fields_[1].get(), port_.get(), &recorder_, &RealClock()};
  loop_ = std::make_unique<AlignmentLoop>(settings_, d);
  loop_->SetCycleObserver([this](const AlignmentCycleReport &r) {
    // The hook is copied under the lock and called after its release. It may then call Reports()
    // or OnCycle() itself, which would deadlock on this non-recursive mutex otherwise.
    std::function<void(const AlignmentCycleReport &)> hook;
    {
      std::lock_guard<std::mutex> l(mutex_);
      reports_.push_back(r);
      cycle_ends_.push_back(std::chrono::steady_clock::now());
      hook = on_cycle_;
    }
    changed_.notify_all();
    if (hook) hook(r);
  });
  // A direct connection runs the lambda on the emitting thread. A queued one would need an event
  // loop, and the test's thread is usually blocked in a wait.
  QObject::connect(
      loop_.get(), &AlignmentLoop::errorMessageInvoked, loop_.get(),
      [this](QString m, bool a, bool c) {
        {
          std::lock_guard<std::mutex> l(mutex_);
          errors_.push_back({m, a, c});
        }
        changed_.notify_all();
      },
      Qt::DirectConnection);
  QObject::connect(
      loop_.get(), &AlignmentLoop::autoAligningChanged, loop_.get(),
      [this](bool v) {
        // No notification here: the wait predicates see only reports and messages.
        std::lock_guard<std::mutex> l(mutex_);
        aligning_signals_.push_back(v);
      },
      Qt::DirectConnection);
  return true;
}

// Clears before starting, so the first report of the new run cannot be lost. Aligning signals and
// frame timings carry over from earlier runs.
bool RealPartsRig::StartRun() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    reports_.clear();
    cycle_ends_.clear();
    errors_.clear();
  }
  return loop_->Start({});
}

// Counts failed cycles as well as completed ones.
bool RealPartsRig::WaitForCycles(size_t n, std::chrono::milliseconds limit) {
  return WaitFor([n](const auto &r, const auto &) { return r.size() >= n; }, limit);
}

int RealPartsRig::WaitForFailure(const std::string &what, bool told, std::chrono::milliseconds limit) {
  int at = -1;
  WaitFor(
      [&](const auto &r, const auto &e) {
        // Rescans from the start at each wake, so the earliest match since StartRun wins.
        for (size_t i = 0; i < r.size(); ++i)
          if (r[i].failure == what) {
            at = static_cast<int>(i);
            return !told || !e.empty();
          }
        return false;
      },
      limit);
  return at;
}

bool RealPartsRig::WaitForCompletedCycleAfter(int index, std::chrono::milliseconds limit) {
  return WaitFor(
      [index](const auto &r, const auto &) {
        // An index of -1 wraps to 0 after the addition, so the search then covers all reports.
        for (size_t i = static_cast<size_t>(index) + 1; i < r.size(); ++i)
          if (r[i].failure.empty()) return true;
        return false;
      },
      limit);
}

// A failed cycle or a nonzero step restarts the count. With zero steps in reports 4, 5 and 6, the
// count reaches 3 at i = 6 and the result is 4.
int RealPartsRig::SettledAt(const std::vector<AlignmentCycleReport> &r, size_t from) {
  int run = 0;
  for (size_t i = from; i < r.size(); ++i) {
    run = (r[i].failure.empty() && r[i].law.steps.IsZero()) ? run + 1 : 0;
    if (run == 3) return static_cast<int>(i) - 2;
  }
  return -1;
}

// Gives up after 60 seconds even if fewer than `limit` cycles came. The result is computed afresh
// from a new copy, so it is -1 if the run has not settled.
int RealPartsRig::WaitUntilSettled(int limit) {
  WaitFor([limit](const auto &r,
                  const auto &) { return SettledAt(r) >= 0 || static_cast<int>(r.size()) >= limit; },
          std::chrono::seconds(60));
  return SettledAt(Reports());
}

std::vector<AlignmentCycleReport> RealPartsRig::Reports() {
  std::lock_guard<std::mutex> l(mutex_);
  return reports_;
}

std::vector<SteadyTime> RealPartsRig::CycleEnds() {
  std::lock_guard<std::mutex> l(mutex_);
  return cycle_ends_;
}

std::vector<UserMessage> RealPartsRig::Errors() {
  std::lock_guard<std::mutex> l(mutex_);
  return errors_;
}

std::vector<bool> RealPartsRig::AligningSignals() {
  std::lock_guard<std::mutex> l(mutex_);
  return aligning_signals_;
}

// `field` indexes the array unchecked and must be 0 or 1.
std::vector<FrameTiming> RealPartsRig::FrameTimings(int field) {
  std::lock_guard<std::mutex> l(mutex_);
  return std::vector<FrameTiming>(frames_[field].begin(), frames_[field].end());
}

// Replaces the previous hook; an empty function removes it. A cycle that has already copied the
// old hook still calls it once.
void RealPartsRig::OnCycle(std::function<void(const AlignmentCycleReport &)> f) {
  std::lock_guard<std::mutex> l(mutex_);
  on_cycle_ = std::move(f);
}

// With a half size of 128, a near beam at (130, 125) gives near_x = -2 and near_y = 3; a beam at
// (128, 128) gives zero for both.
PointingErrors RealPartsRig::TrueErrors() const {
  PointingErrors e;
  const bench::BeamOffset n = layer_->BeamCentreNow(0);
  const bench::BeamOffset f = layer_->BeamCentreNow(1);
  const double half = kRigFrameSize * 0.5;
  // The profiler's centred frame: x from the centre, y up from the centre.
  e.near_x = -(n.x - half);
  e.near_y = half - n.y;
  e.far_x = -(f.x - half);
  e.far_y = half - f.y;
  return e;
}

// Tests the beam's centre only, not its width, and a centre exactly on an edge (0 or 256) counts
// as off the sensor.
bool RealPartsRig::BeamOnSensor(int field) const {
  const bench::BeamOffset c = layer_->BeamCentreNow(field);
  return c.x > 0 && c.y > 0 && c.x < kRigFrameSize && c.y < kRigFrameSize;
}

}  // namespace control_test

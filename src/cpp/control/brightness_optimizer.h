#pragma once
// Brightness optimisation of the near-field camera: a bisection of the
// exposure (or gain) first brings the beam's peak below 95 % of full scale,
// a second one, never above the first's result, brings the maximum power
// density below 80 %; the camera then takes the second pass's result and
// the beam power reached there is published as autoExposureTargetPower.
//
// The application object owns one BrightnessOptimizer and forwards to it:
//   Backend::StartExposureOptimized()  -> Start(EXPOSURE, isAutoAligning)
//   Backend::StartGainOptimized()      -> Start(GAIN, isAutoAligning)
//   Backend::StopBrightnessOptimized() -> Stop()
//   isOptimizingCameraBrightness, autoExposureTargetPower, and the signals
//   startExposureOptimization, endExposureOptimization,
//   isOptimizingCameraBrightnessChanged, autoExposureTargetPowerChanged
//
// Threads: Start and Stop run on the caller's thread (GUI, a remote worker);
// Start claims the running flag (compare and set) before the worker starts,
// so a second start is refused with code 3 and never meets a running worker.
// The worker runs on its own thread at the inherited priority, sets the
// camera and reads the profiler from there, and emits the end signals. Stop
// waits for the worker. The field, the settings and the clock must outlive
// this object.
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brightness_field.h"
#include "clock.h"
#include "control_settings.h"

class QThread;

// What one optimisation did, for tests and measurements.
struct BrightnessRunReport {
  struct Probe {
    double requested = 0;  // the bisection's midpoint
    double read_back = 0;  // the value the camera took
    double measured = 0;   // the pass's profile value at it
  };
  BrightnessQuantity quantity = BrightnessQuantity::EXPOSURE;
  double first_upper = 0;  // U0
  std::vector<Probe> first_pass;
  double first_result = 0;  // R1
  std::vector<Probe> second_pass;
  double second_result = 0;  // R2
  bool completed = false;    // both passes ran to the end
  bool timed_out = false;    // a probe got no profile within its limit
  double final_value = 0;    // the camera's value at the end
  double power = 0;          // autoExposureTargetPower
  double duration_ms = 0;
};

class BrightnessOptimizer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isOptimizingCameraBrightness READ IsOptimizing NOTIFY isOptimizingCameraBrightnessChanged)
  Q_PROPERTY(double autoExposureTargetPower READ TargetPower NOTIFY autoExposureTargetPowerChanged)

 public:
  enum StartCode {
    STARTED = 0,
    NOT_CONNECTED = 1,
    NOT_STREAMING = 2,
    ALREADY_RUNNING = 3,
    NO_BEAM = 4,
    ALIGNING = 5,
  };
  static constexpr double kPeakTarget = 0.95;
  static constexpr double kPowerDensityTarget = 0.8;
  static constexpr double kExposureTolerance = 10.0;
  static constexpr double kGainTolerance = 0.5;
  static constexpr double kDefaultGainUpper = 48.0;
  static constexpr double kSettlingMs = 500.0;
  static constexpr double kProbingHz = 10.0;
  // A probe's wait for its profile after the settling deadline: this much,
  // plus one probing frame period per averaged frame.
  static constexpr double kProfileWaitBaseMs = 2000.0;

  BrightnessOptimizer(BrightnessField &field, const ControlSettings &settings, Clock &clock,
                      QObject *parent = nullptr);
  // Stops a running worker and waits for it.
  ~BrightnessOptimizer() override;

  // The checks in order (1 to 5 above); 0 starts the worker.
  int Start(BrightnessQuantity quantity, bool auto_aligning);
  // Clears the running flag (the running pass ends at its next check), waits
  // for the worker, emits endExposureOptimization.
  void Stop();
  void WaitForThread();

  bool IsOptimizing() const { return optimizing_.load(); }
  double TargetPower() const { return target_power_.load(); }
  BrightnessRunReport LastReport() const;

 signals:
  void startExposureOptimization();
  void endExposureOptimization();
  void isOptimizingCameraBrightnessChanged();
  void autoExposureTargetPowerChanged(double power);

 private:
  struct Run;
  void __Worker(const std::shared_ptr<Run> &run, BrightnessQuantity q, zandel_sdk::MetaImagePtr first);
  // One pass; fills `probes`; returns L - d.
  double __Bisect(Run &run, BrightnessQuantity q, int index, double target, double upper,
                  std::vector<BrightnessRunReport::Probe> &probes);
  // Sets `value`, lets it settle and returns the first profile completed
  // from frames after the settling deadline; none on a stop, a camera that
  // stopped streaming, or the time limit (marks the run timed out).
  zandel_sdk::MetaImagePtr __Measure(Run &run, BrightnessQuantity q, double value, double *read_back);
  bool __Running(const Run &run) const;

  BrightnessField &field_;
  const ControlSettings &settings_;
  Clock &clock_;
  std::atomic<bool> optimizing_{false};
  std::atomic<double> target_power_{-1.0};

  // Serialises Start, Stop and the destructor; never taken by the worker.
  std::mutex operation_mutex_;
  std::shared_ptr<Run> run_;
  std::unique_ptr<QThread> thread_;

  mutable std::mutex report_mutex_;
  BrightnessRunReport report_;
};

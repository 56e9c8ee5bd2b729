#pragma once
// The bisection of one brightness pass, as plain values: the largest camera
// value (exposure or gain) whose measured profile value stays below a target.
// No Qt, no locks, no I/O; the optimiser drives it probe by probe.
//
//   BrightnessBisection b(min, upper, tolerance, target);
//   while (b.HasNextProbe()) { set b.NextProbe(); read back G; measure v; b.Record(G, v); }
//   b.Result()   // L - d: the largest tested value below the target, or
//                // min - d when none was
class BrightnessBisection {
 public:
  // `upper` below 0 means "no bound": the caller passes the camera's maximum
  // then. `tolerance` > 0.
  BrightnessBisection(double lower, double upper, double tolerance, double target);

  // True while U > L + d.
  bool HasNextProbe() const { return upper_ > lower_ + tolerance_; }
  // (U + L) / 2.
  double NextProbe() const { return (upper_ + lower_) / 2.0; }
  // A probe: the value the camera took (`read_back`) and the measured value.
  // Below the target (a NaN counts as below): L := G + d; otherwise U := G and
  // L := min(L, G).
  void Record(double read_back, double measured);

  double Result() const { return lower_ - tolerance_; }
  double Lower() const { return lower_; }
  double Upper() const { return upper_; }
  int Probes() const { return probes_; }
  // True once a probe stayed below the target.
  bool FoundBelowTarget() const { return found_; }

 private:
  double lower_;
  double upper_;
  const double tolerance_;
  const double target_;
  int probes_ = 0;
  bool found_ = false;
};

#include "brightness_bisection.h"

#include <algorithm>

BrightnessBisection::BrightnessBisection(double lower, double upper, double tolerance, double target)
    : lower_(lower), upper_(upper), tolerance_(tolerance), target_(target) {}

void BrightnessBisection::Record(double read_back, double measured) {
  ++probes_;
  // `!(measured >= target)` also takes a NaN as below the target.
  if (!(measured >= target_)) {
    lower_ = read_back + tolerance_;
    found_ = true;
  } else {
    upper_ = read_back;
    lower_ = std::min(lower_, read_back);
  }
}

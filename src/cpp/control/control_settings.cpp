/*
 * Holds the alignment settings behind one mutex and reports changes through callbacks. A setter
 * validates its input, stores it under the lock if it differs, releases the lock and only then
 * notifies, so a callback may call back into this object. SetDeviceType builds on the same setters
 * to load a whole variant, which means they must be called without the mutex held. Readers get
 * copies, and LawParameters gathers the control law's inputs under a single lock.
 */
#include "control_settings.h"

#include <QDebug>
#include <QString>
#include <cmath>
#include <utility>

namespace {

// Calling an empty std::function throws std::bad_function_call, so a notifier that was not
// installed is skipped here.
void Notify(const std::function<void()> &f) {
  if (f) f();
}
template <typename A>
void Notify(const std::function<void(A)> &f, A a) {
  if (f) f(a);
}

// Returns true when the value was refused. A NaN let through would also defeat the change check in
// __Store, since NaN never equals itself.
bool RefuseNonFinite(const char *method, double value) {
  if (std::isfinite(value)) return false;
  qCritical().noquote() << QString("ControlSettings::%1 error: value %2 is not a finite number")
                               .arg(QLatin1String(method))
                               .arg(value);
  return true;
}

}  // namespace

ControlSettings::ControlSettings() = default;

// Takes no lock, and the setters read notifiers_ without one too, so this must not run alongside
// them.
void ControlSettings::SetNotifiers(ControlSettingsNotifiers notifiers) { notifiers_ = std::move(notifiers); }

// The member pointer lets one function serve the plain fields. Comparing and storing under one
// lock means that of two threads setting the same new value, one gets true and notifies. The lock
// ends with this function, before the caller notifies.
template <typename T>
bool ControlSettings::__Store(T Values::*member, T value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (values_.*member == value) return false;
  values_.*member = value;
  return true;
}

int ControlSettings::AutoAlignPolicy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.policy;
}

bool ControlSettings::SetAutoAlignPolicy(int policy) {
  if (policy != NO_MOVE && policy != MOVE_BOTH_AXES) {
    qCritical().noquote()
        << QString("ControlSettings::SetAutoAlignPolicy error: unknown policy %1").arg(policy);
    return false;
  }
  if (!__Store(&Values::policy, policy)) return false;
  Notify(notifiers_.auto_align_policy_changed, policy);
  return true;
}

int ControlSettings::NearMarginOfError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.near_margin;
}

bool ControlSettings::SetNearMarginOfError(int margin) {
  // Zero is allowed: the dead zone then swallows only an error of exactly 0.
  if (margin < 0) {
    qCritical().noquote()
        << QString("ControlSettings::SetNearMarginOfError error: negative dead zone %1").arg(margin);
    return false;
  }
  if (!__Store(&Values::near_margin, margin)) return false;
  Notify(notifiers_.near_margin_of_error_changed, margin);
  return true;
}

int ControlSettings::FarMarginOfError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.far_margin;
}

bool ControlSettings::SetFarMarginOfError(int margin) {
  if (margin < 0) {
    qCritical().noquote()
        << QString("ControlSettings::SetFarMarginOfError error: negative dead zone %1").arg(margin);
    return false;
  }
  if (!__Store(&Values::far_margin, margin)) return false;
  Notify(notifiers_.far_margin_of_error_changed, margin);
  return true;
}

double ControlSettings::ErrorScaling() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.error_scaling;
}

bool ControlSettings::SetErrorScaling(double scaling) {
  if (RefuseNonFinite("SetErrorScaling", scaling)) return false;
  if (!__Store(&Values::error_scaling, scaling)) return false;
  Notify(notifiers_.error_scaling_changed);
  return true;
}

double ControlSettings::NearStepScaling() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.near_step_scaling;
}

bool ControlSettings::SetNearStepScaling(double scaling) {
  if (RefuseNonFinite("SetNearStepScaling", scaling)) return false;
  if (!__Store(&Values::near_step_scaling, scaling)) return false;
  Notify(notifiers_.near_step_scaling_changed);
  return true;
}

double ControlSettings::FarStepScaling() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.far_step_scaling;
}

bool ControlSettings::SetFarStepScaling(double scaling) {
  if (RefuseNonFinite("SetFarStepScaling", scaling)) return false;
  if (!__Store(&Values::far_step_scaling, scaling)) return false;
  Notify(notifiers_.far_step_scaling_changed);
  return true;
}

double ControlSettings::K(int row, int col) const {
  // Bad indices read as 0 without a log line, whereas SetK logs them.
  if (row < 0 || row > 3 || col < 0 || col > 3) return 0.0;
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.k[row][col];
}

bool ControlSettings::SetK(int row, int col, double value) {
  if (row < 0 || row > 3 || col < 0 || col > 3) {
    // The log uses the one-based names of the properties, so SetK(0, 4, v) is reported as k15.
    qCritical().noquote()
        << QString("ControlSettings::SetK error: no matrix entry k%1%2").arg(row + 1).arg(col + 1);
    return false;
  }
  if (RefuseNonFinite("SetK", value)) return false;
  {
    // A single matrix entry can't be named by a pointer to a member of Values, so the
    // compare-and-store of __Store is repeated here.
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.k[row][col] == value) return false;
    values_.k[row][col] = value;
  }
  Notify(notifiers_.k_constant_changed);
  return true;
}

// Copies all 16 entries under one lock; 16 separate calls to K could mix values from before and
// after a change.
GainMatrix ControlSettings::Matrix() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.k;
}

double ControlSettings::CameraHz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.camera_hz;
}

// Zero and negative rates are finite and so are stored; CycleSleepMs and ProfileWaitLimitMs raise
// them to 1 Hz when they use them.
bool ControlSettings::SetCameraHz(double hz) {
  if (RefuseNonFinite("SetCameraHz", hz)) return false;
  if (!__Store(&Values::camera_hz, hz)) return false;
  Notify(notifiers_.camera_hz_changed, hz);
  return true;
}

double ControlSettings::NearPixelScale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.near_pixel_scale;
}

bool ControlSettings::SetNearPixelScale(double scale) {
  if (RefuseNonFinite("SetNearPixelScale", scale)) return false;
  if (!__Store(&Values::near_pixel_scale, scale)) return false;
  Notify(notifiers_.near_pixel_scale_changed, scale);
  return true;
}

double ControlSettings::FarPixelScale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.far_pixel_scale;
}

bool ControlSettings::SetFarPixelScale(double scale) {
  if (RefuseNonFinite("SetFarPixelScale", scale)) return false;
  if (!__Store(&Values::far_pixel_scale, scale)) return false;
  Notify(notifiers_.far_pixel_scale_changed, scale);
  return true;
}

double ControlSettings::MicroMeterToMicroRadianDivideFactor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.um_to_urad;
}

bool ControlSettings::SetMicroMeterToMicroRadianDivideFactor(double factor) {
  if (RefuseNonFinite("SetMicroMeterToMicroRadianDivideFactor", factor)) return false;
  if (!__Store(&Values::um_to_urad, factor)) return false;
  Notify(notifiers_.micro_meter_to_micro_radian_changed);
  return true;
}

// Reads values_ directly because the getters would lock the same non-recursive mutex again.
ControlLawParameters ControlSettings::LawParameters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ControlLawParameters p;
  p.policy = values_.policy;
  p.near_margin_of_error = values_.near_margin;
  p.far_margin_of_error = values_.far_margin;
  p.error_scaling = values_.error_scaling;
  p.near_step_scaling = values_.near_step_scaling;
  p.far_step_scaling = values_.far_step_scaling;
  p.k = values_.k;
  return p;
}

int ControlSettings::DeviceType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.device_type;
}

// Stays true once set: a later unknown type changes the stored type but not this flag.
bool ControlSettings::ValidDeviceTypeApplied() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.valid_device_type_applied;
}

// Goes through the public setters, so each value that differs triggers its own notifier and
// unchanged ones stay silent.
void ControlSettings::__ApplyVariant(const DeviceTypeVariant &variant, MountAxisMapper *mount) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) SetK(r, c, variant.k[r][c]);
  if (mount) {
    for (int a = MOUNT_AXIS_NX; a <= MOUNT_AXIS_FY; ++a)
      mount->SetAxisMapping(static_cast<MountAxis>(a), variant.mapping[a]);
  }
  SetNearPixelScale(variant.near_pixel_scale);
  SetFarPixelScale(variant.far_pixel_scale);
  SetMicroMeterToMicroRadianDivideFactor(variant.micro_meter_to_micro_radian_divide_factor);
}

// As an example, take 7, an unknown type. On a first call the default type is stored, applied and
// returned. After a valid type, 7 itself is stored and returned, variant stays null, and the
// matrix, mapping and scales are kept.
int ControlSettings::SetDeviceType(int t, MountAxisMapper *mount) {
  const DeviceTypeVariant *variant = FindDeviceType(t);
  int applied = t;
  if (!variant) {
    qCritical() << "Undefined device type" << t;
    if (!ValidDeviceTypeApplied()) {
      // Nothing sensible has been loaded yet (a bad value in the settings
      // file): fall back to the settings default rather than keep a zero matrix.
      applied = kDefaultDeviceType;
      variant = FindDeviceType(applied);
      qCritical().noquote()
          << QString("ControlSettings::SetDeviceType error: no device type applied yet, using %1")
                 .arg(applied);
    }
  }
  {
    // This block must close before __ApplyVariant runs, since SetK and the scale setters take the
    // mutex themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    values_.device_type = applied;
    if (variant) values_.valid_device_type_applied = true;
  }
  if (variant) __ApplyVariant(*variant, mount);
  const QString code = QString::fromUtf8(variant ? variant->code : kUndefinedDeviceTypeCode);
  qInfo().noquote() << "Device type:" << QString("\"%1\"").arg(code);
  // Sent last, so a callback that reads the matrix or scales finds the variant already applied. It
  // is sent even when the type is the same as before.
  Notify(notifiers_.device_type_changed);
  return applied;
}

#pragma once
// The control settings an alignment run reads: policy, dead zones, scalings,
// the gain matrix, the camera rate, the pixel scales and the device type.
// The application's properties of the same names read and write them here;
// the alignment thread takes one consistent snapshot per cycle, so a change
// takes effect at the next cycle and never half-way through a matrix.
//
// Thread safety: every member function may be called from any thread. One
// internal mutex guards the values; it is never held while a notifier runs.
//
// The application's properties forward here (READ / WRITE):
//   deviceType                          DeviceType / SetDeviceType(t, &mount port)
//   autoAlignPolicy                     AutoAlignPolicy / SetAutoAlignPolicy
//   autoAlignNearMarginOfError          NearMarginOfError / SetNearMarginOfError
//   autoAlignFarMarginOfError           FarMarginOfError / SetFarMarginOfError
//   autoAlignErrorScaling               ErrorScaling / SetErrorScaling
//   autoAlignNearStepScaling            NearStepScaling / SetNearStepScaling
//   autoAlignFarStepScaling             FarStepScaling / SetFarStepScaling
//   k11 ... k44                         K(r, c) / SetK(r, c, v), r and c from 0
//   cameraHz (its stored value)         CameraHz / SetCameraHz
//   nearPixelScale, farPixelScale       NearPixelScale / SetNearPixelScale, Far...
//   microMeterToMicroRadianDivideFactor MicroMeterToMicroRadianDivideFactor / Set...
// and connect their notify signals through ControlSettingsNotifiers.
#include <functional>
#include <mutex>

#include "control_law.h"
#include "device_type.h"
#include "mount_axis_mapper.h"

// Called after a value changed, on the thread that changed it. Any may be
// empty. The application connects them to its notify signals (the names in
// the comments).
struct ControlSettingsNotifiers {
  std::function<void()> device_type_changed;                  // deviceTypeChanged()
  std::function<void(int)> auto_align_policy_changed;         // autoAlignPolicyChanged(int policy)
  std::function<void(int)> near_margin_of_error_changed;      // autoAlignNearMarginOfErrorChanged(int margin)
  std::function<void(int)> far_margin_of_error_changed;       // autoAlignFarMarginOfErrorChanged(int margin)
  std::function<void()> error_scaling_changed;                // autoAlignErrorScalingChanged()
  std::function<void()> near_step_scaling_changed;            // autoAlignNearStepScalingChanged()
  std::function<void()> far_step_scaling_changed;             // autoAlignFarStepScalingChanged()
  std::function<void()> k_constant_changed;                   // kConstantChanged(), once per changed entry
  std::function<void(double)> near_pixel_scale_changed;       // nearPixelScaleChanged(double factor)
  std::function<void(double)> far_pixel_scale_changed;        // farPixelScaleChanged(double factor)
  std::function<void()> micro_meter_to_micro_radian_changed;  // microMeterToMicroRadianDivideFactorChanged()
  std::function<void(double)> camera_hz_changed;  // cameraHzChanged (the owner decides the argument)
};

class ControlSettings {
 public:
  ControlSettings();

  // Install before the settings are shared with other threads.
  void SetNotifiers(ControlSettingsNotifiers notifiers);

  // Setters store and notify only when the value changed, and return whether
  // it did. Values that can only be a mistake (a policy other than NO_MOVE
  // and MOVE_BOTH_AXES, a negative dead zone, a scaling or matrix entry that
  // is not finite) are refused with a critical log line and change nothing.
  int AutoAlignPolicy() const;
  bool SetAutoAlignPolicy(int policy);
  int NearMarginOfError() const;
  bool SetNearMarginOfError(int margin);
  int FarMarginOfError() const;
  bool SetFarMarginOfError(int margin);
  double ErrorScaling() const;
  bool SetErrorScaling(double scaling);
  double NearStepScaling() const;
  bool SetNearStepScaling(double scaling);
  double FarStepScaling() const;
  bool SetFarStepScaling(double scaling);
  // row, col in 0..3 (k11 is K(0, 0)); out of range reads 0 and writes nothing.
  double K(int row, int col) const;
  bool SetK(int row, int col, double value);
  GainMatrix Matrix() const;
  // The application's camera frame rate (`cameraHz`): the cycle pause and the
  // profile wait depend on it. Stored as given; the loop treats values below
  // 1 Hz as 1 Hz.
  double CameraHz() const;
  bool SetCameraHz(double hz);
  double NearPixelScale() const;
  bool SetNearPixelScale(double scale);
  double FarPixelScale() const;
  bool SetFarPixelScale(double scale);
  double MicroMeterToMicroRadianDivideFactor() const;
  bool SetMicroMeterToMicroRadianDivideFactor(double factor);

  // One consistent copy of what the control law reads.
  ControlLawParameters LawParameters() const;

  int DeviceType() const;
  // The device-type WRITE. t = 0..3: store t, write each differing matrix
  // entry (kConstantChanged per entry), re-map the four mount axes through
  // `mount` (may be null: no mount to re-wire), set the three scales; log
  // info "Device type:" with the code. Another t: log critical "Undefined
  // device type " with t; when a valid type was already applied in this
  // process, store t and keep matrix, mapping and scales (code "UNDEFINED");
  // when none was, apply kDefaultDeviceType instead, so a bad settings value
  // never leaves an all-zero matrix that aligns without moving. Always ends
  // with device_type_changed. Returns the type applied (t, or the default).
  // One caller at a time (the GUI thread, or the busy-work thread loading
  // the system settings); the other setters may run meanwhile.
  int SetDeviceType(int t, MountAxisMapper *mount);
  // Whether a valid device type has been applied since construction.
  bool ValidDeviceTypeApplied() const;

 private:
  struct Values {
    int device_type = 0;
    bool valid_device_type_applied = false;
    int policy = MOVE_BOTH_AXES;
    int near_margin = 1;
    int far_margin = 1;
    double error_scaling = 1.0;
    double near_step_scaling = 1.0;
    double far_step_scaling = 1.0;
    GainMatrix k{};
    double camera_hz = 1.0;
    double near_pixel_scale = 2.0;
    double far_pixel_scale = 2.0;
    double um_to_urad = 0.125;
  };

  // Stores `value` into the member under the lock; true when it changed.
  template <typename T>
  bool __Store(T Values::*member, T value);
  void __ApplyVariant(const DeviceTypeVariant &variant, MountAxisMapper *mount);

  mutable std::mutex mutex_;
  Values values_;
  ControlSettingsNotifiers notifiers_;
};

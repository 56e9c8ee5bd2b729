#pragma once
// Mount zero-pointing: drives the four axes (nx, ny, fx, fy) off any active
// limit switch by short alternating jogs, then to the absolute position 500,
// and watches each until it reports ready.
//
// The application object owns one MountZeroPointing and forwards to it:
//   Backend::SetMountZeroPoint()       -> Start()
//   Backend::StopMountZeroPointing()   -> Stop()
//   mountIsZeroPointing                -> IsZeroPointing()
//   mountIsZeroPointingChanged, mountZeroPointingFinished, infoMessageInvoked
//                                      -> the signals of the same names
//
// Threads: Start and Stop run on the caller's thread (GUI, a remote worker,
// the destructor). Start never waits: it claims `mountIsZeroPointing` before
// the routine's thread starts, so a second start while one runs is refused
// at once. Stop waits for the routine's thread (which wakes from its waits at
// once) before it stops the axes, so the two never command the mount at the
// same time. The routine's thread emits mountZeroPointingFinished and the
// final mountIsZeroPointingChanged; Start and Stop emit theirs on the
// caller's thread. The mount and the clock must outlive this object.
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "clock.h"
#include "zero_pointing_mount.h"

class QThread;

class MountZeroPointing : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool mountIsZeroPointing READ IsZeroPointing NOTIFY mountIsZeroPointingChanged)

 public:
  static constexpr int kJogTimeMs = 2000;
  static constexpr int kMaxJogs = 5;
  static constexpr int kZeroPosition = 500;
  static constexpr int kStatusPollMs = 2000;
  static constexpr int kAxisTimeLimitMs = 60000;

  MountZeroPointing(ZeroPointingMount &mount, Clock &clock, QObject *parent = nullptr);
  // Stops a running routine (without the stop's axis commands and messages)
  // and waits for its thread.
  ~MountZeroPointing() override;

  // Starts the routine on a thread of its own at time-critical priority.
  // False (and nothing else happens) while a routine runs.
  bool Start();
  // Ends a running routine at its next check, waits for it, stops the four
  // axes, clears mountIsZeroPointing and tells the operator.
  void Stop();
  // Waits for the routine's thread, if any (the destructor's wait).
  void WaitForThread();

  bool IsZeroPointing() const { return zero_pointing_.load(); }

 signals:
  void mountIsZeroPointingChanged(bool flag);
  void mountZeroPointingFinished(bool succeed);
  void infoMessageInvoked(QString message);

 private:
  struct Run;
  void __Routine(const std::shared_ptr<Run> &run);
  // False when the run was stopped; throws MirrorMountTimeout once the mount
  // is gone (with the axis's time-out message).
  bool __Proceed(Run &run, MountAxis axis);
  void __LeaveLimit(Run &run, MountAxis axis);
  void __MoveToZero(Run &run, MountAxis axis);

  ZeroPointingMount &mount_;
  Clock &clock_;
  std::atomic<bool> zero_pointing_{false};
  // Serialises Start, Stop and the destructor; never taken by the routine.
  std::mutex operation_mutex_;
  std::shared_ptr<Run> run_;
  std::unique_ptr<QThread> thread_;
};

#pragma once
// MountController: the mirror mount as the rest of the system sees it.
//
// Four logical axes, near x (nx), near y (ny), far x (fx) and far y (fy), each
// mapped by an AxisConfig to one axis of one channel of the serial motion
// controller. Connects the link, selects channels, jogs, steps, moves to
// absolute positions and stops axes, tracks per axis the limit switch, the
// status, the cumulative step counter and whether a jog runs, and offers
// SteppingAll, the alignment loop's four-axis move.
//
// Threads and locks: slots may be called from any thread (GUI, alignment,
// zero-pointing, busy work, remote workers). The controller lock is held for
// a whole channel-bound operation (channel selection and the commands and
// polls that follow), so no other caller's selection comes between; the
// link's own lock nests inside it. The published values (connected, limits,
// statuses, cumulative steps, jogging flags, the mapping) are atomics, read
// without any lock, so property reads never wait for a running SteppingAll.
// The mapping and the pairing list are written under a short config lock,
// never held during I/O (order: controller lock, then config lock).
// Signals are emitted on the calling thread after the locks are released.
//
// Connection loss: when the link finds its port gone (hang-up, I/O error),
// the controller becomes disconnected and emits portNameChanged and
// connectedChanged. An idle link is looked at every idle_check_ms (a thread
// of the controller's own), so a port that hangs up while nothing is sent is
// noticed within that time; those signals then come from that thread.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "axis_config.h"
#include "clock.h"
#include "mount_axis_plan.h"
#include "mount_idle_watch.h"
#include "mount_link_timings.h"
#include "mount_serial.h"

class MountController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool connected READ IsConnected NOTIFY connectedChanged)
  Q_PROPERTY(
      int commandInterval READ GetCommandInterval WRITE SetCommandInterval NOTIFY commandIntervalChanged)
  Q_PROPERTY(bool nxLimit READ GetLimitNx NOTIFY limitChanged)
  Q_PROPERTY(bool nyLimit READ GetLimitNy NOTIFY limitChanged)
  Q_PROPERTY(bool fxLimit READ GetLimitFx NOTIFY limitChanged)
  Q_PROPERTY(bool fyLimit READ GetLimitFy NOTIFY limitChanged)
  Q_PROPERTY(int nxStatus READ GetStatusNx NOTIFY statusChanged)
  Q_PROPERTY(int nyStatus READ GetStatusNy NOTIFY statusChanged)
  Q_PROPERTY(int fxStatus READ GetStatusFx NOTIFY statusChanged)
  Q_PROPERTY(int fyStatus READ GetStatusFy NOTIFY statusChanged)
  Q_PROPERTY(int nxChannel READ GetNxChannel WRITE SetNxChannel NOTIFY nxChannelChanged)
  Q_PROPERTY(int nyChannel READ GetNyChannel WRITE SetNyChannel NOTIFY nyChannelChanged)
  Q_PROPERTY(int fxChannel READ GetFxChannel WRITE SetFxChannel NOTIFY fxChannelChanged)
  Q_PROPERTY(int fyChannel READ GetFyChannel WRITE SetFyChannel NOTIFY fyChannelChanged)
  Q_PROPERTY(int nxAxis READ GetNxAxis WRITE SetNxAxis NOTIFY nxAxisChanged)
  Q_PROPERTY(int nyAxis READ GetNyAxis WRITE SetNyAxis NOTIFY nyAxisChanged)
  Q_PROPERTY(int fxAxis READ GetFxAxis WRITE SetFxAxis NOTIFY fxAxisChanged)
  Q_PROPERTY(int fyAxis READ GetFyAxis WRITE SetFyAxis NOTIFY fyAxisChanged)
  Q_PROPERTY(bool nxSign READ GetNxSign WRITE SetNxSign NOTIFY nxSignChanged)
  Q_PROPERTY(bool nySign READ GetNySign WRITE SetNySign NOTIFY nySignChanged)
  Q_PROPERTY(bool fxSign READ GetFxSign WRITE SetFxSign NOTIFY fxSignChanged)
  Q_PROPERTY(bool fySign READ GetFySign WRITE SetFySign NOTIFY fySignChanged)
  Q_PROPERTY(int nxCumulativeSteps READ GetNxCumulativeSteps NOTIFY nxCumulativeStepsChanged)
  Q_PROPERTY(int nyCumulativeSteps READ GetNyCumulativeSteps NOTIFY nyCumulativeStepsChanged)
  Q_PROPERTY(int fxCumulativeSteps READ GetFxCumulativeSteps NOTIFY fxCumulativeStepsChanged)
  Q_PROPERTY(int fyCumulativeSteps READ GetFyCumulativeSteps NOTIFY fyCumulativeStepsChanged)
  Q_PROPERTY(QString portName READ GetPortName NOTIFY portNameChanged)

 public:
  // Speed numbers of a jog, as the controller names them.
  enum JogSpeed { JOGSPEED_0 = 0, JOGSPEED_5 = 1, JOGSPEED_100 = 2, JOGSPEED_1700 = 3, JOGSPEED_666 = 4 };
  Q_ENUM(JogSpeed)
  // Values of an axis status query; FAILED stands for a query that failed.
  enum AxisStatus {
    AXISSTATUS_FAILED = -1,
    AXISSTATUS_READY = 0,
    AXISSTATUS_STEPPING = 1,
    AXISSTATUS_JOGGING = 2,
    AXISSTATUS_MOVINGTOLIMIT = 3
  };
  Q_ENUM(AxisStatus)

  explicit MountController(QObject *parent = nullptr);
  // With other link time limits (tests shorten the reply limit).
  explicit MountController(MountLinkTimings timings, QObject *parent = nullptr);
  ~MountController() override;

  // Candidate serial ports, in order (SerialPortList::Available). Touches no port.
  static QStringList GetAvailableComPortNames();

 signals:
  void connectedChanged();
  void commandIntervalChanged();
  void limitChanged();
  void statusChanged();
  void nxChannelChanged();
  void nyChannelChanged();
  void fxChannelChanged();
  void fyChannelChanged();
  void nxAxisChanged();
  void nyAxisChanged();
  void fxAxisChanged();
  void fyAxisChanged();
  void nxSignChanged();
  void nySignChanged();
  void fxSignChanged();
  void fySignChanged();
  void nxCumulativeStepsChanged();
  void nyCumulativeStepsChanged();
  void fxCumulativeStepsChanged();
  void fyCumulativeStepsChanged();
  void portNameChanged();

 public slots:
  // Every slot may be called from any thread. Getters read atomics and never
  // wait; the operations marked "controller lock" hold it for their whole
  // dialogue with the controller (at most a few paced sends, or up to the
  // time limit for SteppingAll) and return false on any failed selection,
  // refused guard or link failure. Nothing is retried.

  // Controller lock; up to about 2.2 s when nothing answers.
  // Open the port at 921600 baud, else 115200, prove the controller, enter
  // remote mode. False when already connected or nothing answers.
  bool Connect(std::string port_name);
  void Disconnect();
  bool IsConnected() const { return connected_.load(); }
  // Stores all four mappings and emits the twelve mapping signals, changed or not.
  void SetConfig(AxisConfig nx_conf, AxisConfig ny_conf, AxisConfig fx_conf, AxisConfig fy_conf);
  // The mapping (config lock only; setters emit only on change and rebuild
  // the pairing of SteppingAll).
  int GetNxChannel() const { return axes_[mount_plan::kNx].channel.load(); }
  int GetNyChannel() const { return axes_[mount_plan::kNy].channel.load(); }
  int GetFxChannel() const { return axes_[mount_plan::kFx].channel.load(); }
  int GetFyChannel() const { return axes_[mount_plan::kFy].channel.load(); }
  int GetNxAxis() const { return axes_[mount_plan::kNx].axis.load(); }
  int GetNyAxis() const { return axes_[mount_plan::kNy].axis.load(); }
  int GetFxAxis() const { return axes_[mount_plan::kFx].axis.load(); }
  int GetFyAxis() const { return axes_[mount_plan::kFy].axis.load(); }
  bool GetNxSign() const { return axes_[mount_plan::kNx].sign.load(); }
  bool GetNySign() const { return axes_[mount_plan::kNy].sign.load(); }
  bool GetFxSign() const { return axes_[mount_plan::kFx].sign.load(); }
  bool GetFySign() const { return axes_[mount_plan::kFy].sign.load(); }
  int GetNxCumulativeSteps() const { return axes_[mount_plan::kNx].cumulative_steps.load(); }
  int GetNyCumulativeSteps() const { return axes_[mount_plan::kNy].cumulative_steps.load(); }
  int GetFxCumulativeSteps() const { return axes_[mount_plan::kFx].cumulative_steps.load(); }
  int GetFyCumulativeSteps() const { return axes_[mount_plan::kFy].cumulative_steps.load(); }
  void SetNxChannel(int v);
  void SetNyChannel(int v);
  void SetFxChannel(int v);
  void SetFyChannel(int v);
  void SetNxAxis(int v);
  void SetNyAxis(int v);
  void SetFxAxis(int v);
  void SetFyAxis(int v);
  void SetNxSign(bool v);
  void SetNySign(bool v);
  void SetFxSign(bool v);
  void SetFySign(bool v);
  // Pacing of the serial dialogue in ms (50 at start, 10 after a preset).
  void SetCommandInterval(int ms);
  int GetCommandInterval() const { return command_interval_.load(); }
  // Last known limit switches and statuses, refreshed by the checks below.
  bool GetLimitNx() const { return axes_[mount_plan::kNx].limit.load(); }
  bool GetLimitNy() const { return axes_[mount_plan::kNy].limit.load(); }
  bool GetLimitFx() const { return axes_[mount_plan::kFx].limit.load(); }
  bool GetLimitFy() const { return axes_[mount_plan::kFy].limit.load(); }
  int GetStatusNx() const { return axes_[mount_plan::kNx].status.load(); }
  int GetStatusNy() const { return axes_[mount_plan::kNy].status.load(); }
  int GetStatusFx() const { return axes_[mount_plan::kFx].status.load(); }
  int GetStatusFy() const { return axes_[mount_plan::kFy].status.load(); }
  // Controller lock: select the axis's channel, then read its limits ("PH",
  // both axes of the channel) or the axis's status ("<a>TS"). A status check
  // is false when the query failed; the stored status is then the last read.
  void CheckLimitNx();
  void CheckLimitNy();
  void CheckLimitFx();
  void CheckLimitFy();
  bool CheckStatusNx();
  bool CheckStatusNy();
  bool CheckStatusFx();
  bool CheckStatusFy();
  // Controller lock: "<a>SU" both directions, both axes, channels 1 to 4.
  bool SetAmplitude(int amplitude);
  // Controller lock: start a continuous jog when no jog runs and the axis
  // reads ready; the speed must be a JogSpeed value (0..4).
  bool JoggingNLeft(MountController::JogSpeed speed);
  bool JoggingNRight(MountController::JogSpeed speed);
  bool JoggingNUp(MountController::JogSpeed speed);
  bool JoggingNDown(MountController::JogSpeed speed);
  bool JoggingFLeft(MountController::JogSpeed speed);
  bool JoggingFRight(MountController::JogSpeed speed);
  bool JoggingFUp(MountController::JogSpeed speed);
  bool JoggingFDown(MountController::JogSpeed speed);
  // Controller lock: relative move of one axis when it reads ready; the
  // direction is the call's, a negative count is refused.
  bool SteppingNLeft(int steps);
  bool SteppingNRight(int steps);
  bool SteppingNUp(int steps);
  bool SteppingNDown(int steps);
  bool SteppingFLeft(int steps);
  bool SteppingFRight(int steps);
  bool SteppingFUp(int steps);
  bool SteppingFDown(int steps);
  // Controller lock, alignment thread: move the four axes by logical counts
  // and wait until they read ready, at most `timeout` ms per channel group
  // (negative: give up at the first poll that finds an axis moving). A group
  // whose channel reports a limit is skipped; a failed limits query, a
  // refused move or a time-out fails the call. Afterwards the moved axes'
  // cumulative steps hold the controller's counters; the four
  // cumulative-steps signals are emitted in every case.
  bool SteppingAll(int nx_steps, int ny_steps, int fx_steps, int fy_steps, int timeout);
  bool SteppingAll(int nx_steps, int ny_steps, int fx_steps, int fy_steps);
  // Controller lock: absolute move of one axis when it reads ready.
  bool AbsoluteMovingNx(int pos);
  bool AbsoluteMovingNy(int pos);
  bool AbsoluteMovingFx(int pos);
  bool AbsoluteMovingFy(int pos);
  // Controller lock: stop one axis (or both axes of the current channel),
  // refresh the channel's limits and clear the stopped axes' jogging flags.
  bool StopNx();
  bool StopNy();
  bool StopFx();
  bool StopFy();
  bool StopCurrentChannel();
  // Controller lock: stops nx, ny, fx and fy in turn as StopNx ... do. When
  // the controller does not answer, the stops after the first failed one are
  // not tried (each would wait out the reply limit again), so the call ends
  // within about one reply limit; a refused stop does not end the others.
  // True when all four stopped.
  bool StopAllAxes();
  // Controller lock: zero the axis's cumulative steps (announced before the
  // "<a>ZP" goes out) and the controller's counter.
  bool InitCumulativeStepsNx();
  bool InitCumulativeStepsNy();
  bool InitCumulativeStepsFx();
  bool InitCumulativeStepsFy();
  bool IsJoggingNx() const { return axes_[mount_plan::kNx].jogging.load(); }
  bool IsJoggingNy() const { return axes_[mount_plan::kNy].jogging.load(); }
  bool IsJoggingFx() const { return axes_[mount_plan::kFx].jogging.load(); }
  bool IsJoggingFy() const { return axes_[mount_plan::kFy].jogging.load(); }
  QString GetPortName() const;

 private:
  struct AxisRecord {
    std::atomic<int> channel{0};
    std::atomic<int> axis{0};
    std::atomic<bool> sign{false};
    int pending_steps = 0;  // controller lock
    std::atomic<bool> limit{false};
    std::atomic<int> status{0};
    std::atomic<int> cumulative_steps{0};
    std::atomic<bool> jogging{false};
  };
  using Signal = void (MountController::*)();
  using Pending = std::vector<Signal>;

  // Runs `op` under the controller lock, notes a lost port, then emits what
  // was collected after the lock is released.
  template <class Op>
  bool __Locked(Op &&op);
  void __Emit(const Pending &pending);
  void __NoteLoss(Pending &pending);
  // The idle watch's look at the link (its thread; tries the controller lock).
  void __CheckIdleHangUp();
  // The mapping of one record; the caller holds the config lock.
  static AxisConfig __ConfigOf(const AxisRecord &r);
  AxisConfig __Config(int logical) const;
  // Applies `change` to the axis's mapping under the config lock; emits
  // `changed` afterwards when the mapping differs.
  template <class Change>
  void __SetMapping(int logical, Change &&change, Signal changed);
  static Signal __CumulativeSignal(int logical);

  // Controller lock held for all of these.
  bool SelectChannel(int channel);
  int AxisStatusOf(int channel, int axis);
  int UpdateLimits(Pending &pending);  // -1 failed, 0 no limit, 1 a limit on the channel
  int UpdateStatus(int axis, Pending &pending);
  void RebuildAxisPairs();  // config lock held

  bool __Jog(int logical, bool positive, JogSpeed speed);
  bool __Step(int logical, bool positive, int steps);
  bool __MoveAbsolute(int logical, int position);
  bool __Stop(int logical);
  void __CheckLimit(int logical);
  bool __CheckStatus(int logical);
  bool __InitCumulativeSteps(int logical);

  // The steps of SteppingAll, controller lock held.
  void __SnapshotMapping(mount_plan::AxisConfigs &configs, mount_plan::AxisPairs &pairs) const;
  // One channel's group: select, check the limits (a limit skips the group
  // and is no failure), move, wait until ready, read the counters.
  bool __StepGroup(const mount_plan::MoveGroup &group, const mount_plan::AxisConfigs &configs, int timeout,
                   Pending &pending);
  bool __StartMoves(const mount_plan::MoveGroup &group, const mount_plan::AxisConfigs &configs);
  // Polls the moving axes until all read ready; false after `timeout` ms
  // (negative: at the first poll that finds one moving) or when the port is gone.
  bool __WaitUntilReady(const mount_plan::MoveGroup &group, const mount_plan::AxisConfigs &configs,
                        int timeout);
  void __ReadCounters(const mount_plan::MoveGroup &group, const mount_plan::AxisConfigs &configs);

  std::atomic<bool> connected_{false};
  std::array<AxisRecord, mount_plan::kAxisCount> axes_;
  mount_plan::AxisPairs pairs_ = mount_plan::kInitialPairs;  // config lock
  MountSerial serial_;
  int current_channel_ = -1;  // controller lock
  std::mutex controller_lock_;
  mutable std::mutex config_lock_;
  std::atomic<int> command_interval_{50};
  QString port_name_;
  mutable std::mutex port_name_lock_;
  // Last: started when everything above exists, stopped first in the destructor.
  std::unique_ptr<MountIdleWatch> idle_watch_;
};

Q_DECLARE_METATYPE(AxisConfig)

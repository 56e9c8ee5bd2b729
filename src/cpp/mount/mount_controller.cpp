/*
 * Drives four logical axes over one serial link, translating each to a channel, a controller axis
 * and a direction sign. Public operations run through __Locked, which holds the controller lock
 * for the whole exchange and emits the collected signals after releasing it. Commands address the
 * channel selected last, so each axis operation selects its channel first, and current_channel_
 * saves repeated selections. The mapping has its own lock, so it can change while a move runs. A
 * lost port is noticed at the end of an operation or by the idle watch, and both end in
 * __NoteLoss.
 */
#include "mount_controller.h"

#include <QDebug>

#include "serial_port_list.h"

using namespace mount_plan;

namespace {
constexpr int kAxisCountInt = kAxisCount;
}

MountController::MountController(QObject *parent) : MountController(MountLinkTimings{}, parent) {}

MountController::MountController(MountLinkTimings timings, QObject *parent)
    : QObject(parent), serial_(timings), command_interval_(timings.command_interval_ms) {
  qDebug() << "MountController::MountController begin";
  // Created last, because its callback uses the lock, the link and the connection state, which
  // must exist by then.
  idle_watch_ = std::make_unique<MountIdleWatch>(timings.idle_check_ms, [this] { __CheckIdleHangUp(); });
  qDebug() << "MountController::MountController end";
}

MountController::~MountController() {
  idle_watch_.reset();  // no look at the link from its thread while the controller goes
  bool was_connected = false;
  {
    std::lock_guard<std::mutex> lock(controller_lock_);
    was_connected = connected_.load();
    if (was_connected) serial_.CloseLocked();
    connected_ = false;
    current_channel_ = -1;
    // The port name lock is taken inside the controller lock here and elsewhere; taking them in
    // the opposite order could deadlock.
    std::lock_guard<std::mutex> name_lock(port_name_lock_);
    port_name_.clear();
  }
  // Emitted after both locks are released, since a slot that reads the port name takes the name
  // lock again.
  emit portNameChanged();
  if (was_connected) emit connectedChanged();
}

QStringList MountController::GetAvailableComPortNames() {
  QStringList names;
  for (const std::string &n : SerialPortList::Available()) names << QString::fromStdString(n);
  return names;
}

QString MountController::GetPortName() const {
  std::lock_guard<std::mutex> lock(port_name_lock_);
  return port_name_;
}

// --- plumbing -------------------------------------------------------------

template <class Op>
bool MountController::__Locked(Op &&op) {
  // Operations queue their signals here instead of emitting them. The mutex is not recursive, so a
  // directly connected slot that calls back into the controller would deadlock if the lock were
  // still held.
  Pending pending;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(controller_lock_);
    ok = op(pending);
    // Runs after a failed operation too, so a port lost halfway is reported in the same call.
    __NoteLoss(pending);
  }
  __Emit(pending);
  return ok;
}

void MountController::__Emit(const Pending &pending) {
  // Signals go out in the order they were queued, on the thread that ran the operation.
  for (Signal s : pending) (this->*s)();
}

void MountController::__NoteLoss(Pending &pending) {
  // The caller holds the controller lock. TakeLost stands first in the test, so the note is
  // consumed even when no connection is recorded, and a loss during a failed Connect does not
  // count against the next one.
  if (!serial_.TakeLost() || !connected_) return;
  // Logged before the name is cleared below, because the message quotes it. GetPortName takes the
  // name lock, so that lock must not be held here.
  qCritical().noquote()
      << QStringLiteral(
             "MountController::Connection error: the serial port %1 is gone, the mount is disconnected")
             .arg(GetPortName());
  serial_.CloseLocked();
  connected_ = false;
  current_channel_ = -1;
  {
    std::lock_guard<std::mutex> lock(port_name_lock_);
    port_name_.clear();
  }
  pending.push_back(&MountController::portNameChanged);
  pending.push_back(&MountController::connectedChanged);
}

void MountController::__CheckIdleHangUp() {
  Pending pending;
  {
    // Trying instead of waiting lets the watch skip its turn during a long move rather than queue
    // up behind it.
    std::unique_lock<std::mutex> lock(controller_lock_, std::try_to_lock);
    // While an operation runs it notices a loss itself.
    if (!lock.owns_lock() || !connected_) return;
    serial_.CheckHangUp();
    __NoteLoss(pending);
  }
  __Emit(pending);
}

AxisConfig MountController::__ConfigOf(const AxisRecord &r) {
  // These are three separate atomic loads; the fields belong together only if the caller holds
  // config_lock_.
  return AxisConfig{r.channel.load(), r.axis.load(), r.sign.load()};
}

AxisConfig MountController::__Config(int logical) const {
  std::lock_guard<std::mutex> lock(config_lock_);
  return __ConfigOf(axes_[logical]);
}

MountController::Signal MountController::__CumulativeSignal(int logical) {
  // Indexed by logical axis, so the order must stay nx, ny, fx, fy.
  static const Signal kSignals[kAxisCount] = {
      &MountController::nxCumulativeStepsChanged, &MountController::nyCumulativeStepsChanged,
      &MountController::fxCumulativeStepsChanged, &MountController::fyCumulativeStepsChanged};
  return kSignals[logical];
}

void MountController::RebuildAxisPairs() {
  // Reads the whole mapping and writes pairs_, so the caller must hold config_lock_. The old pairs
  // are passed in because they are kept when no axis shares the channel of nx.
  AxisConfigs c;
  for (int i = 0; i < kAxisCountInt; ++i) c[i] = __ConfigOf(axes_[i]);
  pairs_ = mount_plan::RebuildAxisPairs(c, pairs_);
}

// --- connection -----------------------------------------------------------

bool MountController::Connect(std::string port_name) {
  qDebug().noquote() << "MountController::Connect called" << QString::fromStdString(port_name);
  return __Locked([&](Pending &pending) {
    // A second Connect leaves the open connection alone and emits nothing.
    if (connected_) return false;
    // The lower rate is tried only if the higher one fails.
    if (!serial_.Connect921600(port_name) && !serial_.Connect115200(port_name)) {
      {
        std::lock_guard<std::mutex> lock(port_name_lock_);
        port_name_.clear();
      }
      pending.push_back(&MountController::portNameChanged);
      return false;
    }
    serial_.SetCommandInterval(command_interval_);
    // Its result is not asked for, but a port that went away meanwhile is no
    // connection (the link has closed it and clears the loss note below).
    serial_.EnterRemoteMode();
    if (!serial_.IsOpen()) {
      {
        std::lock_guard<std::mutex> lock(port_name_lock_);
        port_name_.clear();
      }
      pending.push_back(&MountController::portNameChanged);
      return false;
    }
    connected_ = true;
    // -1 means that no selection is known, so the first operation sends a select command instead
    // of trusting a channel from an earlier connection.
    current_channel_ = -1;
    {
      std::lock_guard<std::mutex> lock(port_name_lock_);
      port_name_ = QString::fromStdString(port_name);
    }
    pending.push_back(&MountController::portNameChanged);
    pending.push_back(&MountController::connectedChanged);
    return true;
  });
}

void MountController::Disconnect() {
  __Locked([&](Pending &pending) {
    const bool was_connected = connected_.load();
    // Without a connection only the port name is cleared and announced; connectedChanged is left
    // out because that state did not change.
    if (was_connected) {
      serial_.CloseLocked();
      serial_.TakeLost();
      connected_ = false;
      current_channel_ = -1;
    }
    {
      std::lock_guard<std::mutex> lock(port_name_lock_);
      port_name_.clear();
    }
    pending.push_back(&MountController::portNameChanged);
    if (was_connected) pending.push_back(&MountController::connectedChanged);
    return true;
  });
}

// --- configuration --------------------------------------------------------

void MountController::SetConfig(AxisConfig nx_conf, AxisConfig ny_conf, AxisConfig fx_conf,
                                AxisConfig fy_conf) {
  {
    // All four axes and the pairs are replaced under one hold, so __SnapshotMapping cannot see a
    // mixture of old and new mapping. The signals below follow after release, whether or not a
    // value differs.
    std::lock_guard<std::mutex> lock(config_lock_);
    const AxisConfig confs[kAxisCount] = {nx_conf, ny_conf, fx_conf, fy_conf};
    for (int i = 0; i < kAxisCountInt; ++i) {
      axes_[i].channel = confs[i].channel;
      axes_[i].axis = confs[i].axis;
      axes_[i].sign = confs[i].sign;
    }
    RebuildAxisPairs();
  }
  emit nxChannelChanged();
  emit nyChannelChanged();
  emit fxChannelChanged();
  emit fyChannelChanged();
  emit nxAxisChanged();
  emit nyAxisChanged();
  emit fxAxisChanged();
  emit fyAxisChanged();
  emit nxSignChanged();
  emit nySignChanged();
  emit fxSignChanged();
  emit fySignChanged();
}

template <class Change>
void MountController::__SetMapping(int logical, Change &&change, Signal changed) {
  {
    // Read, change and store under one hold of the config lock, so a setter
    // of another field of the same axis on another thread is not undone.
    std::lock_guard<std::mutex> lock(config_lock_);
    AxisRecord &r = axes_[logical];
    AxisConfig c = __ConfigOf(r);
    change(c);
    // An unchanged value causes neither a rebuild nor a signal, so a binding that writes back what
    // it read ends here.
    if (r.channel == c.channel && r.axis == c.axis && r.sign == c.sign) return;
    r.channel = c.channel;
    r.axis = c.axis;
    r.sign = c.sign;
    // The pairs depend on the channels and must be renewed before the lock is released, otherwise
    // a step could be planned with new channels and old pairs.
    RebuildAxisPairs();
  }
  (this->*changed)();
}

// Makes the three mapping setters of one axis. Name is pasted into the method names and name into
// the signal names: Nx and nx give SetNxChannel and nxChannelChanged.
#define ORVANTA_MAPPING_SETTERS(Name, idx, name)                                             \
  void MountController::Set##Name##Channel(int v) {                                          \
    __SetMapping(                                                                            \
        idx, [v](AxisConfig &c) { c.channel = v; }, &MountController::name##ChannelChanged); \
  }                                                                                          \
  void MountController::Set##Name##Axis(int v) {                                             \
    __SetMapping(                                                                            \
        idx, [v](AxisConfig &c) { c.axis = v; }, &MountController::name##AxisChanged);       \
  }                                                                                          \
  void MountController::Set##Name##Sign(bool v) {                                            \
    __SetMapping(                                                                            \
        idx, [v](AxisConfig &c) { c.sign = v; }, &MountController::name##SignChanged);       \
  }
ORVANTA_MAPPING_SETTERS(Nx, kNx, nx)
ORVANTA_MAPPING_SETTERS(Ny, kNy, ny)
ORVANTA_MAPPING_SETTERS(Fx, kFx, fx)
ORVANTA_MAPPING_SETTERS(Fy, kFy, fy)
#undef ORVANTA_MAPPING_SETTERS

void MountController::SetCommandInterval(int ms) {
  // exchange stores the new value and returns the old one in a single step, so of two threads
  // setting the same value only one goes on.
  if (command_interval_.exchange(ms) == ms) return;
  // Handed over whether or not a connection is open (the link's interval is an
  // atomic of its own): a change racing with Connect is not lost.
  serial_.SetCommandInterval(ms);
  emit commandIntervalChanged();
}

// --- channel-bound steps (controller lock held) -----------------------------

bool MountController::SelectChannel(int channel) {
  // The cached channel avoids a command for each operation on the same channel.
  if (channel == current_channel_) return true;
  if (!serial_.SelectChannel(channel)) return false;
  // Stored only after success; after a failure the old value stays, so a new request for the
  // wanted channel sends the command again.
  current_channel_ = channel;
  return true;
}

int MountController::AxisStatusOf(int channel, int axis) {
  int status = AXISSTATUS_FAILED;
  // A failed selection gives the same result as a failed query, so callers that test for READY
  // refuse the move in both cases.
  if (!SelectChannel(channel) || !serial_.QueryStatus(axis, status)) return AXISSTATUS_FAILED;
  return status;
}

int MountController::UpdateLimits(Pending &pending) {
  bool axis1 = false, axis2 = false;
  // Returns -1 when the query failed, 1 when either axis of the channel is at a limit and 0
  // otherwise. On failure the stored limits stay as they were.
  if (!serial_.QueryLimits(axis1, axis2)) return -1;
  bool changed = false;
  for (int i = 0; i < kAxisCountInt; ++i) {
    AxisRecord &r = axes_[i];
    // The reply describes the selected channel only, so axes on other channels keep their last
    // known limit.
    if (r.channel != current_channel_) continue;
    if (r.axis != 1 && r.axis != 2) continue;
    const bool limit = r.axis == 1 ? axis1 : axis2;
    // Several logical axes may change here, yet at most one limitChanged is queued.
    if (r.limit.exchange(limit) != limit) changed = true;
  }
  if (changed) pending.push_back(&MountController::limitChanged);
  // The result covers both controller axes of the channel, even one that no logical axis is mapped
  // to.
  return (axis1 || axis2) ? 1 : 0;
}

int MountController::UpdateStatus(int axis, Pending &pending) {
  int status = AXISSTATUS_FAILED;
  // The stored status is left alone when the query fails; only the return value tells the caller.
  if (!serial_.QueryStatus(axis, status)) return AXISSTATUS_FAILED;
  bool changed = false;
  for (int i = 0; i < kAxisCountInt; ++i) {
    AxisRecord &r = axes_[i];
    // Each logical axis mapped to this channel and controller axis is updated, so two with the
    // same mapping stay in step.
    if (r.channel != current_channel_ || r.axis != axis) continue;
    if (r.status.exchange(status) != status) changed = true;
  }
  if (changed) pending.push_back(&MountController::statusChanged);
  return status;
}

// --- motion -----------------------------------------------------------------

bool MountController::__Jog(int logical, bool positive, JogSpeed speed) {
  const int s = static_cast<int>(speed);
  if (s < JOGSPEED_0 || s > JOGSPEED_666) return false;  // also refuses a negative speed
  return __Locked([&](Pending &) {
    for (const AxisRecord &r : axes_)
      if (r.jogging) return false;  // one jog at a time over all axes
    const AxisConfig c = __Config(logical);
    // This also selects the channel, which the Jog command below relies on.
    if (AxisStatusOf(c.channel, c.axis) != AXISSTATUS_READY) return false;
    if (!serial_.Jog(c.axis, positive, s)) return false;
    // Set only once the link has accepted the command. The stop methods clear it, and until then
    // any further jog is refused.
    axes_[logical].jogging = true;
    return true;
  });
}

bool MountController::__Step(int logical, bool positive, int steps) {
  if (steps < 0) return false;  // the direction is given by the call, not by the count
  return __Locked([&](Pending &) {
    const AxisConfig c = __Config(logical);
    // An axis that is still moving or does not answer is refused, so a new step does not cut into
    // a running one.
    if (AxisStatusOf(c.channel, c.axis) != AXISSTATUS_READY) return false;
    return serial_.MoveRelative(c.axis, positive, steps);
  });
}

bool MountController::__MoveAbsolute(int logical, int position) {
  return __Locked([&](Pending &) {
    const AxisConfig c = __Config(logical);
    // The check selects the channel as a side effect; the move must stay after it and under the
    // same lock.
    if (AxisStatusOf(c.channel, c.axis) != AXISSTATUS_READY) return false;
    return serial_.MoveAbsolute(c.axis, position);
  });
}

bool MountController::__Stop(int logical) {
  return __Locked([&](Pending &pending) {
    // The status is not checked here, since a stop has to work while the axis is moving.
    const AxisConfig c = __Config(logical);
    if (!SelectChannel(c.channel) || !serial_.StopAxis(c.axis)) return false;
    // The limits are refreshed because the motion may have ended at a switch. The result is
    // ignored: the stop itself has already succeeded.
    UpdateLimits(pending);
    axes_[logical].jogging = false;
    return true;
  });
}

bool MountController::StopCurrentChannel() {
  return __Locked([&](Pending &pending) {
    if (!serial_.StopAxis(1) || !serial_.StopAxis(2)) return false;
    UpdateLimits(pending);
    for (AxisRecord &r : axes_)
      if (r.channel == current_channel_) r.jogging = false;
    return true;
  });
}

bool MountController::StopAllAxes() {
  return __Locked([&](Pending &pending) {
    // One failure does not end the loop, so the other axes still get their stop, but the final
    // result is false.
    bool all = true;
    for (int logical = kNx; logical <= kFy; ++logical) {
      const AxisConfig c = __Config(logical);
      if (!SelectChannel(c.channel) || !serial_.StopAxis(c.axis)) {
        all = false;
        // With the port closed or the link silent the remaining stops could not succeed either, so
        // the loop ends early.
        if (!serial_.IsOpen() || serial_.IsSilent()) return false;
        continue;
      }
      UpdateLimits(pending);
      axes_[logical].jogging = false;
    }
    return all;
  });
}

void MountController::__CheckLimit(int logical) {
  __Locked([&](Pending &pending) {
    const AxisConfig c = __Config(logical);
    // Selection has to come first, because the limits query names no channel and is matched
    // against current_channel_.
    return SelectChannel(c.channel) && UpdateLimits(pending) >= 0;
  });
}

bool MountController::__CheckStatus(int logical) {
  return __Locked([&](Pending &pending) {
    const AxisConfig c = __Config(logical);
    // True means that the axis answered, not that it is ready; the status itself is left in the
    // axis record.
    return SelectChannel(c.channel) && UpdateStatus(c.axis, pending) != AXISSTATUS_FAILED;
  });
}

bool MountController::__InitCumulativeSteps(int logical) {
  // The counter reads 0 (and says so) before "ZP" is sent; the signal goes out
  // between two locked sections, and the second selects again in case another
  // caller changed the channel meanwhile.
  const bool selected = __Locked([&](Pending &pending) {
    const AxisConfig c = __Config(logical);
    if (!SelectChannel(c.channel)) return false;
    axes_[logical].cumulative_steps = 0;
    pending.push_back(__CumulativeSignal(logical));
    return true;
  });
  // Without the selection nothing was reset or announced, so the zero command is not sent.
  if (!selected) return false;
  return __Locked([&](Pending &) {
    const AxisConfig c = __Config(logical);
    return SelectChannel(c.channel) && serial_.ZeroPosition(c.axis);
  });
}

bool MountController::SetAmplitude(int amplitude) {
  if (amplitude < 0) return false;
  return __Locked([&](Pending &) {
    // Goes through channels 1 to 4 whatever the mapping says, so axes mapped later have the
    // amplitude too. Channel 4 stays selected afterwards.
    for (int channel = 1; channel <= 4; ++channel) {
      // Going on after a failed selection would set the amplitude on the wrong channel.
      if (!SelectChannel(channel)) return false;
      // Each result is ignored: a controller without a second axis on a
      // channel still takes the others.
      serial_.SetStepAmplitude(1, true, amplitude);
      // The amplitude is held per direction, so each axis needs two commands.
      serial_.SetStepAmplitude(1, false, amplitude);
      serial_.SetStepAmplitude(2, true, amplitude);
      serial_.SetStepAmplitude(2, false, amplitude);
    }
    return true;
  });
}

bool MountController::SteppingAll(int nx_steps, int ny_steps, int fx_steps, int fy_steps) {
  return SteppingAll(nx_steps, ny_steps, fx_steps, fy_steps, -1);
}

bool MountController::SteppingAll(int nx_steps, int ny_steps, int fx_steps, int fy_steps, int timeout) {
  // The lock is held for all groups including their waits, so no other operation can change the
  // channel in between.
  const bool ok = __Locked([&](Pending &pending) {
    const std::array<int, kAxisCount> counts{nx_steps, ny_steps, fx_steps, fy_steps};
    // Zero counts are stored as well, which overwrites what an earlier call left behind.
    for (int i = 0; i < kAxisCountInt; ++i) axes_[i].pending_steps = counts[i];
    AxisConfigs configs;
    AxisPairs pairs;
    // Planning and moving use this one copy, so a mapping change during the wait cannot redirect a
    // move already planned.
    __SnapshotMapping(configs, pairs);
    // Groups run one after another, and the first failure leaves the later ones unmoved.
    for (const MoveGroup &group : PlanMoveGroups(configs, pairs, counts))
      if (!__StepGroup(group, configs, timeout, pending)) return false;
    return true;
  });
  // Emitted after any outcome, since groups before a failure may already have updated their
  // counters.
  emit nxCumulativeStepsChanged();
  emit nyCumulativeStepsChanged();
  emit fxCumulativeStepsChanged();
  emit fyCumulativeStepsChanged();
  return ok;
}

void MountController::__SnapshotMapping(AxisConfigs &configs, AxisPairs &pairs) const {
  // Configurations and pairs are copied under one hold, so the pairs match the channels they were
  // built from.
  std::lock_guard<std::mutex> lock(config_lock_);
  for (int i = 0; i < kAxisCountInt; ++i) configs[i] = __ConfigOf(axes_[i]);
  pairs = pairs_;
}

bool MountController::__StepGroup(const MoveGroup &group, const AxisConfigs &configs, int timeout,
                                  Pending &pending) {
  // Everything below works on the selected channel: limits, moves, polling and counters, in that
  // order.
  if (!SelectChannel(group.channel)) return false;
  // A failed limits query is not "no limit": nothing moves.
  const int limits = UpdateLimits(pending);
  if (limits < 0) return false;
  if (limits > 0) return true;  // a limit on this channel: the group waits, the call goes on
  if (!__StartMoves(group, configs)) return false;
  if (!__WaitUntilReady(group, configs, timeout)) return false;
  __ReadCounters(group, configs);
  return true;
}

bool MountController::__StartMoves(const MoveGroup &group, const AxisConfigs &configs) {
  // Both axes of a group are started before anyone waits, so they move at the same time.
  for (int a : group.axes) {
    bool positive = true;
    int magnitude = 0;
    // A pending count of -35 with a false sign becomes a positive move of 35. A magnitude beyond
    // the int range ends the step before this axis is commanded.
    if (!ControllerMove(axes_[a].pending_steps, configs[a].sign, positive, magnitude)) return false;
    if (!serial_.MoveRelative(configs[a].axis, positive, magnitude)) return false;
  }
  return true;
}

bool MountController::__WaitUntilReady(const MoveGroup &group, const AxisConfigs &configs, int timeout) {
  // A failed poll counts as still moving; a port that is gone ends the wait
  // at once.
  std::array<int, kAxisCount> last{};
  const Clock &clock = RealClock();  // the link's replies run on real time
  const int64_t start_ns = clock.SteadyNs();
  for (;;) {
    // Each round asks every axis anew; the wait ends only when all of them are ready in the same
    // round.
    bool all_ready = true;
    for (int a : group.axes) {
      int status = AXISSTATUS_FAILED;
      if (serial_.QueryStatus(configs[a].axis, status)) {
        last[a] = status;
      } else {
        // Separates a lost port, which ends the wait, from a missed reply, which is tried again in
        // the next round.
        if (!serial_.IsOpen()) return false;
        last[a] = AXISSTATUS_STEPPING;
      }
      if (last[a] != AXISSTATUS_READY) all_ready = false;
    }
    if (all_ready) return true;
    // Whole milliseconds of steady time, so changes to the system clock have no effect. The check
    // follows a full round, so the axes are polled at least once.
    const int64_t elapsed_ms = (clock.SteadyNs() - start_ns) / 1000000;
    if (elapsed_ms >= timeout) return false;
  }
}

void MountController::__ReadCounters(const MoveGroup &group, const AxisConfigs &configs) {
  // Read once the moves are complete, so they hold the whole move and not
  // the part made before the first poll.
  for (int a : group.axes) {
    int steps = 0;
    // A failed query keeps the previous counter and does not fail the step, because the move
    // itself is complete.
    if (serial_.QuerySteps(configs[a].axis, steps)) axes_[a].cumulative_steps = steps;
  }
}

// --- the per-axis slots ---------------------------------------------------

bool MountController::JoggingNLeft(MountController::JogSpeed speed) {
  // Left is the negated sign and right the plain one: with sign true, right runs positive and left
  // negative; with sign false they swap. Up and down follow the same scheme, with up as the plain
  // one.
  return __Jog(kNx, !axes_[kNx].sign, speed);
}
bool MountController::JoggingNRight(MountController::JogSpeed speed) {
  return __Jog(kNx, axes_[kNx].sign, speed);
}
bool MountController::JoggingNUp(MountController::JogSpeed speed) {
  return __Jog(kNy, axes_[kNy].sign, speed);
}
bool MountController::JoggingNDown(MountController::JogSpeed speed) {
  return __Jog(kNy, !axes_[kNy].sign, speed);
}
bool MountController::JoggingFLeft(MountController::JogSpeed speed) {
  return __Jog(kFx, !axes_[kFx].sign, speed);
}
bool MountController::JoggingFRight(MountController::JogSpeed speed) {
  return __Jog(kFx, axes_[kFx].sign, speed);
}
bool MountController::JoggingFUp(MountController::JogSpeed speed) {
  return __Jog(kFy, axes_[kFy].sign, speed);
}
bool MountController::JoggingFDown(MountController::JogSpeed speed) {
  return __Jog(kFy, !axes_[kFy].sign, speed);
}

// The steps use the same direction scheme as the jogs, and the count must not be negative, as the
// method already gives the direction.
bool MountController::SteppingNLeft(int steps) { return __Step(kNx, !axes_[kNx].sign, steps); }
bool MountController::SteppingNRight(int steps) { return __Step(kNx, axes_[kNx].sign, steps); }
bool MountController::SteppingNUp(int steps) { return __Step(kNy, axes_[kNy].sign, steps); }
bool MountController::SteppingNDown(int steps) { return __Step(kNy, !axes_[kNy].sign, steps); }
bool MountController::SteppingFLeft(int steps) { return __Step(kFx, !axes_[kFx].sign, steps); }
bool MountController::SteppingFRight(int steps) { return __Step(kFx, axes_[kFx].sign, steps); }
bool MountController::SteppingFUp(int steps) { return __Step(kFy, axes_[kFy].sign, steps); }
bool MountController::SteppingFDown(int steps) { return __Step(kFy, !axes_[kFy].sign, steps); }

// The position is passed on as given; the axis sign plays no part in absolute moves.
bool MountController::AbsoluteMovingNx(int pos) { return __MoveAbsolute(kNx, pos); }
bool MountController::AbsoluteMovingNy(int pos) { return __MoveAbsolute(kNy, pos); }
bool MountController::AbsoluteMovingFx(int pos) { return __MoveAbsolute(kFx, pos); }
bool MountController::AbsoluteMovingFy(int pos) { return __MoveAbsolute(kFy, pos); }

bool MountController::StopNx() { return __Stop(kNx); }
bool MountController::StopNy() { return __Stop(kNy); }
bool MountController::StopFx() { return __Stop(kFx); }
bool MountController::StopFy() { return __Stop(kFy); }

// These return nothing; a result shows in the stored limits and, on a change, through
// limitChanged.
void MountController::CheckLimitNx() { __CheckLimit(kNx); }
void MountController::CheckLimitNy() { __CheckLimit(kNy); }
void MountController::CheckLimitFx() { __CheckLimit(kFx); }
void MountController::CheckLimitFy() { __CheckLimit(kFy); }

bool MountController::CheckStatusNx() { return __CheckStatus(kNx); }
bool MountController::CheckStatusNy() { return __CheckStatus(kNy); }
bool MountController::CheckStatusFx() { return __CheckStatus(kFx); }
bool MountController::CheckStatusFy() { return __CheckStatus(kFy); }

// True needs both the reset of the local counter and the accepted zero command. After false the
// local counter may already read 0.
bool MountController::InitCumulativeStepsNx() { return __InitCumulativeSteps(kNx); }
bool MountController::InitCumulativeStepsNy() { return __InitCumulativeSteps(kNy); }
bool MountController::InitCumulativeStepsFx() { return __InitCumulativeSteps(kFx); }
bool MountController::InitCumulativeStepsFy() { return __InitCumulativeSteps(kFy); }

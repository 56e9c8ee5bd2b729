/*
 * Runs a closed alignment loop in simulated time: steps given to the mount change the controller
 * positions, and later camera frames report the errors that follow from them. Time passes in
 * LoopWorld::Advance, which WaitUntil and SteppingAll call; it walks the clock from frame to
 * frame, computes the errors and hands them to both fields. A field averages them, publishes a
 * result with its flags and reports completed profiles to the recorder, which counts them by time
 * range. The parts share the world's recursive mutex, so they can call each other while it is
 * held.
 */
#include "loop_world.h"

#include <cmath>
#include <thread>

namespace control_test {

using Lock = std::lock_guard<std::recursive_mutex>;

// ---- SimField ----

bool SimField::IsCameraConnected() const {
  Lock l(world_.Mutex());
  return connected_;
}
bool SimField::IsCameraStreaming() const {
  Lock l(world_.Mutex());
  return streaming_;
}
void SimField::StartCameraStreaming() {
  Lock l(world_.Mutex());
  ++start_streaming_calls_;
  // On a disconnected camera the call is counted but changes nothing, and connecting later does
  // not start the stream.
  if (connected_) streaming_ = true;
}
zandel_sdk::MetaImagePtr SimField::NewestResult() const {
  Lock l(world_.Mutex());
  // Callers get their own MetaImage, and before the first frame a default one instead of null.
  return newest_ ? std::make_shared<zandel_sdk::MetaImage>(*newest_)
                 : std::make_shared<zandel_sdk::MetaImage>();
}
void SimField::RequestAveragingReset() {
  Lock l(world_.Mutex());
  ++reset_requests_;
  // A dropped request still counts in reset_requests_. An accepted one stays pending until the
  // next processed frame, so it remains pending while no frames flow.
  if (honours_reset_) reset_requested_ = true;
}
bool SimField::AveragingResetPending() const {
  Lock l(world_.Mutex());
  return reset_requested_;
}
int SimField::AverageCount() const {
  Lock l(world_.Mutex());
  return average_count_;
}
void SimField::ResetRealFps() {
  Lock l(world_.Mutex());
  ++reset_fps_calls_;
}
void SimField::SetBeamNotFoundHandler(std::function<void()> handler) {
  Lock l(world_.Mutex());
  beam_not_found_ = std::move(handler);
}
void SimField::SetConnected(bool v) {
  Lock l(world_.Mutex());
  connected_ = v;
  // Losing the connection also ends streaming; after a reconnect it stays off until
  // StartCameraStreaming or SetStreaming(true).
  if (!v) streaming_ = false;
}
void SimField::SetStreaming(bool v) {
  Lock l(world_.Mutex());
  streaming_ = v;
}
void SimField::SetFramesFlowing(bool v) {
  Lock l(world_.Mutex());
  frames_flowing_ = v;
}
void SimField::SetBeamPresent(bool v) {
  Lock l(world_.Mutex());
  beam_present_ = v;
}
void SimField::SetAverageCount(int n) {
  Lock l(world_.Mutex());
  average_count_ = n;
}
void SimField::SetHonoursReset(bool v) {
  Lock l(world_.Mutex());
  honours_reset_ = v;
}
int SimField::ResetRequests() const {
  Lock l(world_.Mutex());
  return reset_requests_;
}
int SimField::StartStreamingCalls() const {
  Lock l(world_.Mutex());
  return start_streaming_calls_;
}
int SimField::ResetRealFpsCalls() const {
  Lock l(world_.Mutex());
  return reset_fps_calls_;
}
bool SimField::HasBeamNotFoundHandler() const {
  Lock l(world_.Mutex());
  return static_cast<bool>(beam_not_found_);
}

// Takes no lock itself: Advance calls it with the world's mutex held. The beam-not-found handler
// therefore runs under that mutex, on the thread that lets time pass, and must not wait for
// another thread that needs it.
void SimField::ProcessFrame(int64_t wall_ms, double err_x, double err_y) {
  // The acquisition thread's order: take up a reset request, profile,
  // average, set the flags, publish the result.
  if (!connected_ || !streaming_ || !frames_flowing_) return;
  if (reset_requested_) {
    reset_requested_ = false;
    counter_ = 0;
    // Withdraws a profile completed before the reset, so that the loop cannot take it for one
    // measured afterwards.
    profile_ready_ = false;
  }
  auto result = std::make_shared<zandel_sdk::MetaImage>();
  result->time = wall_ms;
  result->beamFound = beam_present_;
  // A frame without a beam is still published, but leaves the counter and the sums alone, so an
  // average under way continues with the next good frame.
  if (!beam_present_) {
    if (beam_not_found_) beam_not_found_();
  } else {
    bool complete = false;
    if (average_count_ <= 1) {
      avg_x_ = err_x;
      avg_y_ = err_y;
      complete = true;
    } else {
      // The first frame overwrites the sums, which is why a reset only needs to zero counter_.
      if (counter_ == 0) {
        acc_x_ = err_x;
        acc_y_ = err_y;
      } else {
        acc_x_ += err_x;
        acc_y_ += err_y;
      }
      // With a count of 3 and x errors 1, 2 and 6, the first two frames show the previous average;
      // the third publishes 9 / 3 = 3 and starts over.
      if (++counter_ >= average_count_) {
        avg_x_ = acc_x_ / average_count_;
        avg_y_ = acc_y_ / average_count_;
        counter_ = 0;
        complete = true;
      }
    }
    // A partial average shows the last complete one.
    result->data[zandel_sdk::INDEX_ERROR_X] = avg_x_;
    result->data[zandel_sdk::INDEX_ERROR_Y] = avg_y_;
    if (complete) {
      profile_ready_ = true;
      world_.recorder.AddStoredProfile(index_, wall_ms);
    }
  }
  // TakeFrameProcessed reads this flag without the mutex. A thread that sees it before newest_ is
  // stored still blocks in NewestResult until Advance ends, and so gets this result or a later
  // one.
  frame_processed_ = true;
  newest_ = result;
}

// ---- SimMount ----

namespace {
const char *kAxisName[4] = {"Nx", "Ny", "Fx", "Fy"};
bool ValidMapping(const AxisConfig &m) {
  // Channels and axes count from 1, which is why the position arrays are sized 5 by 3. Check a
  // mapping here before using it as an index.
  return m.channel >= 1 && m.channel <= 4 && m.axis >= 1 && m.axis <= 2;
}
}  // namespace

bool SimMount::IsConnected() const {
  Lock l(world_.Mutex());
  return connected_;
}
bool SimMount::InitCumulativeSteps(MountAxis axis) {
  Lock l(world_.Mutex());
  call_log_.push_back(std::string("init ") + kAxisName[axis]);
  const AxisConfig &m = mapping_[axis];
  if (!connected_ || !ValidMapping(m)) return false;
  // Only the counter is zeroed; physical_ stays, so the beam does not jump.
  counter_[m.channel][m.axis] = 0;
  return true;
}
int SimMount::CumulativeSteps(MountAxis axis) const {
  Lock l(world_.Mutex());
  const AxisConfig &m = mapping_[axis];
  return ValidMapping(m) ? static_cast<int>(counter_[m.channel][m.axis]) : 0;
}
void SimMount::SetCumulativeSteps(MountAxis axis, int value) {
  Lock l(world_.Mutex());
  const AxisConfig &m = mapping_[axis];
  if (ValidMapping(m)) counter_[m.channel][m.axis] = value;
}
bool SimMount::Sign(MountAxis axis) const {
  Lock l(world_.Mutex());
  return mapping_[axis].sign;
}
bool SimMount::SteppingAll(const AxisSteps &steps, int /*timeout_ms*/) {
  std::function<void()> hook;
  {
    Lock l(world_.Mutex());
    // Copied under the lock and called without it, so the hook can wait for other threads.
    // Settings it changes already apply to this move.
    hook = before_stepping_;
  }
  if (hook) hook();
  Lock l(world_.Mutex());
  stepping_calls_.push_back(steps);
  call_log_.push_back("stepping");
  // Succeeds even when disconnected, and takes no simulated time.
  if (steps.IsZero()) return true;  // nothing to send
  if (!connected_) return false;    // the channel cannot be selected
  const int s[4] = {steps.nx, steps.ny, steps.fx, steps.fy};
  // Frames taken during the move still see the old position.
  world_.Advance(move_ms_);
  // A failed move has used up its time but changed neither position nor counter.
  if (stepping_fails_) return false;
  for (int a = 0; a < 4; ++a) {
    if (s[a] == 0) continue;
    const AxisConfig &m = mapping_[a];
    if (!ValidMapping(m)) return false;
    // With sign false, 5 logical steps become -5 on the controller axis. Widening first keeps the
    // negation from overflowing at the smallest int.
    const int64_t count = m.sign ? s[a] : -static_cast<int64_t>(s[a]);
    physical_[m.channel][m.axis] += count;
    counter_[m.channel][m.axis] += count;
  }
  return true;
}
bool SimMount::StopAllAxes() {
  Lock l(world_.Mutex());
  for (const char *name : kAxisName) call_log_.push_back(std::string("stop ") + name);
  return connected_;
}
void SimMount::SetAxisMapping(MountAxis axis, const AxisConfig &mapping) {
  Lock l(world_.Mutex());
  mapping_[axis] = mapping;
}
void SimMount::SetConnected(bool v) {
  Lock l(world_.Mutex());
  connected_ = v;
}
void SimMount::SetSteppingFails(bool v) {
  Lock l(world_.Mutex());
  stepping_fails_ = v;
}
void SimMount::SetMoveMs(double ms) {
  Lock l(world_.Mutex());
  move_ms_ = ms;
}
void SimMount::SetBeforeStepping(std::function<void()> hook) {
  Lock l(world_.Mutex());
  before_stepping_ = std::move(hook);
}
AxisConfig SimMount::Mapping(MountAxis axis) const {
  Lock l(world_.Mutex());
  return mapping_[axis];
}
std::vector<AxisSteps> SimMount::SteppingCalls() const {
  Lock l(world_.Mutex());
  return stepping_calls_;
}
std::vector<std::string> SimMount::CallLog() const {
  Lock l(world_.Mutex());
  return call_log_;
}
int64_t SimMount::Physical(int channel, int axis) const {
  Lock l(world_.Mutex());
  return physical_[channel][axis];
}

// ---- SimRecorder ----

std::optional<int64_t> SimRecorder::InsertRun(const AlignRunStartRow &row) {
  Lock l(world_.Mutex());
  if (insert_fails_) return std::nullopt;
  Row r;
  r.id = next_id_++;
  r.start_time = row.start_time_ms;
  // The end equals the start until CompleteRun sets it; updates tells how often that happened.
  r.end_time = row.start_time_ms;
  r.near_left_is_negative = row.near_left_is_negative;
  r.near_up_is_negative = row.near_up_is_negative;
  r.far_left_is_negative = row.far_left_is_negative;
  r.far_up_is_negative = row.far_up_is_negative;
  rows_[r.id] = r;
  return r.id;
}
AlignRunCounts SimRecorder::CountProfiles(int64_t from_ms, int64_t to_ms) {
  Lock l(world_.Mutex());
  AlignRunCounts c;
  if (count_fails_) return c;
  c.ok = true;
  // Both ends are inclusive: for 100 to 300, stored times 100, 200, 300 and 400 count as 3.
  for (int64_t t : stored_[0]) c.near_count += (t >= from_ms && t <= to_ms);
  for (int64_t t : stored_[1]) c.far_count += (t >= from_ms && t <= to_ms);
  return c;
}
bool SimRecorder::CompleteRun(int64_t run_id, int64_t end_ms, const AlignRunCounts &counts,
                              const AlignRunFinalSteps &steps) {
  Lock l(world_.Mutex());
  auto it = rows_.find(run_id);
  if (it == rows_.end()) return false;
  Row &r = it->second;
  r.end_time = end_ms;
  r.near_count = counts.near_count;
  r.far_count = counts.far_count;
  r.near_v = steps.near_v;
  r.near_h = steps.near_h;
  r.far_v = steps.far_v;
  r.far_h = steps.far_h;
  ++r.updates;
  return true;
}
bool SimRecorder::DeleteRun(int64_t run_id) {
  Lock l(world_.Mutex());
  return rows_.erase(run_id) == 1;
}
void SimRecorder::SetInsertFails(bool v) {
  Lock l(world_.Mutex());
  insert_fails_ = v;
}
void SimRecorder::SetCountFails(bool v) {
  Lock l(world_.Mutex());
  count_fails_ = v;
}
std::map<int64_t, SimRecorder::Row> SimRecorder::Rows() const {
  Lock l(world_.Mutex());
  return rows_;
}
void SimRecorder::AddStoredProfile(int field, int64_t wall_ms) {
  Lock l(world_.Mutex());
  stored_[field].push_back(wall_ms);
}

// ---- LoopWorld ----

LoopWorld::LoopWorld() : near_field(*this, 0), far_field(*this, 1), mount(*this), recorder(*this) {
  // The public parts are built before the mutex and clock, which are declared after them, so their
  // constructors may only keep the reference to the world.
  Optics o;
  for (int i = 0; i < 4; ++i) {
    o.k_bench[i][i] = 1.0;
    o.g[i][i] = 1.0;
  }
  o.wiring = {AxisConfig{1, 1, true}, AxisConfig{1, 2, true}, AxisConfig{2, 1, true}, AxisConfig{2, 2, true}};
  SetOptics(o);
  // Mount and optics start with the same wiring. A later SetOptics changes the bench side only, so
  // a test can make the two disagree.
  for (int a = 0; a < 4; ++a) mount.mapping_[a] = o.wiring[a];
}

bool LoopWorld::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &, int64_t deadline_ns,
                          const std::function<bool()> &wake) {
  std::function<void(double)> hook;
  {
    Lock l(mutex_);
    hook = before_wait_;
  }
  const double ms = static_cast<double>(deadline_ns - clock_.SteadyNs()) / 1e6;
  if (hook) {
    lock.unlock();
    hook(ms);
    lock.lock();
  }
  // Tested after the hook and under the caller's lock, so a hook can end the wait before any time
  // passes.
  if (wake()) return true;
  // Frames taken in Advance may call the beam-not-found handler, which must be able to take the
  // caller's lock.
  lock.unlock();
  Advance(ms);
  // Give the test thread a chance to act while the loop spins in simulated time.
  std::this_thread::yield();
  lock.lock();
  return wake();
}

void LoopWorld::SetBeforeWait(std::function<void(double ms)> hook) {
  Lock l(mutex_);
  before_wait_ = std::move(hook);
}

void LoopWorld::SetFrameHz(double hz) {
  Lock l(mutex_);
  frame_period_ms_ = 1000.0 / hz;
  // Restarts the frame rhythm: at 20 Hz the next frame comes 50 ms from now. The rate must be
  // above zero.
  next_frame_ms_ = Now() + frame_period_ms_;
}

void LoopWorld::SetOptics(const Optics &optics, uint32_t seed) {
  Lock l(mutex_);
  optics_ = optics;
  // Reseeding makes the noise sequence repeatable for a given seed.
  rng_.seed(seed);
  // Centroid displacement per logical step: errors move by -g K^-1 steps; the
  // error signs (x: target - centroid, y: centroid - target) turn that into
  // centroid motion, so a positive logical step moves the beam right or up.
  const Matrix4 gk = Multiply(optics.g, Inverse(optics.k_bench));
  // With identity matrices, one near x step moves the centroid by +1 and one near y step by -1.
  // Through the sign rule in __ErrorsAt both errors fall by 1.
  const double d[4] = {-1, 1, -1, 1};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_[r][c] = -d[r] * gk[r][c];
}

void LoopWorld::SetCounterSource(const bench::AxisCounterSource *source) {
  Lock l(mutex_);
  // Not owned: the source must stay alive until it is replaced, since every frame reads it.
  counter_source_ = source;
}

// Works from total positions, not increments, so the result depends only on positions, optics and
// time. The caller holds the mutex.
std::array<double, 4> LoopWorld::__ErrorsAt(double t_ms) const {
  double p[4];
  for (int a = 0; a < 4; ++a) {
    const AxisConfig &w = optics_.wiring[a];
    const bool ok = w.channel >= 1 && w.channel <= 4 && w.axis >= 1 && w.axis <= 2;
    double raw = 0.0;
    if (ok)
      raw = static_cast<double>(counter_source_ ? counter_source_->Counter(w.channel, w.axis)
                                                : mount.physical_[w.channel][w.axis]);
    // Undoes the mount's sign when both agree: 5 steps stored as -5 read as 5 again. If only the
    // mount's sign is false, the beam moves the opposite way.
    p[a] = w.sign ? raw : -raw;
  }
  // Centroids relative to targets at the origin; start errors give the start.
  const double c0[4] = {-optics_.start_errors[0], optics_.start_errors[1], -optics_.start_errors[2],
                        optics_.start_errors[3]};
  std::array<double, 4> e{};
  for (int r = 0; r < 4; ++r) {
    // Drift counts from the world's start, not from SetOptics: 2 px/s at 500 ms adds 1 px to the
    // centroid, which lowers an x error and raises a y error.
    double c = c0[r] + optics_.drift_px_per_s[r] * t_ms / 1000.0;
    for (int k = 0; k < 4; ++k) c += m_[r][k] * p[k];
    // x: target - centroid; y: centroid - target.
    e[r] = (r % 2 == 0) ? -c : c;
  }
  return e;
}

std::array<double, 4> LoopWorld::TrueErrors() const {
  Lock l(mutex_);
  return __ErrorsAt(Now());
}

void LoopWorld::Advance(double ms) {
  Lock l(mutex_);
  const int64_t end_ns = clock_.SteadyNs() + (ms > 0 ? std::llround(ms * 1e6) : 0);
  std::uniform_real_distribution<double> noise(-optics_.noise_px, optics_.noise_px);
  // From 0 with a 100 ms period, advancing 250 ms takes frames at 100 and 200 and ends at 250; a
  // frame due exactly at the end is included.
  while (std::llround(next_frame_ms_ * 1e6) <= end_ns) {
    // The clock must reach the frame's time first, because WallMs stamps the results and stored
    // profiles.
    clock_.Advance(std::llround(next_frame_ms_ * 1e6) - clock_.SteadyNs());
    const std::array<double, 4> e = __ErrorsAt(next_frame_ms_);
    double n[4] = {0, 0, 0, 0};
    if (optics_.noise_px > 0)
      for (double &v : n) v = noise(rng_);
    near_field.ProcessFrame(clock_.WallMs(), e[0] + n[0], e[1] + n[1]);
    far_field.ProcessFrame(clock_.WallMs(), e[2] + n[2], e[3] + n[3]);
    next_frame_ms_ += frame_period_ms_;
  }
  // Covers the rest of the span after the last frame.
  clock_.Advance(end_ns - clock_.SteadyNs());
}

}  // namespace control_test

#include "gui_task_runner.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>

#include "clock.h"

namespace remote {
namespace {

// How often a waiting worker looks at its client: a cancellation or a
// deadline is noticed within one slice. The server's stop wakes it at once.
constexpr std::chrono::milliseconds kSlice{5};
constexpr double kSliceNs = 5e6;

}  // namespace

GuiTaskRunner::GuiTaskRunner(QObject *gui_context) : gui_context_(gui_context) {}

grpc::Status GuiTaskRunner::__Stopping() {
  return grpc::Status(grpc::StatusCode::UNAVAILABLE, "server is stopping");
}

void GuiTaskRunner::__Execute(const std::shared_ptr<Task> &task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (task->state == TaskState::kAbandoned) return;
    task->state = TaskState::kRunning;
  }
  task->work();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task->state = TaskState::kDone;
  }
  cv_.notify_all();
}

grpc::Status GuiTaskRunner::Run(std::function<void()> task, const GiveUp &give_up) {
  if (QThread::currentThread() == gui_context_->thread()) {
    task();
    return grpc::Status::OK;
  }
  auto shared = std::make_shared<Task>();
  shared->work = std::move(task);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return __Stopping();
  }
  QMetaObject::invokeMethod(
      gui_context_, [this, shared] { __Execute(shared); }, Qt::QueuedConnection);

  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (shared->state == TaskState::kDone) return grpc::Status::OK;
    std::optional<grpc::Status> refusal;
    if (stopping_) {
      refusal = __Stopping();
    } else {
      lock.unlock();
      refusal = give_up ? give_up() : std::nullopt;
      lock.lock();
      if (shared->state == TaskState::kDone) return grpc::Status::OK;
    }
    if (refusal) {
      // A pending task is skipped; a running one finishes unobserved.
      if (shared->state == TaskState::kPending) shared->state = TaskState::kAbandoned;
      return *refusal;
    }
    cv_.wait_for(lock, kSlice, [&] { return stopping_ || shared->state == TaskState::kDone; });
  }
}

grpc::Status GuiTaskRunner::Wait(Clock &clock, double ms, const GiveUp &give_up) {
  const int64_t deadline = clock.SteadyNs() + static_cast<int64_t>(ms * 1e6);
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<grpc::Status> refusal;
  // The caller's give-up test is cheap and takes none of this class's locks,
  // so it is asked under the mutex, each time the clock looks at `wake`.
  const auto wake = [&] {
    if (stopping_) return true;
    if (give_up) refusal = give_up();
    return refusal.has_value();
  };
  while (true) {
    if (wake()) return refusal ? *refusal : __Stopping();
    const int64_t now = clock.SteadyNs();
    if (now >= deadline) return grpc::Status::OK;
    const int64_t slice_end = std::min(deadline, now + static_cast<int64_t>(kSliceNs));
    if (clock.WaitUntil(lock, cv_, slice_end, wake)) return refusal ? *refusal : __Stopping();
  }
}

void GuiTaskRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
}

void GuiTaskRunner::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

}  // namespace remote

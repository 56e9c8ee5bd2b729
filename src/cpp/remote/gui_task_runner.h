#pragma once
// Runs a remote request's work as one task on the GUI thread's event loop
// and lets the request's worker thread wait for it without ever holding up
// the GUI thread: the worker waits in short slices and gives up when the
// server stops, its client cancels or its deadline passes. A task given up
// before it ran is skipped when its turn comes; one already running
// finishes and its result is dropped.
//
// Threads: Run and Wait on gRPC worker threads; Stop and Resume on the GUI
// thread. One mutex guards the stopping flag and the state of every task;
// it is never held while a task runs.
#include <grpcpp/support/status.h>

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class Clock;

namespace remote {

// Whether the request's caller has given up: its refusal, or none.
using GiveUp = std::function<std::optional<grpc::Status>()>;

class GuiTaskRunner {
 public:
  // Tasks are posted to `gui_context`'s thread; they are dropped with it.
  explicit GuiTaskRunner(QObject *gui_context);

  // Posts `task` and waits until it has run: OK, or the reason it gave up
  // (UNAVAILABLE "server is stopping", or what `give_up` answers). On the
  // GUI thread itself the task runs at once. Worker thread.
  grpc::Status Run(std::function<void()> task, const GiveUp &give_up);

  // Waits `ms` on `clock`: OK when the time ran out, else the reason it was
  // cut short, as for Run (the clock's own waits see a stop at once and the
  // client's give-up within a slice of the clock's time). Worker thread.
  grpc::Status Wait(Clock &clock, double ms, const GiveUp &give_up);

  // Ends every wait at once and refuses every new one until Resume. GUI thread.
  void Stop();
  void Resume();

 private:
  enum class TaskState { kPending, kRunning, kDone, kAbandoned };
  struct Task {
    TaskState state = TaskState::kPending;
    std::function<void()> work;
  };

  static grpc::Status __Stopping();
  // GUI thread: runs a task unless it was given up.
  void __Execute(const std::shared_ptr<Task> &task);

  QObject *const gui_context_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

}  // namespace remote

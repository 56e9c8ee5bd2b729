#pragma once
// Ends the application as the main window's close does when the process is
// asked to stop (SIGTERM, SIGINT, SIGHUP on Linux: a log-out, a service
// manager, Ctrl+C): first the given stop sequence (alignment and streaming
// stop, so the streaming period ends at its last row with its counts), then
// the event loop ends normally and the application object's destructor stops
// the threads and releases the devices. The signal handler only writes one
// byte into a pipe; the GUI thread reads it through a socket notifier and runs
// the stop and the quit there. Nothing is installed on Windows.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; create on the GUI thread once the application
  // object exists. `stop` (may be empty) runs on the GUI thread once per
  // signal, before the quit. The previous handlers come back when this is
  // destroyed.
  explicit TerminationSignals(std::function<void()> stop = {}, QObject *parent = nullptr);
  ~TerminationSignals() override;

  bool IsInstalled() const { return installed_; }

 signals:
  // Emitted on the GUI thread after a termination signal arrived, after the
  // stop sequence and before the quit.
  void terminationRequested(int signal_number);

 private:
  void __OnReadable();

  std::function<void()> stop_;
  bool installed_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

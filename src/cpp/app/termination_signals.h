#pragma once
// Ends the event loop normally when the process is asked to stop (SIGTERM,
// SIGINT, SIGHUP on Linux: a log-out, a service manager, Ctrl+C), so the
// application object's destructor still stops the threads and releases the
// devices. The signal handler only writes one byte into a pipe; the GUI thread
// reads it through a socket notifier and quits the application there.
// Nothing is installed on Windows.
#include <QObject>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; create on the GUI thread once the application
  // object exists. The previous handlers come back when this is destroyed.
  explicit TerminationSignals(QObject *parent = nullptr);
  ~TerminationSignals() override;

  bool IsInstalled() const { return installed_; }

 signals:
  // Emitted on the GUI thread after a termination signal arrived.
  void terminationRequested(int signal_number);

 private:
  void __OnReadable();

  bool installed_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

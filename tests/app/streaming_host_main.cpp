// The application as the operator runs it, with one press of the stream
// button: the application's own Backend, environment (the simulated bench
// with the mount emulator), QML bundle and run, and once the start-up job has
// ended, StartCameraStreaming on the GUI thread as the main window's stream
// button calls it. The process tests end it with a termination signal.
#include <QObject>

#include "backend.h"

int main(int argc, char **argv) {
  Backend backend(argc, argv);
  bool started = false;
  QObject::connect(
      &backend, &Backend::endBusyWork, &backend,
      [&backend, &started](bool, QString) {
        if (started) return;
        started = true;
        backend.StartCameraStreaming();
      },
      Qt::QueuedConnection);
  return backend.Run();
}

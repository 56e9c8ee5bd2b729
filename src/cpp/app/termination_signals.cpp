#include "termination_signals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifndef _WIN32
namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];

extern "C" void OnTerminationSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // Async-signal-safe; a full pipe already holds a pending request.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace
#endif

TerminationSignals::TerminationSignals(std::function<void()> stop, QObject *parent)
    : QObject(parent), stop_(std::move(stop)) {
#ifndef _WIN32
  if (g_pipe[0] >= 0) return;  // one watcher per process
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qWarning() << "TerminationSignals::TerminationSignals error: cannot create the signal pipe";
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { __OnReadable(); });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  installed_ = true;
#endif
}

TerminationSignals::~TerminationSignals() {
#ifndef _WIN32
  if (!installed_) return;
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  notifier_.reset();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
#endif
}

void TerminationSignals::__OnReadable() {
#ifndef _WIN32
  unsigned char byte = 0;
  int last = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) last = byte;
  if (last == 0) return;
  qInfo() << "TerminationSignals: signal" << last << "received, quitting the application";
  if (stop_) stop_();
  emit terminationRequested(last);
  QCoreApplication::quit();
#endif
}

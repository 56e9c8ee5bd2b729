/*
 * Keeps a map of named stream pipes and lets callers on several threads open, close, configure and
 * feed them. Operations on one named pipe pass a lambda to a helper that finds the pipe and runs
 * the lambda under the mutex; the lambda copies its results into locals, from which the log lines
 * and signals are made afterwards. A name must first be registered through GetPipe, since nothing
 * else adds one. Settings belong before Start, because an open pipe does not take new ones.
 */
#include "external_stream_manager.h"

#include <QDebug>

namespace zandel_sdk {

ExternalStreamManager::ExternalStreamManager(const Clock &clock, QObject *parent)
    : QObject(parent), clock_(&clock) {}

ExternalStreamManager::~ExternalStreamManager() {
  // Waits for an operation still in progress on another thread. The map is destroyed after this
  // body, when the lock is gone, so other threads must have stopped calling by then.
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  for (auto &entry : pipes_) entry.second.Close();
}

void ExternalStreamManager::__LogUnknown(const QString &name) {
  qCritical().noquote() << QStringLiteral("Cannot find registered pipeline '%1'.").arg(name);
}

QString ExternalStreamManager::__Endpoint(const QString &name, const StreamPipe::Network &network) {
  return QStringLiteral("%1,%2:%3").arg(name, QString::fromStdString(network.ip)).arg(network.port);
}

bool ExternalStreamManager::__WithPipe(const QString &name, const std::function<void(StreamPipe &)> &work) {
  {
    // The inner block ends this lock before the message below is logged. std::mutex is not
    // recursive, so `work` must not call a manager method that locks.
    std::lock_guard<std::mutex> lock(pipes_mutex_);
    // find leaves the map alone for an unknown name, where operator[] would register a pipe.
    const auto it = pipes_.find(name);
    if (it != pipes_.end()) {
      work(it->second);
      return true;
    }
  }
  __LogUnknown(name);
  return false;
}

ExternalStreamManager::PipeSettings ExternalStreamManager::GetPipe(const QString &name) {
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  // try_emplace builds a pipe only when the name is missing; for a known name it yields the
  // existing entry, so repeated calls keep earlier settings.
  const StreamPipe &pipe = pipes_.try_emplace(name, *clock_).first->second;
  return PipeSettings{pipe.GetSource(), pipe.GetEncoder(), pipe.GetNetwork()};
}

bool ExternalStreamManager::Start(const QString &name) {
  bool opened = false;
  std::string error;
  StreamPipe::Network network;
  std::string sdp;
  std::string text;
  // Result, endpoint and SDP text are gathered in one locked step, so the lines logged later
  // describe the same moment.
  if (!__WithPipe(name, [&](StreamPipe &pipe) {
        opened = pipe.Open(&error, &text);
        network = pipe.GetNetwork();
        sdp = SdpText(pipe.GetSource(), network);
      })) {
    return false;
  }
  const QString endpoint = __Endpoint(name, network);
  // The text is filled once the settings pass their checks, even if GStreamer then rejects the
  // pipeline, so a failing pipeline is logged before its error. It stays empty when the pipe was
  // already open or refused.
  if (!text.empty()) qInfo().noquote() << "Pipeline:" << QString::fromStdString(text);
  if (!opened) {
    qCritical().noquote() << QStringLiteral("Failed to open stream pipeline: %1 (%2)")
                                 .arg(endpoint, QString::fromStdString(error));
    return false;
  }
  qInfo().noquote() << QStringLiteral("Stream pipeline opened: ") + endpoint;
  qDebug() << "SDP";
  qDebug().noquote() << QString::fromStdString(sdp);
  // With the lock released, a directly connected slot can call back into the manager without
  // deadlock.
  emit started(name);
  return true;
}

bool ExternalStreamManager::Start(const QString &name, const QString &ip_addr, int port) {
  // Address and port go first because opening writes them into the pipeline text. For an unknown
  // name each of the three calls logs its own message, and the last returns false.
  SetNetworkIpAddress(name, ip_addr);
  SetNetworkPort(name, port);
  return Start(name);
}

void ExternalStreamManager::Stop(const QString &name) {
  StreamPipe::Network network;
  if (!__WithPipe(name, [&](StreamPipe &pipe) {
        pipe.Close();
        network = pipe.GetNetwork();
      })) {
    return;
  }
  qInfo().noquote() << QStringLiteral("Stream pipeline closed: ") + __Endpoint(name, network);
  emit stopped(name);
}

void ExternalStreamManager::StopAll() {
  // The names are copied under the lock, which is released before Stop takes it again for each
  // one. Closed pipes are included, so they emit `stopped` too.
  for (const QString &name : GetRegisteredPipeNames()) Stop(name);
}

bool ExternalStreamManager::IsRunning(const QString &name) {
  // The start value is also the answer for an unknown name, because the lambda then does not run.
  // The getters below work the same way.
  bool running = false;
  __WithPipe(name, [&](StreamPipe &pipe) { running = pipe.IsOpened(); });
  return running;
}

QStringList ExternalStreamManager::GetRegisteredPipeNames() {
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  QStringList names;
  for (const auto &entry : pipes_) names << entry.first;
  return names;
}

void ExternalStreamManager::Push(const QString &name, cv::Mat image) {
  // The cv::Mat passed by value shares its pixels with the caller's, which must stay unchanged
  // until this returns. One mutex serves all pipes, so a slow write here delays calls for the
  // others.
  __WithPipe(name, [&](StreamPipe &pipe) { pipe.Push(image); });
}

QSize ExternalStreamManager::GetSourceSize(const QString &name) {
  // A default QSize is -1 x -1, so an unknown name can be told from a newly registered pipe, which
  // gives 0 x 0.
  QSize size;
  __WithPipe(name, [&](StreamPipe &pipe) { size = QSize(pipe.GetSource().width, pipe.GetSource().height); });
  return size;
}

int ExternalStreamManager::GetSourceDownscaleLevel(const QString &name) {
  int downscale = 1;
  __WithPipe(name, [&](StreamPipe &pipe) { downscale = pipe.GetSource().downscale; });
  return downscale;
}

int ExternalStreamManager::GetSourceFrameRate(const QString &name) {
  // Returned for an unknown name only; a newly registered pipe reports 0.
  int fps = 21;
  __WithPipe(name, [&](StreamPipe &pipe) { fps = pipe.GetSource().fps; });
  return fps;
}

QString ExternalStreamManager::GetNetworkIpAddress(const QString &name) {
  QString ip;
  __WithPipe(name, [&](StreamPipe &pipe) { ip = QString::fromStdString(pipe.GetNetwork().ip); });
  return ip;
}

int ExternalStreamManager::GetNetworkPort(const QString &name) {
  int port = 0;
  __WithPipe(name, [&](StreamPipe &pipe) { port = pipe.GetNetwork().port; });
  return port;
}

int ExternalStreamManager::GetNetworkMtu(const QString &name) {
  int mtu = 0;
  __WithPipe(name, [&](StreamPipe &pipe) { mtu = pipe.GetNetwork().mtu; });
  return mtu;
}

QString ExternalStreamManager::GetSdpString(const QString &name) {
  QString sdp;
  __WithPipe(name, [&](StreamPipe &pipe) {
    sdp = QString::fromStdString(SdpText(pipe.GetSource(), pipe.GetNetwork()));
  });
  return sdp;
}

// The setters hand the pipe a changed copy of its part (an open pipe keeps its
// own) and announce the new value whenever it differed.

void ExternalStreamManager::SetSourceSize(const QString &name, QSize size) {
  // Stays false for an unknown name, so nothing is announced. Setting the value already held is
  // silent too, which stops a two-way binding from echoing back and forth.
  bool changed = false;
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Source source = pipe.GetSource();
    changed = source.width != size.width() || source.height != size.height();
    source.width = size.width();
    source.height = size.height();
    if (changed) pipe.SetSource(source);
  });
  if (changed) emit sourceSizeChanged(name, size);
}

void ExternalStreamManager::SetSourceDownscaleLevel(const QString &name, int downscale) {
  bool changed = false;
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Source source = pipe.GetSource();
    // The level is not checked here: a closed pipe stores 7 as readily as 2, and the 0..4 range is
    // enforced when it is opened.
    changed = source.downscale != downscale;
    source.downscale = downscale;
    if (changed) pipe.SetSource(source);
  });
  if (changed) emit sourceDownscaleLevelChanged(name, downscale);
}

void ExternalStreamManager::SetSourceFrameRate(const QString &name, int fps) {
  bool changed = false;
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Source source = pipe.GetSource();
    changed = source.fps != fps;
    source.fps = fps;
    if (changed) pipe.SetSource(source);
  });
  if (changed) emit sourceFrameRateChanged(name, fps);
}

void ExternalStreamManager::SetNetworkIpAddress(const QString &name, const QString &ip) {
  bool changed = false;
  // The address is stored as given; a host name such as "localhost" is refused only on opening.
  const std::string text = ip.toUtf8().toStdString();
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Network network = pipe.GetNetwork();
    changed = network.ip != text;
    network.ip = text;
    if (changed) pipe.SetNetwork(network);
  });
  if (changed) emit ipChanged(name, ip);
}

void ExternalStreamManager::SetNetworkPort(const QString &name, int port) {
  bool changed = false;
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Network network = pipe.GetNetwork();
    changed = network.port != port;
    network.port = port;
    if (changed) pipe.SetNetwork(network);
  });
  if (changed) emit portChanged(name, port);
}

void ExternalStreamManager::SetNetworkMtu(const QString &name, int mtu) {
  bool changed = false;
  __WithPipe(name, [&](StreamPipe &pipe) {
    StreamPipe::Network network = pipe.GetNetwork();
    changed = network.mtu != mtu;
    network.mtu = mtu;
    if (changed) pipe.SetNetwork(network);
  });
  if (changed) emit mtuChanged(name, mtu);
}

void ExternalStreamManager::SetAllPipesFrameRate(int framerate) {
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  // Only pipes registered by now are reached; one added later starts with the default rate.
  for (auto &entry : pipes_) entry.second.SetFrameRate(framerate);
}

}  // namespace zandel_sdk

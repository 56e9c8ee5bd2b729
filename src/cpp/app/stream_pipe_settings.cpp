/*
 * Keeps the settings of named pipes in a map guarded by `pipes_mutex_`. Setters go through
 * __Change and getters through __Find, and both log a name that is not registered. Signals and log
 * lines go out after the mutex is released, so a slot may call back into this object without
 * deadlock.
 */
#include "stream_pipe_settings.h"

#include <QDebug>

StreamPipeSettings::StreamPipeSettings(QObject *parent) : QObject(parent) {}

void StreamPipeSettings::__LogUnknown(const QString &name) {
  qCritical().noquote() << QStringLiteral("Cannot find registered pipeline '%1'.").arg(name);
}

StreamPipeSettings::Pipe StreamPipeSettings::GetPipe(const QString &name) {
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  // The subscript registers an unknown name with default settings, after which the setters and
  // getters accept it; the caller receives a copy.
  return pipes_[name];
}

QStringList StreamPipeSettings::GetRegisteredPipeNames() const {
  std::lock_guard<std::mutex> lock(pipes_mutex_);
  QStringList names;
  for (const auto &entry : pipes_) names << entry.first;
  return names;
}

bool StreamPipeSettings::IsRunning(const QString &name) const {
  Pipe pipe;
  // Called for its log line on an unknown name; the result does not matter here.
  __Find(name, &pipe);
  return false;  // nothing is ever sent from here
}

void StreamPipeSettings::StopAll() {
  // Works on a copy of the names, since GetRegisteredPipeNames has released the mutex by the time
  // the signals are emitted.
  const QStringList names = GetRegisteredPipeNames();
  for (const QString &name : names) emit stopped(name);
}

// The member pointer selects the field, so one function serves all four setters. True means the
// stored value really changed, and the setters emit on that alone: setting port 5000 twice signals
// once.
template <typename Value>
bool StreamPipeSettings::__Change(const QString &name, Value Pipe::*field, const Value &value) {
  std::unique_lock<std::mutex> lock(pipes_mutex_);
  const auto it = pipes_.find(name);
  if (it == pipes_.end()) {
    // Released by hand because the lock would otherwise last until the return, and so through the
    // logging.
    lock.unlock();
    __LogUnknown(name);
    return false;
  }
  if (it->second.*field == value) return false;
  it->second.*field = value;
  return true;
}

void StreamPipeSettings::SetSourceDownscaleLevel(const QString &name, int downscale) {
  if (__Change(name, &Pipe::downscale, downscale)) emit sourceDownscaleLevelChanged(name, downscale);
}

void StreamPipeSettings::SetNetworkIpAddress(const QString &name, const QString &ip) {
  if (__Change(name, &Pipe::ip, ip)) emit ipChanged(name, ip);
}

void StreamPipeSettings::SetNetworkPort(const QString &name, int port) {
  if (__Change(name, &Pipe::port, port)) emit portChanged(name, port);
}

void StreamPipeSettings::SetNetworkMtu(const QString &name, int mtu) {
  if (__Change(name, &Pipe::mtu, mtu)) emit mtuChanged(name, mtu);
}

bool StreamPipeSettings::__Find(const QString &name, Pipe *pipe) const {
  {
    std::lock_guard<std::mutex> lock(pipes_mutex_);
    const auto it = pipes_.find(name);
    if (it != pipes_.end()) {
      *pipe = it->second;
      return true;
    }
  }
  __LogUnknown(name);  // outside the lock: logging may reach receivers
  return false;
}

int StreamPipeSettings::GetSourceDownscaleLevel(const QString &name) const {
  Pipe pipe;
  // An unknown name reads as level 1, while the getters below fall back to an empty address or 0.
  return __Find(name, &pipe) ? pipe.downscale : 1;
}

QString StreamPipeSettings::GetNetworkIpAddress(const QString &name) const {
  Pipe pipe;
  return __Find(name, &pipe) ? pipe.ip : QString();
}

int StreamPipeSettings::GetNetworkPort(const QString &name) const {
  Pipe pipe;
  return __Find(name, &pipe) ? pipe.port : 0;
}

int StreamPipeSettings::GetNetworkMtu(const QString &name) const {
  Pipe pipe;
  return __Find(name, &pipe) ? pipe.mtu : 0;
}

#pragma once
// ExternalStreamManager: the system's named outgoing image streams ("pipes"),
// QML context object "pipes". Each pipe sends the pictures pushed into it as
// H.264 in RTP over UDP and describes itself to receivers as SDP text.
//
// Threads: the GUI thread (QML, Backend), remote workers and the two camera
// acquisition threads (Push). `pipes_mutex_` guards the map and every pipe and
// is held for each operation's work on them, the frame write of Push
// included, so opening, closing, configuring and writing never overlap on one
// writer. No signal and no log line is emitted with it held.
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <opencv2/core.hpp>

#include "clock.h"
#include "stream_pipe.h"

namespace zandel_sdk {

class ExternalStreamManager : public QObject {
  Q_OBJECT

 public:
  // A pipe's settings as the manager holds them.
  struct PipeSettings {
    StreamPipe::Source source;
    int encoder = 0;
    StreamPipe::Network network;
  };

  // `clock` times the pipes' rate limits and outlives the manager.
  explicit ExternalStreamManager(const Clock &clock = RealClock(), QObject *parent = nullptr);
  // Releases every writer (no signals).
  ~ExternalStreamManager() override;

  // Registers `name` with the default settings when it is unknown; returns
  // its settings. Any thread.
  PipeSettings GetPipe(const QString &name);

  // Every method below takes the pipe lock; a method that takes a pipe name
  // and does not find it logs "Cannot find registered pipeline '<name>'." at
  // critical level and returns the stated default. Any thread.

  // Opens the pipe; logs the opening and the SDP text, emits `started`. On
  // failure (already open, refused settings, pipeline not accepted) logs
  // "Failed to open stream pipeline: <name>,<ip>:<port>" critically. Unknown: false.
  Q_INVOKABLE bool Start(const QString &name);
  // Sets the address and port (emitting their changes), then Start(name).
  Q_INVOKABLE bool Start(const QString &name, const QString &ip_addr, int port);
  // Closes the pipe (also a closed one), logs it and emits `stopped`.
  Q_INVOKABLE void Stop(const QString &name);
  Q_INVOKABLE void StopAll();
  Q_INVOKABLE bool IsRunning(const QString &name);
  Q_INVOKABLE QStringList GetRegisteredPipeNames();
  // Rate limit, resize and write (acquisition threads).
  Q_INVOKABLE void Push(const QString &name, cv::Mat image);
  Q_INVOKABLE QSize GetSourceSize(const QString &name);
  Q_INVOKABLE int GetSourceDownscaleLevel(const QString &name);
  Q_INVOKABLE void SetSourceSize(const QString &name, QSize size);
  Q_INVOKABLE void SetSourceDownscaleLevel(const QString &name, int downscale);
  Q_INVOKABLE int GetSourceFrameRate(const QString &name);
  Q_INVOKABLE void SetSourceFrameRate(const QString &name, int fps);
  Q_INVOKABLE void SetNetworkIpAddress(const QString &name, const QString &ip);
  Q_INVOKABLE void SetNetworkPort(const QString &name, int port);
  Q_INVOKABLE QString GetNetworkIpAddress(const QString &name);
  Q_INVOKABLE int GetNetworkPort(const QString &name);
  // The frame rate of every closed pipe; no signal.
  Q_INVOKABLE void SetAllPipesFrameRate(int framerate);
  Q_INVOKABLE void SetNetworkMtu(const QString &name, int mtu);
  Q_INVOKABLE int GetNetworkMtu(const QString &name);
  Q_INVOKABLE QString GetSdpString(const QString &name);

 signals:
  void started(QString name);
  void stopped(QString name);
  void ipChanged(QString name, QString ip);
  void portChanged(QString name, int port);
  void mtuChanged(QString name, int mtu);
  void sourceSizeChanged(QString name, QSize size);
  void sourceDownscaleLevelChanged(QString name, int downscale);
  void sourceFrameRateChanged(QString name, int fps);

 private:
  // Runs `work` on the named pipe under the lock; false (after the unknown
  // name's message, logged with the lock released) when there is none.
  bool __WithPipe(const QString &name, const std::function<void(StreamPipe &)> &work);
  static void __LogUnknown(const QString &name);
  static QString __Endpoint(const QString &name, const StreamPipe::Network &network);

  const Clock *clock_;
  std::mutex pipes_mutex_;
  // Ordered by QString comparison: "FarRes" before "NearRes".
  std::map<QString, StreamPipe> pipes_;
};

}  // namespace zandel_sdk

#pragma once
// Stands in for the external stream manager (ExternalStreamManager) until the
// image streams are built: the named pipes with their network and downscale
// settings and the manager's method names, so the system settings round trip
// through the same calls; it sends nothing. ExternalStreamManager replaces
// this class as the `pipes_` member of Backend.
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>

class StreamPipeSettings : public QObject {
  Q_OBJECT

 public:
  // Settings of one named pipe; an unknown name registered by GetPipe starts
  // with these values.
  struct Pipe {
    QString ip = QStringLiteral("0.0.0.0");
    int port = 5000;
    int mtu = 1316;
    int downscale = 0;
  };

  explicit StreamPipeSettings(QObject *parent = nullptr);

  // Registers `name` with the default values when it is unknown; returns a
  // copy of its settings. Called by the Backend constructor.
  Pipe GetPipe(const QString &name);

  // Every method below takes the pipe lock, emits after releasing it, and for
  // an unknown name logs "Cannot find registered pipeline '<name>'." and does
  // nothing (getters give 0, an empty text or downscale 1). Any thread.
  Q_INVOKABLE QStringList GetRegisteredPipeNames() const;
  Q_INVOKABLE bool IsRunning(const QString &name) const;
  Q_INVOKABLE void StopAll();
  Q_INVOKABLE int GetSourceDownscaleLevel(const QString &name) const;
  Q_INVOKABLE void SetSourceDownscaleLevel(const QString &name, int downscale);
  Q_INVOKABLE void SetNetworkIpAddress(const QString &name, const QString &ip);
  Q_INVOKABLE void SetNetworkPort(const QString &name, int port);
  Q_INVOKABLE QString GetNetworkIpAddress(const QString &name) const;
  Q_INVOKABLE int GetNetworkPort(const QString &name) const;
  Q_INVOKABLE void SetNetworkMtu(const QString &name, int mtu);
  Q_INVOKABLE int GetNetworkMtu(const QString &name) const;

 signals:
  void stopped(QString name);
  void ipChanged(QString name, QString ip);
  void portChanged(QString name, int port);
  void mtuChanged(QString name, int mtu);
  void sourceDownscaleLevelChanged(QString name, int downscale);

 private:
  template <typename Value>
  bool __Change(const QString &name, Value Pipe::*field, const Value &value);
  bool __Find(const QString &name, Pipe *pipe) const;
  static void __LogUnknown(const QString &name);

  mutable std::mutex pipes_mutex_;
  std::map<QString, Pipe> pipes_;
};

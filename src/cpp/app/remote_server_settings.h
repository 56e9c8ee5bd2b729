#pragma once
// Stands in for the remote server (GrpcServer) until the remote services are
// built: the same Qt interface (ip, port, running, Start, Stop), so the system
// settings and QML already use it; it opens no port. GrpcServer replaces this
// class as the `server_` member of Backend.
#include <QObject>
#include <QString>

class RemoteServerSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ip READ GetIp WRITE SetIp NOTIFY ipChanged)
  Q_PROPERTY(int port READ GetPort WRITE SetPort NOTIFY portChanged)
  Q_PROPERTY(bool running READ IsRunning NOTIFY runningChanged)

 public:
  explicit RemoteServerSettings(QObject *parent = nullptr);

  // GUI thread.
  QString GetIp() const;
  int GetPort() const;
  bool IsRunning() const;
  // Store and emit only when the value differs.
  void SetIp(const QString &ip);
  void SetPort(int port);

  // Ignored while running; otherwise sets ip and port, then Start().
  Q_INVOKABLE void Start(const QString &ip, int port);
  // Marks the server as running (the real server listens on ip:port).
  Q_INVOKABLE void Start();
  Q_INVOKABLE void Stop();

 signals:
  void ipChanged();
  void portChanged();
  void runningChanged();

 private:
  QString ip_;
  int port_ = 0;
  bool running_ = false;
};

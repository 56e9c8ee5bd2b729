#pragma once
// The remote-access server: one gRPC server on one address and port,
// plaintext and without authentication, offering zandel.v4.OrvantaSystem and
// zandel.v4.System. The two service objects live as long as this object and
// serve every server that Start builds. The thread only waits on the
// running server; the calls run on gRPC's own worker threads.
//
// Threads: construction, Init, Start, Stop and the properties on the GUI
// thread. The held server is written only there: Start stores it before
// starting the thread, Stop releases it after the thread has finished.
// runningChanged reaches the GUI thread queued, once when the thread starts
// and once when it finishes.
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

#include "orvanta_impl.h"
#include "system_impl.h"

namespace grpc {
class Server;
}
class MountController;
class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
class BeamImageProfiler;
class LogEmitter;
class ExternalStreamManager;
}  // namespace zandel_sdk

class GrpcServer : public QThread {
  Q_OBJECT
  Q_PROPERTY(QString ip READ GetIp WRITE SetIp NOTIFY ipChanged)
  Q_PROPERTY(int port READ GetPort WRITE SetPort NOTIFY portChanged)
  Q_PROPERTY(bool running READ IsRunning NOTIFY runningChanged)

 public:
  explicit GrpcServer(QObject *parent = nullptr);
  // Stops a server still running.
  ~GrpcServer() override;

  // Hands the services the application and the devices (index 0 near, 1
  // far), the log emitter and the stream manager. Once, before the first Start.
  void Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
            std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
            std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
            std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler,
            std::shared_ptr<MountController> mount, zandel_sdk::LogEmitter *log_emitter,
            zandel_sdk::ExternalStreamManager *pipes);

  QString GetIp() const { return ip_; }
  int GetPort() const { return port_; }
  bool IsRunning() const { return isRunning(); }
  // Store and emit only when the value differs.
  void SetIp(const QString &ip);
  void SetPort(int port);

  OrvantaImpl &GetOrvanta() { return orvanta_; }
  SystemImpl &GetSystem() { return system_; }

 signals:
  void ipChanged();
  void portChanged();
  void runningChanged();

 public:
  // Ignored while running; otherwise sets ip and port, then Start().
  Q_INVOKABLE void Start(const QString &ip, int port);
  // Builds and starts the server on ip:port. Refused, with the critical line
  // "Failed to start server." and running left false, for an ip that is not
  // a numeric IPv4 or IPv6 address, a port outside 1 to 65535, or an address
  // that cannot be bound (in use by any other socket included).
  Q_INVOKABLE void Start();
  // Shuts the server down: requests waiting for the GUI thread answer at
  // once, calls in flight get 50 ms, then the thread is waited for. Nothing
  // while stopped.
  Q_INVOKABLE void Stop();

 protected:
  void run() override;

 private:
  // "ip:port" ("[ip]:port" for IPv6); empty when the ip or port is unusable.
  std::string __ListeningAddress() const;

  OrvantaImpl orvanta_;
  SystemImpl system_;
  std::unique_ptr<grpc::Server> server_;
  std::atomic<bool> run_ended_{false};  // set by run() as it returns
  QString ip_;
  int port_ = 0;
};

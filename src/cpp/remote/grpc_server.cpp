#include "grpc_server.h"

#include <arpa/inet.h>
#include <grpcpp/grpcpp.h>

#include <QDebug>
#include <chrono>

#include "beam_image_profiler.h"
#include "log_emitter.h"
#include "lucid_camera.h"
#include "mount_controller.h"

namespace {

// Calls in flight get this long to finish once a stop begins.
constexpr std::chrono::milliseconds kShutdownGrace{50};

}  // namespace

GrpcServer::GrpcServer(QObject *parent) : QThread(parent) {
  // The thread's own signals come from the thread itself; queued to the GUI
  // thread that owns this object.
  connect(this, &QThread::started, this, [this] { emit runningChanged(); });
  connect(this, &QThread::finished, this, [this] { emit runningChanged(); });
}

GrpcServer::~GrpcServer() { Stop(); }

void GrpcServer::Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
                      std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
                      std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
                      std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler,
                      std::shared_ptr<MountController> mount, zandel_sdk::LogEmitter *log_emitter,
                      zandel_sdk::ExternalStreamManager *pipes) {
  orvanta_.Init(backend, near_camera, far_camera, std::move(near_profiler), std::move(far_profiler),
                std::move(mount));
  system_.Init(backend, std::move(near_camera), std::move(far_camera), log_emitter, pipes);
}

void GrpcServer::SetIp(const QString &ip) {
  if (ip_ == ip) return;
  ip_ = ip;
  emit ipChanged();
}

void GrpcServer::SetPort(int port) {
  if (port_ == port) return;
  port_ = port;
  emit portChanged();
}

void GrpcServer::Start(const QString &ip, int port) {
  if (isRunning()) return;
  SetIp(ip);
  SetPort(port);
  Start();
}

std::string GrpcServer::__ListeningAddress() const {
  // gRPC would bind port 0 to a random port and wrap larger numbers; a name
  // would be resolved on the GUI thread, which may block it. Only numeric
  // addresses and real port numbers are served.
  if (port_ < 1 || port_ > 65535) return {};
  const std::string ip = ip_.toStdString();
  unsigned char buffer[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, ip.c_str(), buffer) == 1) return ip + ":" + std::to_string(port_);
  if (inet_pton(AF_INET6, ip.c_str(), buffer) == 1) return "[" + ip + "]:" + std::to_string(port_);
  return {};
}

void GrpcServer::Start() {
  if (isRunning()) return;
  const std::string address = __ListeningAddress();
  std::unique_ptr<grpc::Server> server;
  if (!address.empty()) {
    orvanta_.ResumeWaits();
    system_.ResumeWaits();
    grpc::ServerBuilder builder;
    // Without this a second server on a port in use would start and share it.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort(address, grpc::InsecureServerCredentials());
    builder.RegisterService(&orvanta_);
    builder.RegisterService(&system_);
    server = builder.BuildAndStart();
  }
  server_ = std::move(server);
  if (!server_) {
    qCritical() << "Failed to start server.";
    return;
  }
  qInfo().noquote() << QStringLiteral("Server listening on ") + QString::fromStdString(address);
  start();
}

void GrpcServer::Stop() {
  if (!server_) return;
  // Requests waiting for the GUI thread answer now; shutdown then waits only
  // for calls that are not waiting on this thread.
  orvanta_.StopWaits();
  system_.StopWaits();
  server_->Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
  wait();
  // Pairs with the release at the end of run(): QThread::wait() returns
  // through a futex ThreadSanitizer cannot see.
  (void)run_ended_.load(std::memory_order_acquire);
  server_.reset();
}

void GrpcServer::run() {
  if (server_) server_->Wait();
  run_ended_.store(true, std::memory_order_release);
}

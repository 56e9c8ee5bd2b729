#pragma once
// The service zandel.v4.System. Its methods join with the remote services;
// until then every one of them answers UNIMPLEMENTED with an empty message,
// as GetAppInfo always does.
//
// Threads: Init on the GUI thread; the methods on gRPC worker threads.
#include <QObject>
#include <memory>

#include "orvanta_remote.grpc.pb.h"

class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
class LogEmitter;
}  // namespace zandel_sdk

class SystemImpl : public QObject, public zandel::v4::System::Service {
  Q_OBJECT

 public:
  SystemImpl();
  ~SystemImpl() override;

  // Stores the application, the two cameras (near, far) and the log emitter.
  // Once, before the server starts.
  void Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
            std::shared_ptr<zandel_sdk::LucidCamera> far_camera, zandel_sdk::LogEmitter *log_emitter);

 private:
  RemoteBackend *backend_ = nullptr;
  std::shared_ptr<zandel_sdk::LucidCamera> near_camera_;
  std::shared_ptr<zandel_sdk::LucidCamera> far_camera_;
  zandel_sdk::LogEmitter *log_emitter_ = nullptr;
};

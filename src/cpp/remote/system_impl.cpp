#include "system_impl.h"

#include "lucid_camera.h"

SystemImpl::SystemImpl() = default;

SystemImpl::~SystemImpl() = default;

void SystemImpl::Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
                      std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
                      zandel_sdk::LogEmitter *log_emitter) {
  backend_ = backend;
  near_camera_ = std::move(near_camera);
  far_camera_ = std::move(far_camera);
  log_emitter_ = log_emitter;
}

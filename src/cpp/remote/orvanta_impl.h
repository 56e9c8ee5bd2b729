#pragma once
// The service zandel.v4.OrvantaSystem: the dotted-key Get and Set (the
// beam-profile subscription joins with the remote services). Each request's
// checks and its reading or change run as one task on the GUI thread, so
// they see one state and never interleave with the operator's actions or
// another request; the request's gRPC worker thread waits for the task and
// fills the answer from what it returns.
//
// Threads: Init, Keys, SetClock, StopWaits and ResumeWaits on the GUI
// thread (the key table is read only by the GUI thread's tasks); Get and Set
// on gRPC worker threads.
#include <QObject>
#include <memory>

#include "device_remote_state.h"
#include "gui_task_runner.h"
#include "key_table.h"
#include "orvanta_remote.grpc.pb.h"

class Clock;
class MountController;
class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
class BeamImageProfiler;
}  // namespace zandel_sdk

class OrvantaImpl : public QObject, public zandel::v4::OrvantaSystem::Service {
  Q_OBJECT

 public:
  OrvantaImpl();
  ~OrvantaImpl() override;

  // Stores the application and the devices (index 0 near, 1 far). Once, before the server starts.
  void Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
            std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
            std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
            std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler,
            std::shared_ptr<MountController> mount);

  // The rows of the keys. Rows are added before the server starts.
  remote::KeyTable &Keys() { return keys_; }
  // The clock of the waits of handed-over actions (the real clock by default).
  void SetClock(Clock &clock) { clock_ = &clock; }

  // Ends every request's wait at once: the request answers UNAVAILABLE and
  // its pending task is skipped. Called before the server shuts down, so no
  // handler keeps the shutdown waiting for the GUI thread.
  void StopWaits() { runner_.Stop(); }
  void ResumeWaits() { runner_.Resume(); }

  grpc::Status Get(grpc::ServerContext *context, const zandel::v4::GetRequest *request,
                   zandel::v4::GetResponse *response) override;
  grpc::Status Set(grpc::ServerContext *context, const zandel::v4::SetRequest *request,
                   google::protobuf::Empty *reply) override;

 private:
  RemoteBackend *backend_ = nullptr;
  std::shared_ptr<zandel_sdk::LucidCamera> near_camera_;
  std::shared_ptr<zandel_sdk::LucidCamera> far_camera_;
  std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler_;
  std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler_;
  std::shared_ptr<MountController> mount_;

  remote::DeviceRemoteState state_;
  remote::KeyTable keys_;
  remote::GuiTaskRunner runner_;
  Clock *clock_;
};

#pragma once
// The service zandel.v4.OrvantaSystem: the dotted-key Get and Set, and the
// beam-profile subscription (one message per completed near-field profile,
// queued per subscriber, SubscriptionRegistry). Each request's
// checks and its reading or change run as one task on the GUI thread, so
// they see one state and never interleave with the operator's actions or
// another request; the request's gRPC worker thread waits for the task and
// fills the answer from what it returns.
//
// Threads: Init, Keys, SetClock, StopWaits, ResumeWaits, PublishBeamProfiles
// and CollectBeamProfiles on the GUI thread (the key table is read only by
// the GUI thread's tasks); Get, Set and MonitorBeamProfile on gRPC worker
// threads.
#include <QObject>
#include <memory>

#include "device_remote_state.h"
#include "gui_task_runner.h"
#include "key_table.h"
#include "orvanta_remote.grpc.pb.h"
#include "subscription_registry.h"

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
  void SetClock(Clock &clock) {
    clock_ = &clock;
    profile_subscribers_.SetClock(clock);
  }

  // Ends every request's wait at once: the request answers UNAVAILABLE and
  // its pending task is skipped; every subscription ends. Called before the
  // server shuts down, so no handler keeps the shutdown waiting.
  void StopWaits() {
    runner_.Stop();
    profile_subscribers_.Stop();
  }
  void ResumeWaits() {
    runner_.Resume();
    profile_subscribers_.Resume();
  }

  // The 34 records of the latest, mean and standard-deviation figures of
  // both fields (copies taken under each model's lock) and the time in ms of
  // the near model's latest profile (0 before one).
  void CollectBeamProfiles(int64_t *time_ms,
                           google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> *records);
  const remote::SubscriptionRegistry<zandel::v4::BeamProfileStream> &ProfileSubscribers() const {
    return profile_subscribers_;
  }

  grpc::Status Get(grpc::ServerContext *context, const zandel::v4::GetRequest *request,
                   zandel::v4::GetResponse *response) override;
  grpc::Status Set(grpc::ServerContext *context, const zandel::v4::SetRequest *request,
                   google::protobuf::Empty *reply) override;
  // Sends the figures as they are now (no timestamp), then one message per
  // completed near-field profile, until the client goes away.
  grpc::Status MonitorBeamProfile(grpc::ServerContext *context, const google::protobuf::Empty *request,
                                  grpc::ServerWriter<zandel::v4::BeamProfileStream> *writer) override;

 public slots:
  // Queues one message with the figures and their time for every
  // subscriber; builds nothing while there is none.
  void PublishBeamProfiles();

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
  remote::SubscriptionRegistry<zandel::v4::BeamProfileStream> profile_subscribers_;
};

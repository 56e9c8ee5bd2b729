#pragma once
// The service zandel.v4.System: the configuration presets, the control of
// the two outgoing image streams, the near field's pipe "NearRes" and the
// far field's "FarRes", and the log subscription (every log message, queued
// per subscriber, SubscriptionRegistry). GetAppInfo is not offered (UNIMPLEMENTED, empty
// message). Each method reads and calls the application and the stream
// manager directly; it holds no lock of its own (the presets and the stream
// manager take theirs), so a check and the action after it are not atomic
// with the GUI thread. Nothing here writes to the log.
//
// Threads: Init, StopWaits and ResumeWaits on the GUI thread; PublishSystemLog
// on the GUI thread, inside the log lock when the GUI thread logs (it only
// appends to the queues); the methods on gRPC worker threads.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

#include "orvanta_remote.grpc.pb.h"
#include "subscription_registry.h"

class RemoteBackend;
namespace zandel_sdk {
class LucidCamera;
class LogEmitter;
class ExternalStreamManager;
}  // namespace zandel_sdk

class SystemImpl : public QObject, public zandel::v4::System::Service {
  Q_OBJECT

 public:
  SystemImpl();
  ~SystemImpl() override;

  // Stores the application, the two cameras (near, far), the log emitter
  // and the stream manager. Once, before the server starts.
  void Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
            std::shared_ptr<zandel_sdk::LucidCamera> far_camera, zandel_sdk::LogEmitter *log_emitter,
            zandel_sdk::ExternalStreamManager *pipes);

  grpc::Status GetPresetList(grpc::ServerContext *context, const google::protobuf::Empty *request,
                             zandel::v4::PresetListResponse *response) override;
  grpc::Status GetCurrentPreset(grpc::ServerContext *context, const google::protobuf::Empty *request,
                                zandel::v4::PresetResponse *response) override;
  grpc::Status LoadPreset(grpc::ServerContext *context, const zandel::v4::PresetRequest *request,
                          google::protobuf::Empty *reply) override;
  grpc::Status SavePreset(grpc::ServerContext *context, const google::protobuf::Empty *request,
                          google::protobuf::Empty *reply) override;
  grpc::Status AddPreset(grpc::ServerContext *context, const zandel::v4::PresetRequest *request,
                         google::protobuf::Empty *reply) override;
  grpc::Status RemovePreset(grpc::ServerContext *context, const zandel::v4::PresetRequest *request,
                            google::protobuf::Empty *reply) override;
  grpc::Status GetNearFieldImageStreamServerInfo(grpc::ServerContext *context,
                                                 const google::protobuf::Empty *request,
                                                 zandel::v4::ImageStreamServerResponse *response) override;
  grpc::Status GetFarFieldImageStreamServerInfo(grpc::ServerContext *context,
                                                const google::protobuf::Empty *request,
                                                zandel::v4::ImageStreamServerResponse *response) override;
  grpc::Status SetNearFieldImageStreamServer(grpc::ServerContext *context,
                                             const zandel::v4::ImageStreamServerRequest *request,
                                             google::protobuf::Empty *reply) override;
  grpc::Status SetFarFieldImageStreamServer(grpc::ServerContext *context,
                                            const zandel::v4::ImageStreamServerRequest *request,
                                            google::protobuf::Empty *reply) override;

  // Sends the response headers at once, then every log message, until the
  // client goes away.
  grpc::Status MonitorSystemLog(grpc::ServerContext *context, const google::protobuf::Empty *request,
                                grpc::ServerWriter<zandel::v4::SystemLogStream> *writer) override;

  // Every subscription ends at once (the server is shutting down); Resume
  // before the next server starts.
  void StopWaits() { log_subscribers_.Stop(); }
  void ResumeWaits() { log_subscribers_.Resume(); }
  void SetClock(Clock &clock) { log_subscribers_.SetClock(clock); }
  const remote::SubscriptionRegistry<zandel::v4::SystemLogStream> &LogSubscribers() const {
    return log_subscribers_;
  }

  static constexpr char kNearPipe[] = "NearRes";
  static constexpr char kFarPipe[] = "FarRes";

 public slots:
  // Queues one message for every subscriber: the time, INFO for the level
  // texts "INFO", "DEBUG" and "WARNING", otherwise ERROR, and the text.
  // Builds nothing while there is no subscriber.
  void PublishSystemLog(const QDateTime &time, const QString &type, const QString &message);

 private:
  // Field 0 is the near one, 1 the far one.
  grpc::Status __StreamInfo(int field, zandel::v4::ImageStreamServerResponse *response);
  grpc::Status __SetStream(int field, const zandel::v4::ImageStreamServerRequest &request);
  static QString __Pipe(int field);
  bool __CameraStreaming(int field) const;

  RemoteBackend *backend_ = nullptr;
  std::shared_ptr<zandel_sdk::LucidCamera> near_camera_;
  std::shared_ptr<zandel_sdk::LucidCamera> far_camera_;
  zandel_sdk::LogEmitter *log_emitter_ = nullptr;
  zandel_sdk::ExternalStreamManager *pipes_ = nullptr;
  remote::SubscriptionRegistry<zandel::v4::SystemLogStream> log_subscribers_;
};

/*
 * Serves presets, image stream control and log subscriptions by handing each call to the backend,
 * the pipe manager or the subscription registry. Where a preset method has conditions, it tests
 * them before acting, while the near and far stream methods share one implementation chosen by a
 * field number. Log messages arrive through the signal connected in Init, are turned into one
 * protobuf message and queued for the threads waiting in MonitorSystemLog. Init must come before
 * any call, since the methods use backend_ and pipes_ without testing for null.
 */
#include "system_impl.h"

#include "external_stream_manager.h"
#include "log_emitter.h"
#include "lucid_camera.h"
#include "remote_backend.h"

namespace {

grpc::Status Refuse(grpc::StatusCode code, const char *text) { return grpc::Status(code, text); }

// The length is passed explicitly, so a zero byte inside the text does not cut it short.
QString FromUtf8(const std::string &text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

SystemImpl::SystemImpl() = default;

SystemImpl::~SystemImpl() = default;

void SystemImpl::Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
                      std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
                      zandel_sdk::LogEmitter *log_emitter, zandel_sdk::ExternalStreamManager *pipes) {
  backend_ = backend;
  near_camera_ = std::move(near_camera);
  far_camera_ = std::move(far_camera);
  log_emitter_ = log_emitter;
  pipes_ = pipes;
  // Without an emitter there is no connection, and subscribers simply receive nothing from it. A
  // second Init with the same emitter would connect again and publish each message twice.
  if (log_emitter_)
    connect(log_emitter_, &zandel_sdk::LogEmitter::changed, this, &SystemImpl::PublishSystemLog);
}

grpc::Status SystemImpl::MonitorSystemLog(grpc::ServerContext *context, const google::protobuf::Empty *,
                                          grpc::ServerWriter<zandel::v4::SystemLogStream> *writer) {
  // gRPC otherwise sends the headers with the first write, so on a quiet log the client could not
  // tell that its subscription had been accepted.
  writer->SendInitialMetadata();
  // Blocks this worker thread until the call is cancelled or StopWaits runs; both end with OK. No
  // first message is given, so a subscriber gets only what is logged after it registers.
  log_subscribers_.Serve(context, writer);
  return grpc::Status::OK;
}

void SystemImpl::PublishSystemLog(const QDateTime &time, const QString &type, const QString &message) {
  // A subscriber that registers just after this test misses this one message.
  if (!log_subscribers_.HasSubscribers()) return;
  auto item = std::make_shared<zandel::v4::SystemLogStream>();
  const qint64 ms = time.toMSecsSinceEpoch();
  // Splits the milliseconds into whole seconds and a rest in nanoseconds: 1700000000123 gives
  // 1700000000 s and 123000000 ns. The largest rest, 999000000, still fits an int32_t.
  item->mutable_timestamp()->set_seconds(ms / 1000);
  item->mutable_timestamp()->set_nanos(static_cast<int32_t>((ms % 1000) * 1000000));
  // The match is exact and case-sensitive, so "info" or an empty type is reported as ERROR.
  const bool info =
      type == QLatin1String("INFO") || type == QLatin1String("DEBUG") || type == QLatin1String("WARNING");
  item->set_type(info ? zandel::v4::SYSTEMLOGTYPE_INFO : zandel::v4::SYSTEMLOGTYPE_ERROR);
  item->set_message(message.toStdString());
  // From here the item is shared by all the queues and read by other threads, so it must not be
  // changed any more.
  log_subscribers_.Broadcast(std::move(item));
}

grpc::Status SystemImpl::GetPresetList(grpc::ServerContext *, const google::protobuf::Empty *,
                                       zandel::v4::PresetListResponse *response) {
  for (const QString &name : backend_->AvailableSettingsNames()) response->add_name_list(name.toStdString());
  return grpc::Status::OK;
}

grpc::Status SystemImpl::GetCurrentPreset(grpc::ServerContext *, const google::protobuf::Empty *,
                                          zandel::v4::PresetResponse *response) {
  response->set_name(backend_->LoadedSettingsName().toStdString());
  return grpc::Status::OK;
}

grpc::Status SystemImpl::LoadPreset(grpc::ServerContext *, const zandel::v4::PresetRequest *request,
                                    google::protobuf::Empty *) {
  // The state tests come before the name test, so an unknown name sent during auto-align is
  // answered with the auto-align refusal.
  if (backend_->IsAutoAligning()) {
    return Refuse(grpc::StatusCode::FAILED_PRECONDITION, "cannot load preset during auto-align");
  }
  if (backend_->IsOptimizingCameraBrightness()) {
    return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                  "cannot load preset during optimizing the brightness of the camera");
  }
  if (backend_->IsBusyWorkRunning()) return Refuse(grpc::StatusCode::FAILED_PRECONDITION, "app is busy");
  const QString name = FromUtf8(request->name());
  if (!backend_->AvailableSettingsNames().contains(name)) {
    return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                  "the settings name is not exist in registered settings list");
  }
  backend_->LoadConfigSettings(name);
  return grpc::Status::OK;
}

grpc::Status SystemImpl::SavePreset(grpc::ServerContext *, const google::protobuf::Empty *,
                                    google::protobuf::Empty *) {
  // Runs none of LoadPreset's state tests, so a save is passed on during auto-align or busy work
  // too.
  backend_->SaveConfigSettings();
  return grpc::Status::OK;
}

grpc::Status SystemImpl::AddPreset(grpc::ServerContext *, const zandel::v4::PresetRequest *request,
                                   google::protobuf::Empty *) {
  // The name becomes one level of a settings path: a name that would nest a
  // group or reach into another is refused before anything is written.
  const QString name = FromUtf8(request->name());
  if (!backend_->IsValidPresetName(name)) {
    return Refuse(grpc::StatusCode::INVALID_ARGUMENT,
                  "preset name must not be empty or contain a slash or a backslash");
  }
  // Only the form of the name is tested here; a name already in the list is passed on as well.
  backend_->SaveConfigSettingsAs(name);
  return grpc::Status::OK;
}

grpc::Status SystemImpl::RemovePreset(grpc::ServerContext *, const zandel::v4::PresetRequest *request,
                                      google::protobuf::Empty *) {
  const QString name = FromUtf8(request->name());
  // The loaded preset is tested first, so it is refused with this reason whether or not the list
  // contains it.
  if (name == backend_->LoadedSettingsName()) {
    return Refuse(grpc::StatusCode::FAILED_PRECONDITION, "target setting is loaded");
  }
  if (!backend_->AvailableSettingsNames().contains(name)) {
    return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                  "the settings name is not exist in registered settings list");
  }
  backend_->RemoveConfigSetting(name);
  return grpc::Status::OK;
}

grpc::Status SystemImpl::GetNearFieldImageStreamServerInfo(grpc::ServerContext *,
                                                           const google::protobuf::Empty *,
                                                           zandel::v4::ImageStreamServerResponse *response) {
  return __StreamInfo(0, response);
}

grpc::Status SystemImpl::GetFarFieldImageStreamServerInfo(grpc::ServerContext *,
                                                          const google::protobuf::Empty *,
                                                          zandel::v4::ImageStreamServerResponse *response) {
  return __StreamInfo(1, response);
}

grpc::Status SystemImpl::SetNearFieldImageStreamServer(grpc::ServerContext *,
                                                       const zandel::v4::ImageStreamServerRequest *request,
                                                       google::protobuf::Empty *) {
  return __SetStream(0, *request);
}

grpc::Status SystemImpl::SetFarFieldImageStreamServer(grpc::ServerContext *,
                                                      const zandel::v4::ImageStreamServerRequest *request,
                                                      google::protobuf::Empty *) {
  return __SetStream(1, *request);
}

QString SystemImpl::__Pipe(int field) { return QString::fromUtf8(field == 0 ? kNearPipe : kFarPipe); }

bool SystemImpl::__CameraStreaming(int field) const {
  // A missing camera counts as not streaming, and the null test must stay ahead of the two calls
  // on the pointer.
  const auto &camera = field == 0 ? near_camera_ : far_camera_;
  return camera && camera->connected() && camera->isStreaming();
}

grpc::Status SystemImpl::__StreamInfo(int field, zandel::v4::ImageStreamServerResponse *response) {
  const QString pipe = __Pipe(field);
  // Each value comes from its own call, so a response can mix settings from before and after a
  // change made meanwhile. auto_run is the one value kept by the backend, not the stream manager.
  const auto settings = pipes_->GetPipe(pipe);
  response->set_ip(settings.network.ip);
  response->set_port(settings.network.port);
  response->set_mtu(settings.network.mtu);
  response->set_downscale(pipes_->GetSourceDownscaleLevel(pipe));
  response->set_running(pipes_->IsRunning(pipe));
  response->set_auto_run(backend_->ExternalStreamAutoRun(field));
  response->set_sdp(pipes_->GetSdpString(pipe).toStdString());
  return grpc::Status::OK;
}

grpc::Status SystemImpl::__SetStream(int field, const zandel::v4::ImageStreamServerRequest &request) {
  // Each step acts as it passes; a refusal keeps what the earlier steps did.
  // The address and port are never changed here: they belong to the
  // operator's settings.
  const QString pipe = __Pipe(field);
  bool stopped = false;
  // Stopping comes first so that one request can stop the stream and change its settings, which
  // are refused while it runs. With run=false and mtu=9000 on a running pipe, the stream stops,
  // the mtu is refused, and the stream stays stopped.
  if (request.has_run() && !request.run() && pipes_->IsRunning(pipe)) {
    pipes_->Stop(pipe);
    stopped = true;
  }
  // An absent field leaves its setting alone. A field sent as 0 is present: 0 is refused as an mtu
  // but valid as a downscale.
  if (request.has_mtu()) {
    const int mtu = request.mtu();
    if (mtu < 512 || mtu > 1500) {
      return Refuse(grpc::StatusCode::INVALID_ARGUMENT, "mtu should be in range of 512 and 1500");
    }
    // Only a real change is refused on a running pipe, so a client may send its full settings
    // again: 1500 over 1500 passes.
    if (pipes_->IsRunning(pipe) && mtu != pipes_->GetNetworkMtu(pipe)) {
      return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                    "unable to change mtu while the stream server is running");
    }
    pipes_->SetNetworkMtu(pipe, mtu);
  }
  if (request.has_downscale()) {
    const int downscale = request.downscale();
    if (downscale < 0 || downscale > 4) {
      return Refuse(grpc::StatusCode::INVALID_ARGUMENT, "downscale should be in range of 0 and 4");
    }
    if (pipes_->IsRunning(pipe) && downscale != pipes_->GetSourceDownscaleLevel(pipe)) {
      return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                    "unable to change downscale while the stream server is running");
    }
    pipes_->SetSourceDownscaleLevel(pipe, downscale);
  }
  // Stored before the start is tried, so the new auto_run stays even if starting is refused below.
  if (request.has_auto_run()) backend_->SetExternalStreamAutoRun(field, request.auto_run());
  // Reached with run=false only if the pipe was not running at the first test; `stopped` prevents
  // a second Stop.
  if (request.has_run() && !stopped) {
    if (request.run()) {
      // The camera is tested even when the pipe already runs, so run=true without a streaming
      // camera is refused in either case.
      if (!__CameraStreaming(field)) {
        return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                      "failed to start stream since the camera is not streaming");
      }
      // A pipe that is already running counts as success and is not started again.
      if (!pipes_->IsRunning(pipe) && !pipes_->Start(pipe)) {
        return Refuse(grpc::StatusCode::FAILED_PRECONDITION,
                      "failed to start stream for unknown reasons (probably address issue)");
      }
    } else {
      pipes_->Stop(pipe);
    }
  }
  return grpc::Status::OK;
}

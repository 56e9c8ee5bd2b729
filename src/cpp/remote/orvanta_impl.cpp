#include "orvanta_impl.h"

#include <QDebug>
#include <chrono>

#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "beam_profile_records.h"
#include "camera_keys.h"
#include "clock.h"
#include "control_keys.h"
#include "image_keys.h"
#include "lucid_camera.h"
#include "make_value.h"
#include "mount_controller.h"
#include "mount_keys.h"
#include "noise_keys.h"
#include "remote_backend.h"

namespace {

// A key is logged with at most this many characters, so a huge key cannot
// flood the log; real keys are a few dozen characters.
constexpr int kLoggedKeyLength = 256;
// A longer key matches no row. It is refused as malformed: echoed in a
// "key ... is not valid" message it would overflow the status metadata and
// reach the client as RESOURCE_EXHAUSTED instead of NOT_FOUND.
constexpr size_t kMaxKeyLength = 256;

QString LoggedKey(const std::string &key) {
  QString text = QString::fromStdString(key);
  if (text.size() > kLoggedKeyLength) text = text.left(kLoggedKeyLength) + QStringLiteral("...");
  return text;
}

// Whether the client has cancelled the call or its deadline has passed.
remote::GiveUp CallerGivesUp(grpc::ServerContext *context) {
  return [context]() -> std::optional<grpc::Status> {
    if (context->IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "request cancelled");
    if (context->deadline() < std::chrono::system_clock::now()) {
      return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "deadline exceeded");
    }
    return std::nullopt;
  };
}

void LogMissingView(const char *method, const std::string &key, const std::string &view) {
  const std::string message = "error: unable to find '" + view + "' in QML";
  qCritical() << method << LoggedKey(key) << message.c_str();
}

// A request that ended without its answer says why, once.
grpc::Status GaveUp(const char *method, const std::string &key, const grpc::Status &status) {
  qDebug() << method << LoggedKey(key) << ") given up:" << status.error_message().c_str();
  return status;
}

grpc::Status InvalidKey() { return grpc::Status(grpc::StatusCode::NOT_FOUND, "invalid key"); }

}  // namespace

OrvantaImpl::OrvantaImpl() : runner_(this), clock_(&RealClock()) {}

OrvantaImpl::~OrvantaImpl() = default;

void OrvantaImpl::Init(RemoteBackend *backend, std::shared_ptr<zandel_sdk::LucidCamera> near_camera,
                       std::shared_ptr<zandel_sdk::LucidCamera> far_camera,
                       std::shared_ptr<zandel_sdk::BeamImageProfiler> near_profiler,
                       std::shared_ptr<zandel_sdk::BeamImageProfiler> far_profiler,
                       std::shared_ptr<MountController> mount) {
  backend_ = backend;
  near_camera_ = std::move(near_camera);
  far_camera_ = std::move(far_camera);
  near_profiler_ = std::move(near_profiler);
  far_profiler_ = std::move(far_profiler);
  mount_ = std::move(mount);
  state_.Set(backend_, near_camera_.get(), far_camera_.get(), mount_.get());
  // The groups' rows, once every device they reach is there.
  if (backend_ && near_camera_ && far_camera_)
    remote::AddCameraKeys(keys_, *backend_, near_camera_, far_camera_);
  if (backend_ && mount_) remote::AddMountKeys(keys_, *backend_, mount_);
  if (backend_) remote::AddImageKeys(keys_, *backend_);
  if (backend_ && near_profiler_ && far_profiler_) {
    remote::AddNoiseKeys(keys_, *backend_, near_profiler_, far_profiler_);
    remote::AddControlKeys(keys_, *backend_, near_profiler_, far_profiler_);
  }
  // The figures are read from the models; the signal's result is not used.
  if (near_profiler_) {
    connect(near_profiler_.get(), &zandel_sdk::BeamImageProfiler::newProfilingCompleted, this,
            &OrvantaImpl::PublishBeamProfiles, Qt::QueuedConnection);
  }
}

namespace {

remote::FieldFigures FiguresOf(const std::shared_ptr<zandel_sdk::BeamImageProfiler> &profiler,
                               int64_t *time_ms) {
  remote::FieldFigures figures;
  const zandel_sdk::BeamDataModel *model = profiler ? profiler->GetModel() : nullptr;
  if (!model) return figures;
  if (const auto recent = model->GetRecent()) {
    figures.latest = recent->data;
    if (time_ms) *time_ms = recent->time;
  }
  figures.mean = model->GetMeanValues();
  figures.stdev = model->GetStdevValues();
  return figures;
}

}  // namespace

void OrvantaImpl::CollectBeamProfiles(int64_t *time_ms,
                                      google::protobuf::RepeatedPtrField<zandel::v4::BeamProfile> *records) {
  *time_ms = 0;
  const remote::FieldFigures near = FiguresOf(near_profiler_, time_ms);
  const remote::FieldFigures far = FiguresOf(far_profiler_, nullptr);
  remote::ProfileScaling scaling;
  scaling.real_metric = backend_ && backend_->RealMetric();
  if (scaling.real_metric) {
    const double near_pixel = near_camera_ ? near_camera_->GetPhysicalPixelSize() : 1.0;
    const double far_pixel = far_camera_ ? far_camera_->GetPhysicalPixelSize() : 1.0;
    scaling.near_factor = near_pixel * backend_->NearPixelScale();
    scaling.far_factor =
        far_pixel * backend_->FarPixelScale() / backend_->MicroMeterToMicroRadianDivideFactor();
  }
  remote::FillBeamProfileRecords(near, far, scaling, records);
}

grpc::Status OrvantaImpl::MonitorBeamProfile(grpc::ServerContext *context, const google::protobuf::Empty *,
                                             grpc::ServerWriter<zandel::v4::BeamProfileStream> *writer) {
  // The first message is collected in a GUI task: the models and the
  // settings are read where the broadcasts read them.
  auto first = std::make_shared<zandel::v4::BeamProfileStream>();
  const grpc::Status waited = runner_.Run(
      [this, first] {
        int64_t ignored = 0;
        CollectBeamProfiles(&ignored, first->mutable_profiles());
      },
      CallerGivesUp(context));
  if (!waited.ok()) return waited;
  profile_subscribers_.Serve(context, writer, std::move(first));
  return grpc::Status::OK;
}

void OrvantaImpl::PublishBeamProfiles() {
  if (!profile_subscribers_.HasSubscribers()) return;
  auto message = std::make_shared<zandel::v4::BeamProfileStream>();
  int64_t time_ms = 0;
  CollectBeamProfiles(&time_ms, message->mutable_profiles());
  message->mutable_timestamp()->set_seconds(time_ms / 1000);
  message->mutable_timestamp()->set_nanos(static_cast<int32_t>((time_ms % 1000) * 1000000));
  profile_subscribers_.Broadcast(std::move(message));
}

grpc::Status OrvantaImpl::Get(grpc::ServerContext *context, const zandel::v4::GetRequest *request,
                              zandel::v4::GetResponse *response) {
  const std::string key = request->key();
  qDebug() << "gRPC Get(" << LoggedKey(key) << ") requested";
  if (key.size() > kMaxKeyLength) return InvalidKey();
  const std::vector<std::string> parts = remote::SplitKey(key);
  if (!remote::IsWellFormed(parts)) return InvalidKey();

  // The task owns copies of everything it reads: it may still run after
  // this handler has given up and returned.
  auto reading = std::make_shared<remote::GetReading>();
  const grpc::Status waited = runner_.Run(
      [this, key, parts, reading] {
        *reading = remote::ReadKey(key, parts, keys_, state_);
        if (!reading->missing_view.empty()) LogMissingView("gRPC Get", key, reading->missing_view);
      },
      CallerGivesUp(context));
  if (!waited.ok()) return GaveUp("gRPC Get(", key, waited);
  if (!reading->status.ok()) return reading->status;

  response->set_key(key);
  if (reading->value)
    response->set_allocated_value(remote::MakeKeyValue(*reading->value, reading->quiet_values));
  if (reading->bounds) {
    response->set_allocated_min(
        remote::MakeBoundValue(reading->bounds->min, reading->type, reading->quiet_values));
    response->set_allocated_max(
        remote::MakeBoundValue(reading->bounds->max, reading->type, reading->quiet_values));
  }
  if (reading->step) response->set_unit(*reading->step);
  return grpc::Status::OK;
}

grpc::Status OrvantaImpl::Set(grpc::ServerContext *context, const zandel::v4::SetRequest *request,
                              google::protobuf::Empty *) {
  const std::string key = request->key();
  qDebug() << "gRPC Set(" << LoggedKey(key) << ") requested";
  if (key.size() > kMaxKeyLength) return InvalidKey();
  const std::vector<std::string> parts = remote::SplitKey(key);
  if (!remote::IsWellFormed(parts)) return InvalidKey();

  const zandel::v4::Value value = request->has_value() ? request->value() : zandel::v4::Value();
  const remote::GiveUp gives_up = CallerGivesUp(context);
  auto result = std::make_shared<remote::SetResult>();
  const grpc::Status waited = runner_.Run(
      [this, key, parts, value, result] {
        *result = remote::ChangeKey(key, parts, value, keys_, state_);
        if (!result->missing_view.empty()) LogMissingView("gRPC Set", key, result->missing_view);
      },
      gives_up);
  if (!waited.ok()) return GaveUp("gRPC Set(", key, waited);
  const remote::SetOutcome &outcome = result->outcome;
  if (!outcome.status.ok() || !outcome.follow_up) return outcome.status;

  // A handed-over action: its effect is read after the wait, in a task of
  // its own; the wait ends early when the client or the server gives up.
  const grpc::Status slept = runner_.Wait(*clock_, outcome.follow_up_ms, gives_up);
  if (!slept.ok()) return GaveUp("gRPC Set(", key, slept);
  auto followed = std::make_shared<grpc::Status>();
  const std::function<grpc::Status()> follow_up = outcome.follow_up;
  const grpc::Status second = runner_.Run([follow_up, followed] { *followed = follow_up(); }, gives_up);
  if (!second.ok()) return GaveUp("gRPC Set(", key, second);
  return *followed;
}

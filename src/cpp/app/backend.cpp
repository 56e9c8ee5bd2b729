// Backend construction, destruction, wiring and the process's run.
#include "backend.h"

#include <QtQml/qqml.h>

#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QOpenGLContext>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <mutex>

#include "app_identity.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "beam_image_viewer.h"
#include "camera_backend.h"
#include "camera_system.h"
#include "centroid_history_viewer.h"
#include "clock.h"
#include "data_graph_viewer.h"
#include "error_graph_viewer.h"
#include "log_emitter.h"
#include "logger.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "mount_emulator.h"
#include "mount_qml_registration.h"
#include "serial_port_list.h"
#include "termination_signals.h"
#include "updater.h"

Backend::Backend(int &argc, char **argv) : Backend(argc, argv, BackendEnvironment::FromProcess()) {}

Backend::Backend(int &argc, char **argv, BackendEnvironment environment)
    : environment_(std::move(environment)),
      // The real clock is process-wide: a shared pointer that does not own it.
      camera_clock_(environment_.camera_clock
                        ? environment_.camera_clock
                        : std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &RealClock())),
      app_(argc, argv),
      database_page_limit_(std::make_unique<ContainerDatabasePageLimit>()),
      pipes_(environment_.stream_clock ? *environment_.stream_clock : RealClock()),
      com_port_names_(std::make_shared<QStringListModel>()) {
  __SetApplicationIdentity();

  // File on, debug flag off: debug and warning lines go to the file only.
  logger_ = zandel_sdk::Logger::Create(true, false);
  __ConnectAutoSave();

  __OpenSettings();
  __OpenDatabase();
  __CreateDevices();
  ConnectFrameHandlers();
  __PointProfilersAtTables();
  __CreateEventManagers();
  __ConnectControl();

  __ReadStartPresetNames();

  __ChooseSceneGraphBackend();
  QQuickStyle::setStyle(QStringLiteral("Universal"));
  __RegisterTypes();
  __PublishToQml();
  server_.Init(&remote_access_, cameras_[0], cameras_[1], profilers_[0], profilers_[1], mount_,
               zandel_sdk::Logger::GetEmitter(), &pipes_);

  // Only the near field's insert failures are handled: one reaction per full
  // database is enough, and both tables live in the same file.
  connect(profilers_[0].get(), &zandel_sdk::BeamImageProfiler::dbInsertFailed, this,
          &Backend::HandleDatabaseInsertFailure);
  __RegisterStreamPipes();

  __SetAlignLists(HistoryStorage::ReloadAlignHistoryList());
  __SetStreamingLists(HistoryStorage::ReloadStreamingHistoryList());
  UpdateComPortNames();
}

Backend::~Backend() {
  if (IsAutoAligning()) StopAutoAligning();
  if (server_.IsRunning()) server_.Stop();
  __StopBackgroundWork();
  // The windows and their bindings go before the objects they read.
  engine_.reset();
  __ReleaseDevices();
  pipes_.StopAll();
  // The members follow bottom-up: the remote server, the streams, the
  // devices, the camera system, the mount emulator, the logger, the
  // application, and the settings object last.
}

void Backend::__SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(QString::fromUtf8(app_identity::kOrganizationName));
  QCoreApplication::setOrganizationDomain(QString::fromUtf8(app_identity::kOrganizationDomain));
  QCoreApplication::setApplicationName(QString::fromUtf8(app_identity::kApplicationName));
  QApplication::setWindowIcon(QIcon(QString::fromUtf8(app_identity::kWindowIcon)));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(app_identity::kApplicationVersion));
}

QString Backend::GetSettingsFilePath() const {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QString::fromUtf8(app_identity::kSettingsFileName));
}

void Backend::__ChooseSceneGraphBackend() {
  // Without OpenGL (the offscreen platform, a virtual machine, a remote
  // desktop) Qt Quick would end the process; draw in software instead. A
  // backend chosen through QT_QUICK_BACKEND is left alone.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
  QOpenGLContext probe;
  if (!probe.create()) QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

void Backend::__OpenSettings() {
  auto settings = std::make_unique<QSettings>(GetSettingsFilePath(), QSettings::IniFormat);
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_ = std::move(settings);
}

void Backend::__OpenDatabase() {
  // Initialize opens the file and creates the system's six tables.
  BeamDataContainer::Initialize(QString::fromUtf8(BeamDataContainer::kDatabaseFileName));
  qDebug() << "Backend::Backend database init done";
}

void Backend::__CreateDevices() {
  const std::string backend = SelectedCameraBackend(environment_.camera_backend);
  if (backend == "bench") {
    if (environment_.mount_emulator) {
      auto emulator = std::make_shared<bench::MountEmulator>(environment_.emulator_options);
      std::string error;
      if (emulator->Start(&error)) {
        mount_emulator_ = std::move(emulator);
      } else {
        qCritical().noquote() << "Backend::Backend error: the mount emulator cannot start:"
                              << QString::fromStdString(error);
      }
    }
    // On the bench the emulator's terminal is the only port: the probe is
    // never written to a real serial port of the machine.
    std::vector<std::string> ports;
    if (mount_emulator_) ports.push_back(mount_emulator_->TerminalPath());
    SerialPortList::SetReplacement(ports);
    bench_layer_ = std::make_shared<bench::BenchCameraLayer>(environment_.bench_options);
    if (mount_emulator_) bench_layer_->SetCounterSource(mount_emulator_);
    auto layer = bench_layer_;
    camera_system_ = std::make_unique<zandel_sdk::CameraSystem>([layer] { return layer; });
  } else {
    camera_system_ =
        std::make_unique<zandel_sdk::CameraSystem>([backend] { return OpenCameraLayer(backend); });
  }
  mount_ = std::make_shared<MountController>(environment_.mount_timings);

  for (int i = 0; i < 2; ++i) {
    cameras_.push_back(std::make_shared<zandel_sdk::LucidCamera>());
    profilers_.push_back(std::make_shared<zandel_sdk::BeamImageProfiler>());
    __ConnectCameraSignals(i);
    qDebug() << "Backend::Backend done";
  }
}

void Backend::__ConnectCameraSignals(int index) {
  zandel_sdk::LucidCamera *camera = cameras_[index].get();
  zandel_sdk::BeamImageProfiler *profiler = profilers_[index].get();
  connect(camera, &zandel_sdk::LucidCamera::connectedChanged, this,
          [this, index](bool connected) { ApplyCameraSettings(index, connected); });
  connect(camera, &zandel_sdk::LucidCamera::beforeStreamingFinished, profiler,
          &zandel_sdk::BeamImageProfiler::FlushImage, Qt::DirectConnection);
  connect(camera, &zandel_sdk::LucidCamera::deviceLostExceptionThrown, this,
          [this, index](QString message) { OnCameraDeviceLost(index, message); });
}

void Backend::ConnectFrameHandlers() {
  std::lock_guard<std::mutex> lock(frame_mutex_);
  for (int i = 0; i < 2; ++i) {
    if (frame_connections_[i]) continue;
    zandel_sdk::LucidCamera *camera = cameras_[i].get();
    zandel_sdk::BeamImageProfiler *profiler = profilers_[i].get();
    // Acquisition thread of camera i: the frame goes straight on to its
    // profiler with the exposure and gain it was taken with.
    frame_connections_[i] = connect(
        camera, &zandel_sdk::LucidCamera::frameGrabbed, this,
        [profiler](cv::Mat frame, const zandel_sdk::CameraLayerFrameMetadata &metadata) {
          profiler->SetRawImage(frame, metadata.exposure, metadata.gain, 0);
        },
        Qt::DirectConnection);
  }
}

void Backend::__DisconnectFrameHandlers() {
  std::lock_guard<std::mutex> lock(frame_mutex_);
  for (auto &connection : frame_connections_) {
    if (connection) disconnect(connection);
    connection = QMetaObject::Connection();
  }
}

void Backend::__PointProfilersAtTables() {
  profilers_[0]->dbSetTargetTable(QString::fromUtf8(BeamDataContainer::kNearTable));
  profilers_[1]->dbSetTargetTable(QString::fromUtf8(BeamDataContainer::kFarTable));
  // The near view plots every value; the far view only the centroid, the
  // error and the peak.
  if (auto *near_model = BeamDataContainer::GetDataModel(QString::fromUtf8(BeamDataContainer::kNearTable))) {
    for (int index = 3; index <= 26; ++index) near_model->RegisterListModel(index);
  }
  if (auto *far_model = BeamDataContainer::GetDataModel(QString::fromUtf8(BeamDataContainer::kFarTable))) {
    for (int index : {zandel_sdk::INDEX_CENTROID_X, zandel_sdk::INDEX_CENTROID_Y, zandel_sdk::INDEX_ERROR_X,
                      zandel_sdk::INDEX_ERROR_Y, zandel_sdk::INDEX_PEAK}) {
      far_model->RegisterListModel(index);
    }
  }
}

void Backend::__ConnectControl() {
  // The settings notify on the thread that changed them; the signals reach
  // QML queued from other threads.
  ControlSettingsNotifiers n;
  n.device_type_changed = [this] { emit deviceTypeChanged(); };
  n.auto_align_policy_changed = [this](int v) { emit autoAlignPolicyChanged(v); };
  n.near_margin_of_error_changed = [this](int v) { emit autoAlignNearMarginOfErrorChanged(v); };
  n.far_margin_of_error_changed = [this](int v) { emit autoAlignFarMarginOfErrorChanged(v); };
  n.error_scaling_changed = [this] { emit autoAlignErrorScalingChanged(); };
  n.near_step_scaling_changed = [this] { emit autoAlignNearStepScalingChanged(); };
  n.far_step_scaling_changed = [this] { emit autoAlignFarStepScalingChanged(); };
  n.k_constant_changed = [this] { emit kConstantChanged(); };
  n.near_pixel_scale_changed = [this](double v) { emit nearPixelScaleChanged(v); };
  n.far_pixel_scale_changed = [this](double v) { emit farPixelScaleChanged(v); };
  n.micro_meter_to_micro_radian_changed = [this] { emit microMeterToMicroRadianDivideFactorChanged(); };
  control_settings_.SetNotifiers(std::move(n));

  mount_port_ = std::make_unique<MountControllerPort>(*mount_);
  near_field_ = std::make_unique<CameraProfilerField>(*cameras_[0], *profilers_[0]);
  far_field_ = std::make_unique<CameraProfilerField>(*cameras_[1], *profilers_[1]);
  alignment_loop_ = std::make_unique<AlignmentLoop>(
      control_settings_, AlignmentLoop::Devices{near_field_.get(), far_field_.get(), mount_port_.get(),
                                                &run_recorder_, &RealClock()});
  AlignmentLoop *loop = alignment_loop_.get();
  loop->SetCameraStartHooks(environment_.alignment_before_camera_start,
                            environment_.alignment_after_camera_start);
  connect(loop, &AlignmentLoop::autoAligningChanged, this, &Backend::autoAligningChanged,
          Qt::DirectConnection);
  connect(loop, &AlignmentLoop::imageCountChanged, this, &Backend::imageCountChanged, Qt::DirectConnection);
  connect(loop, &AlignmentLoop::currentHzChanged, this, &Backend::currentHzChanged, Qt::DirectConnection);
  connect(loop, &AlignmentLoop::meanHzChanged, this, &Backend::meanHzChanged, Qt::DirectConnection);
  connect(loop, &AlignmentLoop::errorMessageInvoked, this, &Backend::errorMessageInvoked,
          Qt::DirectConnection);
  // The lists are the GUI thread's: a stop on another thread reloads them there.
  connect(loop, &AlignmentLoop::alignHistoryChanged, this, &Backend::ReloadAlignHistoryList);

  control_clock_ = environment_.control_clock
                       ? environment_.control_clock
                       : std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &RealClock());
  zero_pointing_port_ = std::make_unique<ZeroPointingMountPort>(*mount_);
  zero_pointing_ = std::make_unique<MountZeroPointing>(*zero_pointing_port_, *control_clock_);
  MountZeroPointing *zero = zero_pointing_.get();
  connect(zero, &MountZeroPointing::mountIsZeroPointingChanged, this, &Backend::mountIsZeroPointingChanged,
          Qt::DirectConnection);
  connect(zero, &MountZeroPointing::mountZeroPointingFinished, this, &Backend::mountZeroPointingFinished,
          Qt::DirectConnection);
  connect(zero, &MountZeroPointing::infoMessageInvoked, this, &Backend::infoMessageInvoked,
          Qt::DirectConnection);

  brightness_field_ = std::make_unique<CameraBrightnessField>(*cameras_[0], *profilers_[0]);
  brightness_optimizer_ =
      std::make_unique<BrightnessOptimizer>(*brightness_field_, control_settings_, *control_clock_);
  BrightnessOptimizer *bright = brightness_optimizer_.get();
  connect(bright, &BrightnessOptimizer::startExposureOptimization, this, &Backend::startExposureOptimization,
          Qt::DirectConnection);
  connect(bright, &BrightnessOptimizer::endExposureOptimization, this, &Backend::endExposureOptimization,
          Qt::DirectConnection);
  connect(bright, &BrightnessOptimizer::isOptimizingCameraBrightnessChanged, this,
          &Backend::isOptimizingCameraBrightnessChanged, Qt::DirectConnection);
  connect(bright, &BrightnessOptimizer::autoExposureTargetPowerChanged, this,
          &Backend::autoExposureTargetPowerChanged, Qt::DirectConnection);
}

void Backend::__RegisterTypes() {
  RegisterMountControllerQmlType();
  zandel_sdk::BeamImageProfiler::RegisterQmlTypes();
  // The four viewers come from the viewers library, which the profiler's
  // library may not use: registered here, once, before any QML is loaded.
  static std::once_flag viewers_once;
  std::call_once(viewers_once, [] {
    qmlRegisterType<zandel_sdk::QmltypeBeamImageViewer>("BeamImageViewer", 1, 0, "BeamImageViewer");
    qmlRegisterType<zandel_sdk::QmltypeBeamCentroidHistoryViewer>("BeamCentroidHistoryViewer", 1, 0,
                                                                  "BeamCentroidHistoryViewer");
    qmlRegisterType<zandel_sdk::QmltypeBeamErrorGraphViewer>("BeamErrorGraphViewer", 1, 0,
                                                             "BeamErrorGraphViewer");
    qmlRegisterType<zandel_sdk::QmltypeBeamDataGraphViewer>("BeamDataGraphViewer", 1, 0,
                                                            "BeamDataGraphViewer");
  });
  qRegisterMetaType<QSqlError>("QSqlError");
}

void Backend::__PublishToQml() {
  // Context objects in their fixed order; the event objects join at the end
  // with their subsystem.
  QQmlContext *context = engine_->rootContext();
  context->setContextProperty(QStringLiteral("backend"), this);
  context->setContextProperty(QStringLiteral("mount"), mount_.get());
  context->setContextProperty(QStringLiteral("log"), zandel_sdk::Logger::GetEmitter());
  context->setContextProperty(QStringLiteral("pipes"), &pipes_);
  context->setContextProperty(QStringLiteral("server"), &server_);
  context->setContextProperty(QStringLiteral("cam1"), cameras_[0].get());
  context->setContextProperty(QStringLiteral("profiler1"), profilers_[0].get());
  context->setContextProperty(QStringLiteral("cam2"), cameras_[1].get());
  context->setContextProperty(QStringLiteral("profiler2"), profilers_[1].get());
  context->setContextProperty(QStringLiteral("event1"), event_managers_[0].get());
  context->setContextProperty(QStringLiteral("event2"), event_managers_[1].get());
  context->setContextProperty(QStringLiteral("eventModel"), &event_model_);
}

void Backend::__StopBackgroundWork() {
  if (alignment_loop_) alignment_loop_->WaitForThreads();
  // Their destructors cut a running routine short and join its thread; the
  // optimiser puts the near camera's rate and recording back on its way out.
  zero_pointing_.reset();
  brightness_optimizer_.reset();
  WaitForBusyWork();
  camera_selection_jobs_.reset();
}

void Backend::__ReleaseDevices() {
  // Nothing may reach a camera or profiler once they go: the loop and its
  // fields first, then the frame road, then each camera's device (which ends
  // its acquisition thread).
  alignment_loop_.reset();
  near_field_.reset();
  far_field_.reset();
  __DisconnectFrameHandlers();
  for (const auto &camera : cameras_) {
    if (camera && camera->GetDevice()) camera_system_->DisconnectDevice(camera);
  }
  // Profiler 0, camera 0, profiler 1, camera 1, in this order.
  for (size_t i = 0; i < cameras_.size(); ++i) {
    profilers_[i].reset();
    cameras_[i].reset();
  }
  if (mount_) mount_->Disconnect();
}

int Backend::Run() {
  const QByteArray app_path = QFile::encodeName(QCoreApplication::applicationFilePath());
  const QByteArray download_dir =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  const QByteArray version = QCoreApplication::applicationVersion().toLocal8Bit();
  const QByteArray url =
      QByteArray("https://") + app_identity::kUpdateHost + app_identity::kUpdateManifestPath;
  if (RunUpdater(url, version, download_dir, app_path)) return 0;

  engine_->load(QUrl(QString::fromUtf8(app_identity::kMainQml)));
  if (engine_->rootObjects().isEmpty()) {
    // Without a window nobody could close the process, which would still hold
    // the single-instance guard.
    qCritical().noquote() << QStringLiteral("Backend::Run error: Failed to load %1")
                                 .arg(QString::fromUtf8(app_identity::kMainQml));
    return 1;
  }
  // A termination signal ends the run as the window's close does: the
  // alignment and the streaming stop first, so the streaming period is closed.
  TerminationSignals termination([this] {
    if (IsAutoAligning()) StopAutoAligning();
    if (cameras_[0]->isStreaming() || cameras_[1]->isStreaming()) StopCameraStreaming();
  });
  return app_.exec();
}

QObject *Backend::FindQmlObject(const QString &name, QObject *parent) const {
  if (QThread::currentThread() != app_.thread()) {
    qCritical() << "Backend::FindQmlObject error: called off the GUI thread for" << name;
    return nullptr;
  }
  if (!parent) {
    if (!engine_) return nullptr;  // the destructor has closed the windows
    const QList<QObject *> roots = engine_->rootObjects();
    if (roots.isEmpty()) return nullptr;
    parent = roots.first();
  }
  return parent->findChild<QObject *>(name);
}

QString Backend::GetAppVersion() const { return QCoreApplication::applicationVersion(); }

void Backend::SetDeviceType(int device_type) {
  // Stored and announced even when unchanged; the variant's matrix, mount
  // mapping and pixel scales follow (each announced when it changed).
  control_settings_.SetDeviceType(device_type, mount_port_.get());
}

void Backend::SetExperimentalMode(bool on) {
  if (experimental_mode_.exchange(on) != on) emit experimentalModeChanged();
}

void Backend::SetAppExitBehavior(int behavior) {
  if (app_exit_behavior_.exchange(behavior) != behavior) emit appExitBehaviorChanged();
}

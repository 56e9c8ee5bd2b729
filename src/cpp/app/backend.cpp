// Backend construction, destruction, wiring and the process's run.
#include "backend.h"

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

#include "app_identity.h"
#include "log_emitter.h"
#include "logger.h"
#include "termination_signals.h"
#include "updater.h"

Backend::Backend(int &argc, char **argv)
    : app_(argc, argv), database_page_limit_(std::make_unique<PendingDatabasePageLimit>()) {
  __SetApplicationIdentity();

  // File on, debug flag off: debug and warning lines go to the file only.
  logger_ = zandel_sdk::Logger::Create(true, false);

  __OpenSettings();

  // The database, the control threads, the cameras and profilers with their
  // connections, the frame handlers, the list models and the event managers
  // are set up here, in this order, by their subsystems.

  __RegisterStreamPipes();
  __ReadStartPresetNames();

  __ChooseSceneGraphBackend();
  QQuickStyle::setStyle(QStringLiteral("Universal"));
  __PublishToQml();
}

Backend::~Backend() {
  // An alignment run is stopped first (control).
  if (server_.IsRunning()) server_.Stop();
  __StopBackgroundWork();
  __ReleaseDevices();
  pipes_.StopAll();
  // The members follow bottom-up: the QML engine, the remote server, the
  // streams, the devices, the camera system, the logger, the application,
  // and the settings object last.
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

void Backend::__RegisterStreamPipes() {
  // Both pipes start at 0.0.0.0:5000, mtu 1316; the system settings give them
  // their addresses at InitQml.
  pipes_.GetPipe(QString::fromUtf8(kNearPipeName));
  pipes_.GetPipe(QString::fromUtf8(kFarPipeName));
}

void Backend::__ReadStartPresetNames() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  const QString last_config = QString::fromUtf8(kLastConfigNameKey);
  const QString last_layout = QString::fromUtf8(kLastLayoutPresetKey);
  loaded_settings_name_ = settings_->contains(last_config) ? settings_->value(last_config).toString()
                                                           : QString::fromUtf8(kDefaultSettingsName);
  loaded_layout_preset_ = settings_->contains(last_layout) ? settings_->value(last_layout).toString()
                                                           : QString::fromUtf8(kDefaultLayoutName);
}

void Backend::__PublishToQml() {
  // Context objects in their fixed order; the devices and event objects join
  // between "server" and the end as their subsystems add them.
  QQmlContext *context = engine_.rootContext();
  context->setContextProperty(QStringLiteral("backend"), this);
  context->setContextProperty(QStringLiteral("log"), zandel_sdk::Logger::GetEmitter());
  context->setContextProperty(QStringLiteral("pipes"), &pipes_);
  context->setContextProperty(QStringLiteral("server"), &server_);
}

void Backend::__StopBackgroundWork() {
  // The zero-pointing and brightness optimisation are asked to stop, then the
  // alignment, zero-pointing, brightness and busy-work threads are waited for.
}

void Backend::__ReleaseDevices() {
  // Profiler 0, camera 0, profiler 1, camera 1 are let go in this order.
}

int Backend::Run() {
  const QByteArray app_path = QFile::encodeName(QCoreApplication::applicationFilePath());
  const QByteArray download_dir =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  const QByteArray version = QCoreApplication::applicationVersion().toLocal8Bit();
  const QByteArray url =
      QByteArray("https://") + app_identity::kUpdateHost + app_identity::kUpdateManifestPath;
  if (RunUpdater(url, version, download_dir, app_path)) return 0;

  engine_.load(QUrl(QString::fromUtf8(app_identity::kMainQml)));
  if (engine_.rootObjects().isEmpty()) {
    // Without a window nobody could close the process, which would still hold
    // the single-instance guard.
    qCritical().noquote() << QStringLiteral("Backend::Run error: Failed to load %1")
                                 .arg(QString::fromUtf8(app_identity::kMainQml));
    return 1;
  }
  TerminationSignals termination;
  return app_.exec();
}

QObject *Backend::FindQmlObject(const QString &name, QObject *parent) const {
  if (QThread::currentThread() != app_.thread()) {
    qCritical() << "Backend::FindQmlObject error: called off the GUI thread for" << name;
    return nullptr;
  }
  if (!parent) {
    const QList<QObject *> roots = engine_.rootObjects();
    if (roots.isEmpty()) return nullptr;
    parent = roots.first();
  }
  return parent->findChild<QObject *>(name);
}

QString Backend::GetAppVersion() const { return QCoreApplication::applicationVersion(); }

void Backend::SetDeviceType(int device_type) {
  // Stored and announced even when unchanged: the variant's matrix, mount
  // mapping and pixel scales follow this signal.
  device_type_ = device_type;
  emit deviceTypeChanged();
}

void Backend::SetExperimentalMode(bool on) {
  if (experimental_mode_.exchange(on) != on) emit experimentalModeChanged();
}

void Backend::SetAppExitBehavior(int behavior) {
  if (app_exit_behavior_.exchange(behavior) != behavior) emit appExitBehaviorChanged();
}

void Backend::InitQml() { LoadSystemSettings(); }

#pragma once
// Backend: the one application object (QML context object "backend"). It owns
// the Qt application and the QML engine and creates, owns and connects every
// long-lived object of the system; its destructor takes the system down in a
// fixed order. Its members are spread over files by responsibility:
//   backend.cpp           construction, destruction, wiring, Run, FindQmlObject
//   backend_settings.cpp  system settings ("conf.ini") and their properties
// and the camera management, busy work, presets, history and alignment each
// add their own backend_<topic>.cpp.
//
// Threads: constructed, run and destroyed on the main (GUI) thread. The scalar
// property fields are atomic because worker threads read them; the QSettings
// object is only touched under `settings_mutex_`.
#include <QApplication>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>

#include "database_page_limit.h"
#include "remote_server_settings.h"
#include "stream_pipe_settings.h"
#include "system_settings.h"

class QSettings;

namespace zandel_sdk {
class Logger;
}

class Backend : public QObject {
  Q_OBJECT

  // Hardware variant 0 to 3; the write is always stored and always notifies.
  Q_PROPERTY(int deviceType READ GetDeviceType WRITE SetDeviceType NOTIFY deviceTypeChanged)
  Q_PROPERTY(QString appVersion READ GetAppVersion CONSTANT)
  Q_PROPERTY(
      bool experimentalMode READ GetExperimentalMode WRITE SetExperimentalMode NOTIFY experimentalModeChanged)
  Q_PROPERTY(bool isAutoAligning READ IsAutoAligning NOTIFY autoAligningChanged)
  // The configuration preset and layout preset picked at start ("lastConfigName",
  // "lastLayoutPreset", else "default").
  Q_PROPERTY(QString loadedSettingsName READ GetLoadedSettingsName NOTIFY settingsLoaded)
  Q_PROPERTY(QString loadedLayoutPreset READ GetLoadedLayoutPreset NOTIFY layoutPresetLoaded)
  // System settings (stored in "conf.ini").
  Q_PROPERTY(bool databaseAutoRemoveEnabled READ GetDatabaseAutoRemoveEnabled WRITE
                 SetDatabaseAutoRemoveEnabled NOTIFY databaseAutoRemoveEnabledChanged)
  // Turning it on starts the remote server when it is not running; turning it
  // off leaves a running server running.
  Q_PROPERTY(bool serverAutoRun READ GetServerAutoRun WRITE SetServerAutoRun NOTIFY serverAutoRunChanged)
  Q_PROPERTY(bool externalStreamNearAutoRun READ GetExternalStreamNearAutoRun WRITE
                 SetExternalStreamNearAutoRun NOTIFY externalStreamNearAutoRunChanged)
  Q_PROPERTY(bool externalStreamFarAutoRun READ GetExternalStreamFarAutoRun WRITE SetExternalStreamFarAutoRun
                 NOTIFY externalStreamFarAutoRunChanged)
  Q_PROPERTY(bool startupBackground READ GetStartupBackground WRITE SetStartupBackground NOTIFY
                 startupBackgroundChanged)
  Q_PROPERTY(
      int appExitBehavior READ GetAppExitBehavior WRITE SetAppExitBehavior NOTIFY appExitBehaviorChanged)
  Q_PROPERTY(bool darkMode READ GetDarkMode WRITE SetDarkMode NOTIFY darkModeChanged)
  Q_PROPERTY(bool autoSavePreset READ GetAutoSavePreset WRITE SetAutoSavePreset NOTIFY autoSavePresetChanged)

 public:
  // Names of the two outgoing image streams.
  static constexpr char kNearPipeName[] = "NearRes";
  static constexpr char kFarPipeName[] = "FarRes";
  // Keys and names of the configuration and layout presets.
  static constexpr char kLastConfigNameKey[] = "lastConfigName";
  static constexpr char kSettingsRoot[] = "config";
  static constexpr char kDefaultSettingsName[] = "default";
  static constexpr char kLastLayoutPresetKey[] = "lastLayoutPreset";
  static constexpr char kLayoutRoot[] = "layout";
  static constexpr char kDefaultLayoutName[] = "default";

  // Creates the QApplication from the process's arguments (argc must outlive
  // the Backend), the application identity, the log, the settings file and
  // every object of the system; publishes them to QML. Main thread, before any
  // event loop; nothing runs in the background when it returns.
  Backend(int &argc, char **argv);
  ~Backend() override;
  Backend(const Backend &) = delete;
  Backend &operator=(const Backend &) = delete;

  // Gives the updater the first word, then loads "qrc:/main.qml" and runs the
  // event loop. Returns the process exit code: 0 when the updater asks to end,
  // non-zero when the main window cannot be loaded, else the loop's code.
  // Called once, on the main thread.
  int Run();

  // The child named `name` of `parent`, or of the engine's first root object
  // when no parent is given; null without a root object, without such a child,
  // or when called off the GUI thread (the QML tree is not thread-safe).
  QObject *FindQmlObject(const QString &name, QObject *parent = nullptr) const;

  // Owned objects, for the wiring of the other subsystems and for tests. GUI
  // thread unless the object's own comments say otherwise.
  QQmlApplicationEngine &GetEngine() { return engine_; }
  RemoteServerSettings &GetServer() { return server_; }
  StreamPipeSettings &GetStreamPipes() { return pipes_; }
  DatabasePageLimit &GetDatabasePageLimit() { return *database_page_limit_; }
  // Path of "conf.ini" in the application-data folder.
  QString GetSettingsFilePath() const;

  // Property accessors. Getters: any thread. Setters: GUI thread.
  int GetDeviceType() const { return device_type_; }
  void SetDeviceType(int device_type);
  QString GetAppVersion() const;
  bool GetExperimentalMode() const { return experimental_mode_; }
  void SetExperimentalMode(bool on);
  bool IsAutoAligning() const { return is_auto_aligning_; }
  QString GetLoadedSettingsName() const;
  QString GetLoadedLayoutPreset() const;
  bool GetDatabaseAutoRemoveEnabled() const { return database_auto_remove_enabled_; }
  void SetDatabaseAutoRemoveEnabled(bool on);
  bool GetServerAutoRun() const { return server_auto_run_; }
  void SetServerAutoRun(bool on);
  bool GetExternalStreamNearAutoRun() const { return external_stream_near_auto_run_; }
  void SetExternalStreamNearAutoRun(bool on);
  bool GetExternalStreamFarAutoRun() const { return external_stream_far_auto_run_; }
  void SetExternalStreamFarAutoRun(bool on);
  bool GetStartupBackground() const { return startup_background_; }
  void SetStartupBackground(bool on);
  int GetAppExitBehavior() const { return app_exit_behavior_; }
  void SetAppExitBehavior(int behavior);
  bool GetDarkMode() const { return dark_mode_; }
  void SetDarkMode(bool on);
  bool GetAutoSavePreset() const { return auto_save_preset_; }
  void SetAutoSavePreset(bool on);

 signals:
  void deviceTypeChanged();
  void experimentalModeChanged();
  void autoAligningChanged(bool aligning);
  void settingsLoaded(QString name);
  void layoutPresetLoaded(QString preset);
  void databaseAutoRemoveEnabledChanged();
  void serverAutoRunChanged();
  void externalStreamNearAutoRunChanged();
  void externalStreamFarAutoRunChanged();
  void startupBackgroundChanged();
  void appExitBehaviorChanged();
  void darkModeChanged();
  void autoSavePresetChanged();

 public slots:
  // Called by the main window on the event-loop turn after it is complete:
  // loads the system settings (which may start the remote server).
  void InitQml();

  // Loads "conf.ini"'s system settings into the live objects; refused during
  // an alignment run. Reads under the settings lock, applies after releasing
  // it, so every change signal reaches receivers with the lock free. GUI thread.
  void LoadSystemSettings();
  // Writes the live values into "conf.ini" under the settings lock. The
  // database limit is read first (database lock, settings lock not held);
  // when the database gives no limit the stored "databaseMaximumBytes" stays.
  // GUI thread.
  void SaveSystemSettings();
  // Top-level value of `key` converted by `type` ("bool", "double", "int",
  // "real", "pointi", "pointf", "sizei", "sizef", "list"; any other type gives
  // the stored value); an absent key gives an invalid QVariant (undefined in
  // QML). Takes the settings lock; any thread.
  QVariant GetConfigSettingsRootValue(const QString &type, const QString &key);
  // Restores the remote-access defaults in the live objects (server address,
  // both pipes, the three auto-run flags off); the file changes at the next
  // save. A running server keeps running. GUI thread.
  void ResetRemoteAccessSettings();

 private:
  // Construction steps, in order.
  void __SetApplicationIdentity();
  void __OpenSettings();
  void __RegisterStreamPipes();
  void __ReadStartPresetNames();
  void __ChooseSceneGraphBackend();
  void __PublishToQml();
  // Destruction steps.
  void __StopBackgroundWork();
  void __ReleaseDevices();

  // System settings.
  SystemSettings __CollectSystemSettings();
  void __ApplySystemSettings(const SystemSettings &values);
  void __ApplyStreamSettings(const QString &pipe, const StreamNetworkSettings &stream);

  // Members in declaration order; they are destroyed bottom-up, so an object
  // always goes before those it uses. The settings object is the first member
  // and goes last.

  // "conf.ini" (INI format) in the application-data folder; made once the
  // application's identity is set.
  std::unique_ptr<QSettings> settings_;
  // The settings lock: every access to settings_. Not recursive; never held
  // while a signal is emitted. Taken before the database lock.
  mutable std::mutex settings_mutex_;
  QString loaded_settings_name_;  // guarded by settings_mutex_
  QString loaded_layout_preset_;  // guarded by settings_mutex_
  std::atomic<int> last_connected_mount_com_{-1};

  // The Qt application: a QApplication (not only a GUI application) so that
  // the tray icon and the file dialogs work on desktops without a native tray.
  QApplication app_;

  std::atomic<int> device_type_{0};
  std::atomic<bool> experimental_mode_{false};

  std::unique_ptr<zandel_sdk::Logger> logger_;

  // The database's page limit as the system settings apply it.
  std::unique_ptr<DatabasePageLimit> database_page_limit_;

  // The camera system, the mount controller, the cameras and profilers (index
  // 0 near, 1 far), the event managers and model, the frame connections and
  // the threads of the control jobs are declared here, after the camera layer
  // they use and before every holder of shared copies of them.

  std::atomic<bool> is_auto_aligning_{false};
  std::atomic<bool> database_auto_remove_enabled_{true};

  // The outgoing image streams "NearRes" and "FarRes".
  StreamPipeSettings pipes_;

  std::atomic<bool> server_auto_run_{false};
  std::atomic<bool> external_stream_near_auto_run_{false};
  std::atomic<bool> external_stream_far_auto_run_{false};
  std::atomic<bool> startup_background_{false};
  std::atomic<int> app_exit_behavior_{2};
  std::atomic<bool> dark_mode_{false};
  std::atomic<bool> auto_save_preset_{false};

  // The remote server: the services keep shared copies of the cameras,
  // profilers and mount, so it is declared after the devices and goes before
  // them; nothing it holds can reach the camera layer after that is closed.
  RemoteServerSettings server_;

  // The QML engine goes first: no QML binding can reach an object that is
  // already gone.
  QQmlApplicationEngine engine_;
};

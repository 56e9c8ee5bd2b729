#pragma once
// Backend: the one application object (QML context object "backend"). It owns
// the Qt application and the QML engine and creates, owns and connects every
// long-lived object of the system; its destructor takes the system down in a
// fixed order. Its members are spread over files by responsibility:
//   backend.cpp            construction, destruction, wiring, Run, FindQmlObject
//   backend_settings.cpp   system settings ("conf.ini") and their properties
//   backend_presets.cpp    configuration presets, their resets and auto-save
//   backend_layout_presets.cpp  the layout preset store
//   backend_busy_work.cpp  the one background job at a time, start-up, modes
//   backend_camera.cpp     camera management and streaming periods
//   backend_camera_selection.cpp  the selection dialog's calls, off the GUI thread
//   backend_mount.cpp      the mirror mount's connection and port list
//   backend_history.cpp    sizes, removal, history lists and the history view
//   backend_alignment.cpp  alignment runs and the control settings
//   backend_qml_interface.cpp  the QML interface's own small operations
//   backend_zero_pointing.cpp  mount zero-pointing
//   backend_brightness.cpp brightness optimisation of the near camera
//
// Threads: constructed, run and destroyed on the main (GUI) thread. The scalar
// property fields are atomic because worker threads read them; the QSettings
// object is only touched under `settings_mutex_`. Lock order: the presets
// lock, then the settings lock, then the database lock; the settings and
// database locks are never held while a signal is emitted.
#include <QApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "alignment_loop.h"
#include "backend_environment.h"
#include "backend_remote_access.h"
#include "beam_data_run_recorder.h"
#include "brightness_optimizer.h"
#include "camera_brightness_field.h"
#include "camera_profiler_field.h"
#include "config_preset.h"
#include "control_settings.h"
#include "database_page_limit.h"
#include "event_manager.h"
#include "event_model.h"
#include "external_stream_manager.h"
#include "grpc_server.h"
#include "history_lists.h"
#include "history_storage.h"
#include "layout_preset.h"
#include "mount_controller_port.h"
#include "mount_zero_pointing.h"
#include "serial_job_queue.h"
#include "stream_view_options.h"
#include "system_settings.h"
#include "zero_pointing_mount_port.h"

class QSettings;
class QThread;
class MountController;

namespace bench {
class BenchCameraLayer;
class MountEmulator;
}  // namespace bench

namespace zandel_sdk {
class Logger;
class CameraSystem;
class LucidCamera;
class BeamImageProfiler;
class MetaImage;
}  // namespace zandel_sdk

class Backend : public QObject {
  Q_OBJECT

  // Hardware variant 0 to 3; the write is always stored and always notifies.
  Q_PROPERTY(int deviceType READ GetDeviceType WRITE SetDeviceType NOTIFY deviceTypeChanged)
  Q_PROPERTY(QString appVersion READ GetAppVersion CONSTANT)
  Q_PROPERTY(
      bool experimentalMode READ GetExperimentalMode WRITE SetExperimentalMode NOTIFY experimentalModeChanged)
  // The recorded alignment runs and streaming periods, entry i of each list
  // of one table from the same row (oldest first); times "yyyyMMddhhmmsszzz".
  Q_PROPERTY(QStringList databaseAlignHistoryIdList READ GetDatabaseAlignHistoryIdList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryStartTimeList READ GetDatabaseAlignHistoryStartTimeList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryEndTimeList READ GetDatabaseAlignHistoryEndTimeList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryNearCountList READ GetDatabaseAlignHistoryNearCountList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryFarCountList READ GetDatabaseAlignHistoryFarCountList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryNearMountVList READ GetDatabaseAlignHistoryNearMountVList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryNearMountHList READ GetDatabaseAlignHistoryNearMountHList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryFarMountVList READ GetDatabaseAlignHistoryFarMountVList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryFarMountHList READ GetDatabaseAlignHistoryFarMountHList NOTIFY
                 databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryNearLeftIsNegativeList READ
                 GetDatabaseAlignHistoryNearLeftIsNegativeList NOTIFY databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryNearUpIsNegativeList READ
                 GetDatabaseAlignHistoryNearUpIsNegativeList NOTIFY databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryFarLeftIsNegativeList READ
                 GetDatabaseAlignHistoryFarLeftIsNegativeList NOTIFY databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseAlignHistoryFarUpIsNegativeList READ
                 GetDatabaseAlignHistoryFarUpIsNegativeList NOTIFY databaseAlignHistoryListChanged)
  Q_PROPERTY(QStringList databaseStreamingStartTimeList READ GetDatabaseStreamingStartTimeList NOTIFY
                 databaseStreamingListChanged)
  Q_PROPERTY(QStringList databaseStreamingEndTimeList READ GetDatabaseStreamingEndTimeList NOTIFY
                 databaseStreamingListChanged)
  Q_PROPERTY(bool isAutoAligning READ IsAutoAligning NOTIFY autoAligningChanged)
  // The group of the configuration presets, "config".
  Q_PROPERTY(QString settingsRoot READ GetSettingsRoot NOTIFY settingsRootChanged)
  // The configuration preset and layout preset in use; at start
  // "lastConfigName" and "lastLayoutPreset", else "default".
  Q_PROPERTY(QString loadedSettingsName READ GetLoadedSettingsName NOTIFY settingsLoaded)
  Q_PROPERTY(QString loadedLayoutPreset READ GetLoadedLayoutPreset NOTIFY layoutPresetLoaded)
  // The names of the stored configuration and layout presets, read from the
  // file on every read.
  Q_PROPERTY(QStringList availableSettingsNameList READ GetAvailableSettingsNameList NOTIFY
                 availableSettingsNameListChanged)
  Q_PROPERTY(QStringList availableLayoutPresetList READ GetAvailableLayoutPresetList NOTIFY
                 availableLayoutPresetListChanged)
  // The cycles of the current alignment run, the rate of the last and the mean.
  Q_PROPERTY(int imageCount READ GetImageCount NOTIFY imageCountChanged)
  Q_PROPERTY(double currentHz READ GetCurrentHz NOTIFY currentHzChanged)
  Q_PROPERTY(double meanHz READ GetMeanHz NOTIFY meanHzChanged)
  // Dead zones (pixels) of the alignment runs.
  Q_PROPERTY(int autoAlignNearMarginOfError READ GetAutoAlignNearMarginOfError WRITE
                 SetAutoAlignNearMarginOfError NOTIFY autoAlignNearMarginOfErrorChanged)
  Q_PROPERTY(int autoAlignFarMarginOfError READ GetAutoAlignFarMarginOfError WRITE
                 SetAutoAlignFarMarginOfError NOTIFY autoAlignFarMarginOfErrorChanged)
  // AutoAlignmentPolicy: NO_MOVE 0 (runs only record), MOVE_BOTH_AXES 1.
  Q_PROPERTY(
      int autoAlignPolicy READ GetAutoAlignPolicy WRITE SetAutoAlignPolicy NOTIFY autoAlignPolicyChanged)
  // Camera trigger: on/off, source (TriggerSource) and activation (TriggerActivation).
  Q_PROPERTY(bool userTrigger READ GetUserTrigger WRITE SetUserTrigger NOTIFY userTriggerChanged)
  Q_PROPERTY(int triggerSource READ GetTriggerSource WRITE SetTriggerSource NOTIFY triggerSourceChanged)
  Q_PROPERTY(int triggerActivation READ GetTriggerActivation WRITE SetTriggerActivation NOTIFY
                 triggerActivationChanged)
  Q_PROPERTY(bool isHistoryViewMode READ IsHistoryViewMode NOTIFY isHistoryViewModeChanged)
  // Frames per published profile of both profilers, 1 to 10.
  Q_PROPERTY(int profilingAverageCount READ GetProfilingAverageCount WRITE SetProfilingAverageCount NOTIFY
                 profilingAverageCountChanged)
  Q_PROPERTY(
      int profilingAverageCountMax READ GetProfilingAverageCountMax NOTIFY profilingAverageCountMaxChanged)
  // Frame rate of both cameras: the mean of their read-back rates (the
  // requested value while none is connected); the write notifies with the
  // requested value.
  Q_PROPERTY(double cameraHz READ GetCameraHz WRITE SetCameraHz NOTIFY cameraHzChanged)
  Q_PROPERTY(double cameraHzMin READ GetCameraHzMin NOTIFY cameraHzMaxChanged)
  Q_PROPERTY(double cameraHzMax READ GetCameraHzMax NOTIFY cameraHzMaxChanged)
  // Values in metric units instead of pixels (views and streams).
  Q_PROPERTY(bool realMetric READ GetRealMetric WRITE SetRealMetric NOTIFY realMetricChanged)
  // Metric scales of the two optical paths.
  Q_PROPERTY(
      double nearPixelScale READ GetNearPixelScale WRITE SetNearPixelScale NOTIFY nearPixelScaleChanged)
  Q_PROPERTY(double farPixelScale READ GetFarPixelScale WRITE SetFarPixelScale NOTIFY farPixelScaleChanged)
  Q_PROPERTY(double microMeterToMicroRadianDivideFactor READ GetMicroMeterToMicroRadianDivideFactor WRITE
                 SetMicroMeterToMicroRadianDivideFactor NOTIFY microMeterToMicroRadianDivideFactorChanged)
  // A mount zero-pointing run is active.
  Q_PROPERTY(bool mountIsZeroPointing READ IsMountZeroPointing NOTIFY mountIsZeroPointingChanged)
  Q_PROPERTY(
      bool cameraPtpEnabled READ GetCameraPtpEnabled WRITE SetCameraPtpEnabled NOTIFY cameraPtpEnabledChanged)
  // TimeRange of the statistics window of both live models; the write runs
  // the model job.
  Q_PROPERTY(int modelTimeRangeIndex READ GetModelTimeRangeIndex WRITE SetModelTimeRangeIndex NOTIFY
                 modelTimeRangeIndexChanged)
  // A brightness optimisation runs, and the power it aims at (-1: none).
  Q_PROPERTY(bool isOptimizingCameraBrightness READ IsOptimizingCameraBrightness NOTIFY
                 isOptimizingCameraBrightnessChanged)
  Q_PROPERTY(
      double autoExposureTargetPower READ GetAutoExposureTargetPower NOTIFY autoExposureTargetPowerChanged)
  // Scalings of the alignment runs: errors after the dead zone, and the near
  // and far step counts.
  Q_PROPERTY(double autoAlignErrorScaling READ GetAutoAlignErrorScaling WRITE SetAutoAlignErrorScaling NOTIFY
                 autoAlignErrorScalingChanged)
  Q_PROPERTY(double autoAlignNearStepScaling READ GetAutoAlignNearStepScaling WRITE
                 SetAutoAlignNearStepScaling NOTIFY autoAlignNearStepScalingChanged)
  Q_PROPERTY(double autoAlignFarStepScaling READ GetAutoAlignFarStepScaling WRITE SetAutoAlignFarStepScaling
                 NOTIFY autoAlignFarStepScalingChanged)
  // The history-view range and its row counts per field.
  Q_PROPERTY(QDateTime historyViewStartTime READ GetHistoryViewStartTime WRITE SetHistoryViewStartTime NOTIFY
                 historyViewStartTimeChanged)
  Q_PROPERTY(QDateTime historyViewEndTime READ GetHistoryViewEndTime WRITE SetHistoryViewEndTime NOTIFY
                 historyViewEndTimeChanged)
  Q_PROPERTY(
      int historyViewNearDataCount READ GetHistoryViewNearDataCount NOTIFY historyViewNearDataCountChanged)
  Q_PROPERTY(
      int historyViewFarDataCount READ GetHistoryViewFarDataCount NOTIFY historyViewFarDataCountChanged)
  // The gain matrix: row r gives the steps of mount axis r (nx, ny, fx, fy),
  // column c weighs error c (near x, near y, far x, far y).
  Q_PROPERTY(double k11 READ GetK11 WRITE SetK11 NOTIFY kConstantChanged)
  Q_PROPERTY(double k12 READ GetK12 WRITE SetK12 NOTIFY kConstantChanged)
  Q_PROPERTY(double k13 READ GetK13 WRITE SetK13 NOTIFY kConstantChanged)
  Q_PROPERTY(double k14 READ GetK14 WRITE SetK14 NOTIFY kConstantChanged)
  Q_PROPERTY(double k21 READ GetK21 WRITE SetK21 NOTIFY kConstantChanged)
  Q_PROPERTY(double k22 READ GetK22 WRITE SetK22 NOTIFY kConstantChanged)
  Q_PROPERTY(double k23 READ GetK23 WRITE SetK23 NOTIFY kConstantChanged)
  Q_PROPERTY(double k24 READ GetK24 WRITE SetK24 NOTIFY kConstantChanged)
  Q_PROPERTY(double k31 READ GetK31 WRITE SetK31 NOTIFY kConstantChanged)
  Q_PROPERTY(double k32 READ GetK32 WRITE SetK32 NOTIFY kConstantChanged)
  Q_PROPERTY(double k33 READ GetK33 WRITE SetK33 NOTIFY kConstantChanged)
  Q_PROPERTY(double k34 READ GetK34 WRITE SetK34 NOTIFY kConstantChanged)
  Q_PROPERTY(double k41 READ GetK41 WRITE SetK41 NOTIFY kConstantChanged)
  Q_PROPERTY(double k42 READ GetK42 WRITE SetK42 NOTIFY kConstantChanged)
  Q_PROPERTY(double k43 READ GetK43 WRITE SetK43 NOTIFY kConstantChanged)
  Q_PROPERTY(double k44 READ GetK44 WRITE SetK44 NOTIFY kConstantChanged)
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
  // The speed of the mount window's manual moves.
  Q_PROPERTY(
      int mountManualSpeed READ GetMountManualSpeed WRITE SetMountManualSpeed NOTIFY mountManualSpeedChanged)
  Q_PROPERTY(bool startupBackground READ GetStartupBackground WRITE SetStartupBackground NOTIFY
                 startupBackgroundChanged)
  Q_PROPERTY(
      int appExitBehavior READ GetAppExitBehavior WRITE SetAppExitBehavior NOTIFY appExitBehaviorChanged)
  Q_PROPERTY(bool darkMode READ GetDarkMode WRITE SetDarkMode NOTIFY darkModeChanged)
  // True from the start of a busy-work job until its thread has finished.
  Q_PROPERTY(bool busyWorkRunning READ IsBusyWorkRunning NOTIFY busyWorkRunningChanged)
  // While on, the loaded preset is saved every kAutoSavePresetIntervalMs.
  Q_PROPERTY(bool autoSavePreset READ GetAutoSavePreset WRITE SetAutoSavePreset NOTIFY autoSavePresetChanged)
  // The last load or save of the loaded preset; invalid before the first.
  Q_PROPERTY(QDateTime loadedPresetLastSavedTime READ GetLoadedPresetLastSavedTime NOTIFY
                 loadedPresetLastSavedTimeChanged)
  // The port chooser's rows: "Click here to select Mirror-Mount port...",
  // "Auto Connect", then the available ports.
  Q_PROPERTY(QStringListModel *comPortNames READ GetComPortNames NOTIFY comPortNamesChanged)
  // The row of comPortNames showing the connected port; 0 when none.
  Q_PROPERTY(int currentIndexOfComPortNames READ GetCurrentIndexOfComPortNames NOTIFY
                 currentIndexOfComPortNamesChanged)

 public:
  enum AutoAlignmentPolicy { NO_MOVE = 0, MOVE_BOTH_AXES = 1 };
  Q_ENUM(AutoAlignmentPolicy)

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
  // Top-level keys of the targets ResetBeamControlSettings puts back (the
  // system never writes them; a hand-edited file may hold them).
  static constexpr char kResetTargetXKey[] = "ipX";
  static constexpr char kResetTargetYKey[] = "ipY";
  // Bookkeeping keys: "lastConnectedCam" + 1 or 2, and the mount's port number.
  static constexpr char kLastConnectedCamKey[] = "lastConnectedCam";
  static constexpr char kLastConnectedComKey[] = "lastConnectedCom";
  // The step amplitude applied at every mount connection.
  static constexpr int kMountConnectAmplitude = 50;
  static constexpr int kProfilingAverageCountMax = 10;

  // Creates the QApplication from the process's arguments (argc must outlive
  // the Backend), the application identity, the log, the settings file, the
  // database and every object of the system on the devices `environment`
  // names; publishes them to QML. Main thread, before any event loop; nothing
  // runs in the background when it returns (the mount emulator of the bench
  // excepted).
  Backend(int &argc, char **argv, BackendEnvironment environment);
  // On the process's own environment (BackendEnvironment::FromProcess).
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

  // Draws `result`'s whole picture into `output` (CV_8UC3, full size) as the
  // beam image view `view_name` shows it: its colour map and overlays, lengths
  // labelled `unit` at `label_scale` units per pixel. Without such a view
  // nothing is drawn and `output` stays as it was. Any thread (the view's
  // options come from the GUI thread's copy); errors leave it silently.
  void RenderViewerImage(std::shared_ptr<zandel_sdk::MetaImage> result, cv::Mat &output,
                         const QString &view_name, float label_scale, const std::string &unit);

  // Owned objects, for the wiring of the other subsystems and for tests. GUI
  // thread unless the object's own comments say otherwise.
  QQmlApplicationEngine &GetEngine() { return *engine_; }
  GrpcServer &GetServer() { return server_; }
  zandel_sdk::ExternalStreamManager &GetStreamPipes() { return pipes_; }
  DatabasePageLimit &GetDatabasePageLimit() { return *database_page_limit_; }
  // The event managers (index 0 near, 1 far) and the event list.
  zandel_sdk::EventManager &GetEventManager(int index) const { return *event_managers_.at(index); }
  zandel_sdk::EventModel &GetEventModel() { return event_model_; }
  // The storing handlers of the two managers' eventHandled: the time goes into
  // the field's event table and onto the event list (also when the insert
  // failed, since the event did occur). GUI thread; take the database lock.
  void RecordNearFieldEvent(QDateTime time);
  void RecordFarFieldEvent(QDateTime time);
  // Index 0 near, 1 far.
  std::shared_ptr<zandel_sdk::LucidCamera> GetCamera(int index) const { return cameras_.at(index); }
  std::shared_ptr<zandel_sdk::BeamImageProfiler> GetProfiler(int index) const { return profilers_.at(index); }
  std::shared_ptr<MountController> GetMount() const { return mount_; }
  zandel_sdk::CameraSystem &GetCameraSystem() { return *camera_system_; }
  // The bench's camera layer and mount emulator; null on other devices.
  std::shared_ptr<bench::BenchCameraLayer> GetBenchCameraLayer() const { return bench_layer_; }
  std::shared_ptr<bench::MountEmulator> GetMountEmulator() const { return mount_emulator_; }
  HistoryStorage &GetHistoryStorage() { return history_storage_; }
  AlignmentLoop &GetAlignmentLoop() { return *alignment_loop_; }
  ControlSettings &GetControlSettings() { return control_settings_; }
  MountZeroPointing &GetMountZeroPointing() { return *zero_pointing_; }
  BrightnessOptimizer &GetBrightnessOptimizer() { return *brightness_optimizer_; }
  // The auto-save timer (its period and whether it runs).
  const QTimer &GetAutoSaveTimer() const { return auto_save_timer_; }
  // Path of "conf.ini" in the application-data folder.
  QString GetSettingsFilePath() const;
  // Waits for the running busy-work job's thread, if any. Not from a job.
  void WaitForBusyWork();

  // Property accessors. Getters: any thread. Setters: GUI thread.
  int GetDeviceType() const { return control_settings_.DeviceType(); }
  void SetDeviceType(int device_type);
  QString GetAppVersion() const;
  bool GetExperimentalMode() const { return experimental_mode_; }
  void SetExperimentalMode(bool on);
  QStringList GetDatabaseAlignHistoryIdList() const { return align_lists_.id; }
  QStringList GetDatabaseAlignHistoryStartTimeList() const { return align_lists_.start_time; }
  QStringList GetDatabaseAlignHistoryEndTimeList() const { return align_lists_.end_time; }
  QStringList GetDatabaseAlignHistoryNearCountList() const { return align_lists_.near_count; }
  QStringList GetDatabaseAlignHistoryFarCountList() const { return align_lists_.far_count; }
  QStringList GetDatabaseAlignHistoryNearMountVList() const { return align_lists_.near_mount_v; }
  QStringList GetDatabaseAlignHistoryNearMountHList() const { return align_lists_.near_mount_h; }
  QStringList GetDatabaseAlignHistoryFarMountVList() const { return align_lists_.far_mount_v; }
  QStringList GetDatabaseAlignHistoryFarMountHList() const { return align_lists_.far_mount_h; }
  QStringList GetDatabaseAlignHistoryNearLeftIsNegativeList() const {
    return align_lists_.near_left_is_negative;
  }
  QStringList GetDatabaseAlignHistoryNearUpIsNegativeList() const { return align_lists_.near_up_is_negative; }
  QStringList GetDatabaseAlignHistoryFarLeftIsNegativeList() const {
    return align_lists_.far_left_is_negative;
  }
  QStringList GetDatabaseAlignHistoryFarUpIsNegativeList() const { return align_lists_.far_up_is_negative; }
  QStringList GetDatabaseStreamingStartTimeList() const { return streaming_lists_.start_time; }
  QStringList GetDatabaseStreamingEndTimeList() const { return streaming_lists_.end_time; }
  bool IsAutoAligning() const { return alignment_loop_ && alignment_loop_->IsAutoAligning(); }
  QString GetSettingsRoot() const { return QString::fromUtf8(kSettingsRoot); }
  QString GetLoadedSettingsName() const;
  QString GetLoadedLayoutPreset() const;
  // Read under the settings lock; any thread.
  QStringList GetAvailableSettingsNameList() const;
  QStringList GetAvailableLayoutPresetList() const;
  // The loop is gone once the destructor has released the devices.
  int GetImageCount() const { return alignment_loop_ ? alignment_loop_->ImageCount() : 0; }
  double GetCurrentHz() const { return alignment_loop_ ? alignment_loop_->CurrentHz() : 0.0; }
  double GetMeanHz() const { return alignment_loop_ ? alignment_loop_->MeanHz() : 0.0; }
  int GetAutoAlignNearMarginOfError() const { return control_settings_.NearMarginOfError(); }
  void SetAutoAlignNearMarginOfError(int margin) { control_settings_.SetNearMarginOfError(margin); }
  int GetAutoAlignFarMarginOfError() const { return control_settings_.FarMarginOfError(); }
  void SetAutoAlignFarMarginOfError(int margin) { control_settings_.SetFarMarginOfError(margin); }
  int GetAutoAlignPolicy() const { return control_settings_.AutoAlignPolicy(); }
  void SetAutoAlignPolicy(int policy) { control_settings_.SetAutoAlignPolicy(policy); }
  bool GetUserTrigger() const { return user_trigger_; }
  void SetUserTrigger(bool on);
  int GetTriggerSource() const { return trigger_source_; }
  void SetTriggerSource(int source);
  int GetTriggerActivation() const { return trigger_activation_; }
  void SetTriggerActivation(int activation);
  bool IsHistoryViewMode() const { return is_history_view_mode_; }
  int GetProfilingAverageCount() const { return profiling_average_count_; }
  // Values outside 1..10 and the current value are ignored.
  void SetProfilingAverageCount(int count);
  int GetProfilingAverageCountMax() const { return kProfilingAverageCountMax; }
  double GetCameraHz() const { return control_settings_.CameraHz(); }
  void SetCameraHz(double hz);
  double GetCameraHzMin() const { return 1.0; }
  // The smaller of the two cameras' maximum rates (20 for a camera that is
  // not connected). Any thread.
  double GetCameraHzMax() const;
  bool GetRealMetric() const { return real_metric_; }
  void SetRealMetric(bool on);
  double GetNearPixelScale() const { return control_settings_.NearPixelScale(); }
  void SetNearPixelScale(double scale) { control_settings_.SetNearPixelScale(scale); }
  double GetFarPixelScale() const { return control_settings_.FarPixelScale(); }
  void SetFarPixelScale(double scale) { control_settings_.SetFarPixelScale(scale); }
  double GetMicroMeterToMicroRadianDivideFactor() const {
    return control_settings_.MicroMeterToMicroRadianDivideFactor();
  }
  void SetMicroMeterToMicroRadianDivideFactor(double factor) {
    control_settings_.SetMicroMeterToMicroRadianDivideFactor(factor);
  }
  // The routines are gone once the destructor has stopped the background work.
  bool IsMountZeroPointing() const { return zero_pointing_ && zero_pointing_->IsZeroPointing(); }
  bool GetCameraPtpEnabled() const { return camera_ptp_enabled_; }
  void SetCameraPtpEnabled(bool on);
  int GetModelTimeRangeIndex() const { return model_time_range_index_; }
  void SetModelTimeRangeIndex(int index);
  bool IsOptimizingCameraBrightness() const {
    return brightness_optimizer_ && brightness_optimizer_->IsOptimizing();
  }
  double GetAutoExposureTargetPower() const {
    return brightness_optimizer_ ? brightness_optimizer_->TargetPower() : -1.0;
  }
  double GetAutoAlignErrorScaling() const { return control_settings_.ErrorScaling(); }
  void SetAutoAlignErrorScaling(double s) { control_settings_.SetErrorScaling(s); }
  double GetAutoAlignNearStepScaling() const { return control_settings_.NearStepScaling(); }
  void SetAutoAlignNearStepScaling(double s) { control_settings_.SetNearStepScaling(s); }
  double GetAutoAlignFarStepScaling() const { return control_settings_.FarStepScaling(); }
  void SetAutoAlignFarStepScaling(double s) { control_settings_.SetFarStepScaling(s); }
  QDateTime GetHistoryViewStartTime() const;
  void SetHistoryViewStartTime(const QDateTime &time);
  QDateTime GetHistoryViewEndTime() const;
  void SetHistoryViewEndTime(const QDateTime &time);
  int GetHistoryViewNearDataCount() const { return history_storage_.HistoryViewNearDataCount(); }
  int GetHistoryViewFarDataCount() const { return history_storage_.HistoryViewFarDataCount(); }
  double GetK11() const { return control_settings_.K(0, 0); }
  void SetK11(double v) { control_settings_.SetK(0, 0, v); }
  double GetK12() const { return control_settings_.K(0, 1); }
  void SetK12(double v) { control_settings_.SetK(0, 1, v); }
  double GetK13() const { return control_settings_.K(0, 2); }
  void SetK13(double v) { control_settings_.SetK(0, 2, v); }
  double GetK14() const { return control_settings_.K(0, 3); }
  void SetK14(double v) { control_settings_.SetK(0, 3, v); }
  double GetK21() const { return control_settings_.K(1, 0); }
  void SetK21(double v) { control_settings_.SetK(1, 0, v); }
  double GetK22() const { return control_settings_.K(1, 1); }
  void SetK22(double v) { control_settings_.SetK(1, 1, v); }
  double GetK23() const { return control_settings_.K(1, 2); }
  void SetK23(double v) { control_settings_.SetK(1, 2, v); }
  double GetK24() const { return control_settings_.K(1, 3); }
  void SetK24(double v) { control_settings_.SetK(1, 3, v); }
  double GetK31() const { return control_settings_.K(2, 0); }
  void SetK31(double v) { control_settings_.SetK(2, 0, v); }
  double GetK32() const { return control_settings_.K(2, 1); }
  void SetK32(double v) { control_settings_.SetK(2, 1, v); }
  double GetK33() const { return control_settings_.K(2, 2); }
  void SetK33(double v) { control_settings_.SetK(2, 2, v); }
  double GetK34() const { return control_settings_.K(2, 3); }
  void SetK34(double v) { control_settings_.SetK(2, 3, v); }
  double GetK41() const { return control_settings_.K(3, 0); }
  void SetK41(double v) { control_settings_.SetK(3, 0, v); }
  double GetK42() const { return control_settings_.K(3, 1); }
  void SetK42(double v) { control_settings_.SetK(3, 1, v); }
  double GetK43() const { return control_settings_.K(3, 2); }
  void SetK43(double v) { control_settings_.SetK(3, 2, v); }
  double GetK44() const { return control_settings_.K(3, 3); }
  void SetK44(double v) { control_settings_.SetK(3, 3, v); }
  bool GetDatabaseAutoRemoveEnabled() const { return database_auto_remove_enabled_; }
  void SetDatabaseAutoRemoveEnabled(bool on);
  bool GetServerAutoRun() const { return server_auto_run_; }
  void SetServerAutoRun(bool on);
  bool GetExternalStreamNearAutoRun() const { return external_stream_near_auto_run_; }
  void SetExternalStreamNearAutoRun(bool on);
  bool GetExternalStreamFarAutoRun() const { return external_stream_far_auto_run_; }
  void SetExternalStreamFarAutoRun(bool on);
  int GetMountManualSpeed() const { return mount_manual_speed_; }
  void SetMountManualSpeed(int speed);
  bool GetStartupBackground() const { return startup_background_; }
  void SetStartupBackground(bool on);
  int GetAppExitBehavior() const { return app_exit_behavior_; }
  void SetAppExitBehavior(int behavior);
  bool GetDarkMode() const { return dark_mode_; }
  void SetDarkMode(bool on);
  bool IsBusyWorkRunning() const { return busy_work_running_; }
  bool GetAutoSavePreset() const { return auto_save_preset_; }
  void SetAutoSavePreset(bool on);
  // Under the settings lock; any thread.
  QDateTime GetLoadedPresetLastSavedTime() const;
  QStringListModel *GetComPortNames() const { return com_port_names_.get(); }
  int GetCurrentIndexOfComPortNames() const;

 signals:
  // Remote requests handed to the main window, which answers them on the GUI
  // thread: start or stop camera streaming, start or stop an alignment run.
  void delegateQmlStartAutoAligning();
  void delegateQmlStopAutoAligning();
  void delegateQmlStartCameraStreaming();
  void delegateQmlStopCameraStreaming();
  void deviceTypeChanged();
  void experimentalModeChanged();
  void databaseAlignHistoryListChanged();
  void databaseStreamingListChanged();
  void autoAligningChanged(bool aligning);
  void settingsRootChanged(QString name);
  void availableSettingsNameListChanged(QStringList list);
  void availableLayoutPresetListChanged(QStringList list);
  void layoutPresetLoaded(QString preset);
  void layoutPresetSaved(QString preset);
  // A preset was applied (the views read their "gui" keys) or saved (the
  // views write them).
  void settingsLoaded(QString name);
  void settingsSaved(QString name);
  void imageCountChanged(int count);
  void currentHzChanged(double hz);
  void meanHzChanged(double hz);
  void autoAlignNearMarginOfErrorChanged(int margin);
  void autoAlignFarMarginOfErrorChanged(int margin);
  void autoAlignPolicyChanged(int policy);
  void userTriggerChanged(bool trigger);
  void isHistoryViewModeChanged(bool mode);
  void profilingAverageCountChanged(int count);
  void profilingAverageCountMaxChanged(int count);
  void cameraHzChanged(double hz);
  void cameraHzMaxChanged(double hz);
  void triggerSourceChanged(int index);
  void triggerActivationChanged(int index);
  void realMetricChanged(bool flag);
  void nearPixelScaleChanged(double factor);
  void farPixelScaleChanged(double factor);
  void mountIsZeroPointingChanged(bool flag);
  void mountZeroPointingFinished(bool succeed);
  // Declared for the remote interface; nothing emits it.
  void autoAlignFailedLostConnection();
  void cameraPtpEnabledChanged(bool enabled);
  // A job began or moved to a new step (`message` is the step's text).
  void startBusyWork(QString message);
  // The job is over.
  void endBusyWork(bool succeed, QString message);
  void modelTimeRangeIndexChanged(int index);
  void errorMessageInvoked(QString message, bool ask_stop_auto_aligning = false,
                           bool ask_stop_camera_streaming = false);
  // A notice for the operator (the main window's notice dialog).
  void infoMessageInvoked(QString message);
  void autoExposureTargetPowerChanged(double power);
  void isOptimizingCameraBrightnessChanged();
  void startExposureOptimization();
  void endExposureOptimization();
  void autoAlignErrorScalingChanged();
  void autoAlignNearStepScalingChanged();
  void autoAlignFarStepScalingChanged();
  void historyViewStartTimeChanged();
  void historyViewEndTimeChanged();
  void historyViewNearDataCountChanged();
  void historyViewFarDataCountChanged();
  // The main window opens `url` with the platform's handler.
  void openExternalUrl(QUrl url);
  void kConstantChanged();
  void databaseAutoRemoveEnabledChanged();
  void serverAutoRunChanged();
  void externalStreamNearAutoRunChanged();
  void externalStreamFarAutoRunChanged();
  void mountManualSpeedChanged();
  void startupBackgroundChanged();
  void appExitBehaviorChanged();
  void darkModeChanged();
  void microMeterToMicroRadianDivideFactorChanged();
  void busyWorkRunningChanged();
  void autoSavePresetChanged();
  void loadedPresetLastSavedTimeChanged();
  void comPortNamesChanged();
  void currentIndexOfComPortNamesChanged();
  // The keys RequestAvailableCameraSerialNumber(index) listed. GUI thread.
  void availableCameraSerialNumberReady(int index, QStringList keys);

 public slots:
  // Called by the main window on the event-loop turn after it is complete:
  // trigger activation 1, the system settings (which may start the remote
  // server), then the start-up job (models, cameras, mount) without streaming.
  void InitQml();

  // --- Cameras (backend_camera.cpp). GUI thread unless noted. ---
  // Device keys (user-defined name, else serial number) of the listed devices
  // that no camera uses; index 0 keeps near names, 1 far names, others all.
  QStringList GetAvailableCameraSerialNumber(int index = -1);
  // "DeviceUserID" of each connected camera, near first.
  QStringList GetConnectedCameraAliases();
  // Connects camera `index` (1 near, 2 far) to the device whose key is
  // `serial_number`; false for another index, an unknown key, a device the
  // other camera uses, or a failed connection. With `registering` the key is
  // remembered as "lastConnectedCam<index>". GUI or busy-work thread.
  bool ConnectCamera(QString serial_number, int index, bool registering = true);
  // The selection dialog's calls (backend_camera_selection.cpp). A listing
  // refreshes the camera layer's devices, which takes about a second on GigE
  // Vision: both run one at a time on the camera selection queue, never on
  // the GUI thread. GUI thread.
  // Lists as GetAvailableCameraSerialNumber(index) does; the keys arrive with
  // availableCameraSerialNumberReady. A request for a field whose previous
  // one has not started yet replaces it.
  void RequestAvailableCameraSerialNumber(int index);
  // ConnectCamera on the queue, after the listing in progress if any.
  void ConnectCameraAsync(QString serial_number, int index, bool registering = true);
  // Waits until the queue has nothing left to do. Not from a queued job.
  void WaitForCameraSelection();
  // Reconnects the camera that last had the device of this key: every 1000 ms
  // for at most 30000 ms. Blocks the caller meanwhile.
  bool ReconnectCamera(QString serial_number);
  bool DisconnectCamera(int index);
  // Disconnects both cameras, then connects them again as busy work.
  void ReconnectAllCameras();
  // Both cameras together; each streaming period is one "streaming_time" row.
  void StartCameraStreaming();
  void StopCameraStreaming();

  // --- Outgoing image streams (backend_stream.cpp). ---
  // Writes the SDP text of pipe `name` to the local file of `full_path`,
  // replacing an older file only when the new one is complete. GUI thread.
  void SaveExternalStreamSdpFile(QString name, QUrl full_path);
  // The frame push handlers, on each profiler's imageChanged (its camera's
  // acquisition thread): the newest valid result of the field, drawn as the
  // field's beam image view shows it, into the field's running pipe.
  void PushNearImageToStream();
  void PushFarImageToStream();

  // --- Mount (backend_mount.cpp). Caller's thread (GUI, busy work, remote). ---
  // Connects the mirror mount on `com_port`, or (empty) on the remembered
  // port, else the first available port that answers.
  bool ConnectMount(QString com_port);
  bool ConnectMount();
  void DisconnectMount();
  // The step amplitude of every axis, clamped to 1..50; false without a
  // connected mount. The amplitude of the next connection stays 50.
  bool SetMountAmplitude(int amplitude);
  // Refills comPortNames from the mount controller's port discovery. GUI thread.
  void UpdateComPortNames();

  // --- Layout presets (backend_layout_presets.cpp). GUI thread; the file
  // and the loaded lists under the settings lock, released before emitting.
  // Every slot taking a layout name refuses an empty name and one holding
  // "/" or "\" with a critical log line, and writes nothing. ---
  // Reads preset `name` into the loaded lists and makes it the loaded one.
  void LoadLayoutPreset(QString name);
  // Saves the lists as the loaded layout preset.
  void SaveLayoutPreset(QStringList window_names = {}, QVariantList positions = {}, QVariantList sizes = {});
  // Saves the lists as preset `name` (they become the loaded lists; the
  // loaded name stays).
  void SaveLayoutPreset(QString name, QStringList window_names = {}, QVariantList positions = {},
                        QVariantList sizes = {});
  QStringList GetLoadedLayoutPresetWindowNameList();
  QVariantList GetLoadedLayoutPresetPositionList();
  QVariantList GetLoadedLayoutPresetSizeList();
  // Removes a preset other than the loaded one.
  void RemoveLayoutPreset(QString name);
  // False for an empty name, a missing `before` or an existing `after`.
  // Renaming the loaded preset makes `after` the loaded name (and
  // "lastLayoutPreset") and emits layoutPresetLoaded(after).
  bool RenameLayoutPreset(QString before, QString after);
  QString GetLayoutPresetDefaultName() { return QString::fromUtf8(kDefaultLayoutName); }

  // --- Configuration presets, continued (backend_presets.cpp). ---
  // "config/<preset>/gui/<key>": written and read by the views on
  // settingsSaved and settingsLoaded; the read converts by `type` as
  // GetConfigSettingsRootValue does. Settings lock; any thread.
  void AddConfigSettingsGUIKeyValue(QString config_set_register, QString key, QVariant value);
  QVariant GetConfigSettingsGUIValue(QString config_set_register, QString type, QString key);
  // Deletes a preset other than the loaded one.
  void RemoveConfigSetting(QString name);
  // Renames a preset with all its keys ("gui" included); false for a refused
  // name, a missing `before` or an existing `after`. When `before` is the
  // loaded preset, the loaded name and "lastConfigName" follow it.
  bool RenameSettingsPreset(QString before, QString after);
  QString GetConfigSettingsDefaultName() { return QString::fromUtf8(kDefaultSettingsName); }
  // Put the live noise-reduction values (and the average count 1), or the
  // beam-control values (clip level, moments, the targets from the top-level
  // "ipX" and "ipY", margins and scalings), back to the preset defaults; each
  // value is signalled on change; the file changes at the next save.
  void ResetNoiseReductionSettings();
  void ResetBeamControlSettings();

  // --- Alignment (backend_alignment.cpp). ---
  bool StartAutoAligning(QString alias);
  void StopAutoAligning();

  // --- Configuration presets (backend_presets.cpp). ---
  // Every slot taking a preset name refuses an empty name and one holding
  // "/" or "\" with a critical log line, and writes nothing. Each apply and
  // save runs whole under the presets lock (recursive: a receiver on the same
  // thread may save or apply again); the file is read or written under the
  // settings lock, which is released before any value is applied or any
  // signal emitted. GUI thread, busy-work thread and remote workers.
  //
  // Makes `name` the loaded preset and applies it (a name without a group
  // applies every default); refused during an alignment run. The change of
  // the statistics window, if any, runs after both locks are released.
  void LoadConfigSettings(QString name);
  // Saves the live values into the loaded preset.
  void SaveConfigSettings();
  // Saves the live values as preset `name`; the loaded preset stays.
  void SaveConfigSettings(QString name);

  // --- Busy work and modes (backend_busy_work.cpp). GUI thread. ---
  void SwitchAppToAutoAlignHistoryViewer();
  bool SwitchAppToBeamProfiler(bool connect_device = true, bool start_streaming = true);

  // --- History (backend_history.cpp). GUI thread. ---
  // The operator's removal of a range (or of a listed streaming period): a
  // busy-work job with the step "Remove history...", started after the
  // running job; the lists and counts are announced on the GUI thread and
  // endBusyWork(removed, "Done") follows. A bad range or index is refused at
  // once, with its log line, and starts no job.
  void RemoveHistory(QDateTime start, QDateTime end);
  void RemoveHistoryByStreamingIndex(int idx);
  double GetDatabaseFilledSizeRatio();
  double GetDatabaseMaximumSizeBytes();
  double GetDatabaseCurrentBytes();
  // Refuses negative and non-finite sizes (false, nothing changes).
  bool SetDatabaseMaximumSizeBytes(double bytes);
  void ViewHistory();
  QDateTime GetFirstRecordedTime();
  QDateTime GetLastRecordedTime();
  void SetHistoryViewTimeRange(QDateTime start, QDateTime end);
  void ReloadAlignHistoryList();
  void ReloadStreamingHistoryList();
  // The reaction to a failed profile insert of the near field.
  void HandleDatabaseInsertFailure(QSqlError error);

  // --- Database files (backend_database_files.cpp). GUI thread or a remote
  // worker; each waits for the running job and runs as the next one. ---
  // Backup: "VACUUM", then a byte copy of the database file to the URL's local
  // path, replacing a file there only when the copy is complete; the database
  // file itself, its "-wal", "-shm" and ".backups" are refused (by name and by
  // device and inode). openExternalUrl names the copy's folder.
  void CopyDatabaseFileAs(QUrl full_path);
  // Restore: a candidate that passes CheckDatabaseFile replaces the database
  // file (see backend_database_files.cpp); a refused or failed restore leaves
  // the database as it was, and open.
  void LoadDatabaseFile(QUrl full_path);
  // CSV files "<path>_near.csv" and "<path>_far.csv" of [start, end]; an
  // empty range writes none and succeeds.
  void ExportHistoryToCsv(QDateTime start, QDateTime end, QUrl full_path);
  // Whether the URL's file may replace the database file (read-only,
  // immutable open; tables, columns, no trigger, quick_check). Any thread.
  bool CheckDatabaseFile(QUrl full_path);

  // --- The QML interface's own operations (backend_qml_interface.cpp). GUI
  // thread. ---
  // Logs "Reset model data" and resets the live model of both fields.
  void ResetAllModelData();
  // Part of the interface; writes nothing.
  void ExportAlignInfoToTxt(int id, QUrl full_path);
  // The versions of the libraries this build is linked with, by name ("Qt",
  // "OpenCV", "gRPC", "Asio"), for the about popup's open-source list.
  QVariantMap GetLinkedLibraryVersions() const;
  // Mount zero-pointing (backend_zero_pointing.cpp). Caller's thread (GUI,
  // remote workers). Starts the routine on its own thread, refused (a
  // warning) while one runs; the stop ends a running routine and waits for
  // it, stops the four axes and tells the operator.
  void SetMountZeroPoint();
  void StopMountZeroPointing();
  // Brightness optimisation of the near camera (backend_brightness.cpp).
  // Caller's thread (GUI, remote workers). 0 started; 1 camera not
  // connected, 2 not streaming, 3 already running, 4 no beam in the newest
  // result, 5 an alignment run is active. The stop ends a running
  // optimisation, waits for it and emits endExposureOptimization.
  int StartExposureOptimized();
  int StartGainOptimized();
  void StopBrightnessOptimized();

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
  void __OpenDatabase();
  void __CreateDevices();
  void __ConnectCameraSignals(int index);
  void __ConnectControl();
  void __PointProfilersAtTables();
  void __RegisterStreamPipes();
  void __CreateEventManagers();
  // Rebuilds the event list from the event tables over [start, end]
  // (busy-work thread; takes the database lock).
  void __LoadEventList(const QDateTime &start, const QDateTime &end);
  void __RecordEvent(const QDateTime &time, const char *table, const char *failure);
  // Ends the frame waits of the event saves (the cameras stopped streaming).
  void __CancelEventFrameWaits();
  void __ReadStartPresetNames();
  void __ChooseSceneGraphBackend();
  void __RegisterTypes();
  void __PublishToQml();
  // Destruction steps.
  void __StopBackgroundWork();
  void __ReleaseDevices();

  // Outgoing streams: registration, the push connections, the views they
  // follow (GUI thread), the sizes, rates and automatic starts at camera
  // streaming start, one field's push.
  void __ConnectStreamPushes();
  void __TrackStreamViews();
  void __PrepareExternalStreams();
  void __PushImageToStream(int field);

  // Frame handlers (acquisition threads) and their connections.
  void ConnectFrameHandlers();
  void __DisconnectFrameHandlers();

  // Busy work. `job` runs on a fresh busy-work thread after the running job
  // has ended; called from the busy-work thread itself it runs inline (with
  // `inline_job` when given, the job's work without its own bracket signals).
  // Guarded: the GUI thread and remote workers cannot start two at once.
  void __StartBusyWork(std::function<void()> job, std::function<void()> inline_job = {});
  static bool __OnBusyWorkThread();
  void __SwitchAppToBeamProfilerTask(bool start_streaming);
  // The database-file jobs (busy-work thread).
  void __CopyDatabaseFileTask(const QUrl &full_path);
  void __LoadDatabaseFileTask(const QUrl &full_path);
  void __ExportHistoryTask(const QDateTime &start, const QDateTime &end, const QUrl &full_path);
  void __ApplyModelTimeRange(int index);

  // Configuration presets. The two with the presets lock held by the caller:
  // the apply of the loaded preset's steps before the statistics window
  // (returns the window's index for the caller to set with both locks
  // released), and the write of the live values as preset `name`.
  int __ApplyLoadedPreset();
  void __WritePreset(const QString &name);
  config_preset::Values __CollectLivePreset();
  // False (and a critical line naming `slot`) for a refused preset name.
  static bool __CheckPresetName(const char *slot, const QString &name);
  void __ConnectAutoSave();
  void __OnAutoSavePresetChanged();
  void __MarkLoadedPresetSaved();
  void __ApplyBeamControlDefaults(int index, std::optional<double> ip_x, std::optional<double> ip_y);
  // Layout presets: the loaded preset into the loaded lists, and `lists` as
  // preset `name` and the loaded lists (settings lock).
  void __ReadLoadedLayoutPreset();
  void __WriteLayoutPreset(const QString &name, LayoutPresetLists lists);

  // Cameras.
  // Reached by the remote key "camera.connected" false too.
  friend class BackendRemoteAccess;
  void DisconnectAllCameras();
  bool ConnectFieldCameras();
  bool ConnectLastConnectedCameras();
  void __ReconnectAllCamerasTask();
  void ApplyCameraSettings(int index, bool connected);
  void OnCameraDeviceLost(int index, QString message);
  bool __BothCamerasConnected() const;
  bool __DisconnectCameraDevice(int index);
  // Serial number of the device camera `index` last had (empty: none).
  std::string __CameraSerial(int index) const;
  QString __CameraKey(int index) const;

  // Mount.
  QString __PortNameForNumber(int number) const;

  // History: replace the lists on the GUI thread and announce them.
  void __SetAlignLists(AlignHistoryLists lists);
  void __SetStreamingLists(StreamingHistoryLists lists);
  void __AfterRemoval(const HistoryRemoval &removal);
  void __StartRemovalJob(std::function<HistoryRemoval()> remove);
  void __StartCountJob();
  void __EmitCountChanges(HistoryCountChange change);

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
  // The last load or save of the loaded preset; guarded by settings_mutex_.
  QDateTime loaded_preset_last_saved_time_;
  // The loaded layout preset's lists; guarded by settings_mutex_.
  LayoutPresetLists loaded_layout_lists_;
  // Unusable preset values already reported ("<preset>/<key>"), so a bad
  // value is told once; guarded by settings_mutex_.
  QStringList unusable_preset_values_told_;
  // The presets lock: each apply, save, rename and reset of a configuration
  // preset runs whole against the others. Recursive, so a receiver on the
  // applying thread may save; no reader takes it. Taken before the settings lock.
  std::recursive_mutex presets_mutex_;
  std::atomic<int> last_connected_mount_com_{-1};

  BackendEnvironment environment_;
  std::shared_ptr<Clock> camera_clock_;

  // The Qt application: a QApplication (not only a GUI application) so that
  // the tray icon and the file dialogs work on desktops without a native tray.
  QApplication app_;

  std::atomic<bool> experimental_mode_{false};

  std::unique_ptr<zandel_sdk::Logger> logger_;

  // The database's page limit as the system settings apply it.
  std::unique_ptr<DatabasePageLimit> database_page_limit_;

  // The bench's mount emulator: it outlives the mount controller that talks
  // to it and the bench layer that reads its counters.
  std::shared_ptr<bench::MountEmulator> mount_emulator_;
  std::shared_ptr<bench::BenchCameraLayer> bench_layer_;
  // The camera system (it closes the camera layer last of the devices).
  std::unique_ptr<zandel_sdk::CameraSystem> camera_system_;
  std::shared_ptr<MountController> mount_;
  // Index 0 near, 1 far.
  std::vector<std::shared_ptr<zandel_sdk::LucidCamera>> cameras_;
  std::vector<std::shared_ptr<zandel_sdk::BeamImageProfiler>> profilers_;
  // The device each camera had last: key and serial number. Written on the
  // GUI and busy-work threads under camera_slots_mutex_.
  struct CameraSlot {
    QString key;
    std::string serial;
  };
  mutable std::mutex camera_slots_mutex_;
  std::array<CameraSlot, 2> camera_slots_;
  // The frame connections (GUI and busy-work threads, under frame_mutex_).
  std::mutex frame_mutex_;
  std::array<QMetaObject::Connection, 2> frame_connections_;
  // The selection dialog's listings and connections (made on first use on
  // the GUI thread; ended by __StopBackgroundWork before the devices go).
  std::unique_ptr<SerialJobQueue> camera_selection_jobs_;

  // Control: settings, the mount's and the database's adapters, the fields,
  // and the loop (which uses all of them and the real clock, so it is
  // declared last).
  ControlSettings control_settings_;
  std::unique_ptr<MountControllerPort> mount_port_;
  BeamDataRunRecorder run_recorder_;
  std::unique_ptr<CameraProfilerField> near_field_;
  std::unique_ptr<CameraProfilerField> far_field_;
  std::unique_ptr<AlignmentLoop> alignment_loop_;
  // Zero-pointing and brightness optimisation, on their adapters and the
  // control clock; stopped and joined by __StopBackgroundWork.
  std::shared_ptr<Clock> control_clock_;
  std::unique_ptr<ZeroPointingMountPort> zero_pointing_port_;
  std::unique_ptr<CameraBrightnessField> brightness_field_;
  std::unique_ptr<MountZeroPointing> zero_pointing_;
  std::unique_ptr<BrightnessOptimizer> brightness_optimizer_;

  std::atomic<bool> is_history_view_mode_{false};
  std::atomic<int> profiling_average_count_{1};
  std::atomic<bool> user_trigger_{false};
  std::atomic<int> trigger_source_{1};
  std::atomic<int> trigger_activation_{2};
  std::atomic<bool> camera_ptp_enabled_{false};
  std::atomic<int> model_time_range_index_{0};
  std::atomic<bool> real_metric_{false};
  std::atomic<bool> database_auto_remove_enabled_{true};

  // History: the storage features, the lists (GUI thread only) and the
  // history-view range (guarded by history_view_mutex_).
  HistoryStorage history_storage_;
  AlignHistoryLists align_lists_;
  StreamingHistoryLists streaming_lists_;
  mutable std::mutex history_view_mutex_;
  QDateTime history_view_start_;
  QDateTime history_view_end_;

  // The outgoing image streams "NearRes" and "FarRes", and the overlay
  // options of the views they show.
  zandel_sdk::ExternalStreamManager pipes_;
  StreamViewOptions stream_views_;

  // The event managers (QML "event1", "event2") at fixed addresses, and the
  // event list ("eventModel"). GUI thread.
  std::array<std::unique_ptr<zandel_sdk::EventManager>, 2> event_managers_;
  zandel_sdk::EventModel event_model_;

  std::atomic<bool> server_auto_run_{false};
  std::atomic<bool> external_stream_near_auto_run_{false};
  std::atomic<bool> external_stream_far_auto_run_{false};
  std::atomic<int> mount_manual_speed_{2};
  std::atomic<bool> startup_background_{false};
  std::atomic<int> app_exit_behavior_{2};
  std::atomic<bool> dark_mode_{false};
  std::atomic<bool> auto_save_preset_{false};
  // Saves the loaded preset while autoSavePreset is on (GUI thread).
  QTimer auto_save_timer_;

  std::shared_ptr<QStringListModel> com_port_names_;

  // Busy work: the thread of the current or last job. busy_work_mutex_ guards
  // the start of a job (the wait for the running one included), so the GUI
  // thread and remote workers start one at a time.
  std::mutex busy_work_mutex_;
  std::unique_ptr<QThread> busy_work_thread_;
  std::atomic<bool> busy_work_running_{false};

  // The remote server: the services keep shared copies of the cameras,
  // profilers and mount, so it is declared after the devices and goes before
  // them; nothing it holds can reach the camera layer after that is closed.
  // The services reach this Backend through remote_access_, which outlives it.
  BackendRemoteAccess remote_access_{*this};
  GrpcServer server_;

  // The QML engine: made last, and destroyed first, in the destructor's body
  // before the devices are released, so no binding of a window can read a
  // camera, profiler or the mount (the context objects) once they are gone.
  std::unique_ptr<QQmlApplicationEngine> engine_ = std::make_unique<QQmlApplicationEngine>();
};

// Backend: the one background job at a time ("busy work"), the start-up job
// and the switches between live profiling and the history viewer.
#include <QDebug>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "backend.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "logger.h"
#include "lucid_camera.h"
#include "mount_controller.h"

namespace {
// Set on the busy-work thread while its job runs: an operation that would
// start a job from inside the running one does its work inline instead.
thread_local bool t_on_busy_work = false;

// The log's handler loses a line it cannot write without a word (it must
// never fail the code that logs): each start-up job checks that the log file
// can be written, and a log that cannot be is told once in the process.
std::atomic<bool> g_log_fault_told{false};

QString LogFileFault() {
  const QString path = zandel_sdk::Logger::GetLogFilePath();
  if (path.isEmpty()) return QString();
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) return QString();
  return QStringLiteral("The log file %1 cannot be written: %2. Nothing is logged to it.")
      .arg(path, file.errorString());
}

zandel_sdk::BeamDataModel *Model(const char *table) {
  return BeamDataContainer::GetDataModel(QString::fromUtf8(table));
}
}  // namespace

bool Backend::__OnBusyWorkThread() { return t_on_busy_work; }

void Backend::__StartBusyWork(std::function<void()> job, std::function<void()> inline_job) {
  if (t_on_busy_work) {
    (inline_job ? inline_job : job)();
    return;
  }
  // Held across the wait for the running job, so a remote worker and the GUI
  // thread cannot both see the thread finished and start two jobs.
  std::lock_guard<std::mutex> lock(busy_work_mutex_);
  if (busy_work_thread_) {
    busy_work_thread_->wait();
    busy_work_thread_.reset();
  }
  busy_work_running_ = true;
  std::unique_ptr<QThread> thread(QThread::create([this, job = std::move(job)] {
    t_on_busy_work = true;
    job();
    t_on_busy_work = false;
    busy_work_running_ = false;
  }));
  // The second announcement comes once the thread has finished, on the GUI
  // thread; the flag is already false by then.
  connect(
      thread.get(), &QThread::finished, this, [this] { emit busyWorkRunningChanged(); },
      Qt::QueuedConnection);
  busy_work_thread_ = std::move(thread);
  busy_work_thread_->start(QThread::InheritPriority);
}

void Backend::WaitForBusyWork() {
  if (t_on_busy_work) return;
  std::lock_guard<std::mutex> lock(busy_work_mutex_);
  if (busy_work_thread_) busy_work_thread_->wait();
}

void Backend::InitQml() {
  SetTriggerActivation(zandel_sdk::LucidCamera::TRIGGERACTIVATION_FALLINGEDGE);
  LoadSystemSettings();
  emit settingsRootChanged(GetSettingsRoot());
  emit availableSettingsNameListChanged(GetAvailableSettingsNameList());
  emit availableLayoutPresetListChanged(GetAvailableLayoutPresetList());
  const QString layout = GetLoadedLayoutPreset();
  if (!layout.isEmpty() && __CheckPresetName("InitQml", layout)) {
    __ReadLoadedLayoutPreset();
    emit layoutPresetLoaded(layout);
  }
  SwitchAppToBeamProfiler(true, false);
}

bool Backend::SwitchAppToBeamProfiler(bool connect_device, bool start_streaming) {
  qInfo() << "Switch app to beam profiler mode";
  emit startBusyWork(QStringLiteral("Disconnect cameras..."));
  DisconnectAllCameras();
  if (connect_device) {
    __StartBusyWork([this, start_streaming] { __SwitchAppToBeamProfilerTask(start_streaming); });
  } else {
    // Only while the main window closes from the history viewer: no
    // endBusyWork follows, the window stays disabled.
    LoadConfigSettings(GetLoadedSettingsName());
  }
  is_history_view_mode_ = false;
  emit isHistoryViewModeChanged(false);
  return true;
}

void Backend::__SwitchAppToBeamProfilerTask(bool start_streaming) {
  emit busyWorkRunningChanged();
  emit startBusyWork(QStringLiteral("Construct model..."));
  __ApplyModelTimeRange(model_time_range_index_);
  event_model_.Clear();

  emit startBusyWork(QStringLiteral("Load settings..."));
  LoadConfigSettings(GetLoadedSettingsName());

  emit startBusyWork(QStringLiteral("Connect cameras..."));
  bool cameras_ok = ConnectFieldCameras();
  if (!cameras_ok) {
    camera_clock_->SleepFor(250);
    cameras_ok = ConnectLastConnectedCameras();
  }

  emit startBusyWork(QStringLiteral("Connect mirror-mount..."));
  const bool mount_ok = ConnectMount(QString());

  if (!cameras_ok) qCritical() << "Camera connection failed";
  if (!mount_ok) qCritical() << "Mirror mount connection failed";
  // A database file that cannot be used records nothing: the operator is
  // told which file and why, once, and the start counts as failed.
  const bool database_ok = BeamDataContainer::IsOpen();
  const QString database_fault = BeamDataContainer::TakeOpenFailureMessage();
  if (!database_fault.isEmpty()) {
    qCritical().noquote() << database_fault;
    emit errorMessageInvoked(database_fault, false, false);
  }
  const QString log_fault = LogFileFault();
  if (!log_fault.isEmpty() && !g_log_fault_told.exchange(true)) {
    std::fprintf(stderr, "%s\n", log_fault.toLocal8Bit().constData());
    emit errorMessageInvoked(log_fault, false, false);
  }

  emit startBusyWork(QStringLiteral("Load settings..."));
  LoadConfigSettings(GetLoadedSettingsName());

  if (start_streaming) {
    emit startBusyWork(QStringLiteral("Start streaming..."));
    StartCameraStreaming();
  }
  emit endBusyWork(cameras_ok && mount_ok && database_ok, QStringLiteral("Done"));
}

void Backend::__ApplyModelTimeRange(int index) {
  zandel_sdk::BeamDataModel *near_model = Model(BeamDataContainer::kNearTable);
  zandel_sdk::BeamDataModel *far_model = Model(BeamDataContainer::kFarTable);
  if (near_model && far_model) {
    near_model->SetTimeRange(index);
    far_model->SetTimeRange(index);
  }
}

void Backend::SwitchAppToAutoAlignHistoryViewer() {
  qInfo() << "Switch app to auto align history viewer mode";
  emit startBusyWork(QStringLiteral("Prepare data..."));
  if (IsAutoAligning()) {
    qCritical()
        << "Backend::SwitchAppToAutoAlignHistoryViewer failed: Unable to switch while auto-aligning mode.";
    // Refused: the busy state ends, and says the switch did not happen.
    emit endBusyWork(false, QStringLiteral("Done"));
    return;
  }
  emit startBusyWork(QStringLiteral("Disconnect devices..."));
  DisconnectAllCameras();
  mount_->Disconnect();
  is_history_view_mode_ = true;
  emit isHistoryViewModeChanged(true);
  // No endBusyWork: ViewHistory's job ends the busy state.
}

void Backend::SetModelTimeRangeIndex(int index) {
  if (index == model_time_range_index_) return;
  if (index < zandel_sdk::BeamDataModel::TIMERANGE_LAST30SECS ||
      index > zandel_sdk::BeamDataModel::TIMERANGE_CUSTOM) {
    qCritical() << "Backend::SetModelTimeRangeIndex error: no such time range" << index;
    return;
  }
  const auto apply = [this, index] {
    // No frame reaches a model while its window is rebuilt.
    __DisconnectFrameHandlers();
    model_time_range_index_ = index;
    __ApplyModelTimeRange(index);
    ConnectFrameHandlers();
    emit modelTimeRangeIndexChanged(index);
  };
  if (!__OnBusyWorkThread()) {
    // The step text goes out before the job can end, so the busy state is
    // always opened before it is closed.
    WaitForBusyWork();
    emit startBusyWork(QStringLiteral("Construct model..."));
  }
  // Inside a running job (a preset applied by the start-up job) only the
  // work runs, without a job of its own.
  __StartBusyWork(
      [this, apply] {
        emit busyWorkRunningChanged();
        apply();
        emit endBusyWork(true, QStringLiteral("Done"));
      },
      apply);
}

#include "event_manager.h"

#include <QDebug>
#include <QDir>
#include <mutex>
#include <system_error>

#include "event_frame_writer.h"
#include "event_paths.h"

namespace zandel_sdk {
namespace {
const char kSaveFailure[] = "Event occured, but cannot save as image files.";
}  // namespace

EventManager::EventManager(QObject *parent) : QObject(parent) {}

EventManager::~EventManager() {
  destroying_ = true;
  cancel_wait_ = true;
  if (model_) model_->CancelFrameWaits();
  if (save_thread_.joinable()) save_thread_.join();
  if (listening_ && model_) model_->SetFrameWindowCollection(false);
}

QStringList EventManager::GetDataTargetIndexList() const {
  QStringList list;
  for (const EventEntry &e : rules_.Entries()) list << QString::number(e.data_index);
  return list;
}

QStringList EventManager::GetComparisonTargetIndexList() const {
  QStringList list;
  for (const EventEntry &e : rules_.Entries()) list << QString::number(e.comp_index);
  return list;
}

QStringList EventManager::GetValueTargetList() const {
  QStringList list;
  for (const EventEntry &e : rules_.Entries()) list << QString::number(e.value, 'g', 6);
  return list;
}

QStringList EventManager::GetHandleTypeIndexList() const {
  QStringList list;
  for (const EventEntry &e : rules_.Entries()) list << QString::number(e.handle_type);
  return list;
}

void EventManager::SetFileSaveRoot(const std::string &root) {
  const std::string normalised = NormaliseEventRoot(root);
  if (normalised == file_save_root_) return;
  file_save_root_ = normalised;
  emit fileSaveRootChanged();
}

void EventManager::SetDataModel(BeamDataModel *model) { model_ = model; }

void EventManager::CancelFrameWait() {
  cancel_wait_ = true;
  if (model_) model_->CancelFrameWaits();
}

void EventManager::WaitForSave() {
  if (save_thread_.joinable()) save_thread_.join();
}

bool EventManager::StartListening() {
  qDebug() << "EventManager::StartListening";
  if (listening_) return false;
  if (!model_) {
    emit listeningChanged();
    return false;
  }
  // The model keeps the frames around each fired profile from now on, so a
  // save that starts late still writes the frames of its own event.
  model_->SetFrameWindowCollection(true);
  listening_connection_ = connect(model_, &BeamDataModel::eventOccured, this, &EventManager::OnEventOccured,
                                  Qt::QueuedConnection);
  listening_ = true;
  emit listeningChanged();
  return true;
}

void EventManager::StopListening() {
  disconnect(listening_connection_);
  if (listening_ && model_) model_->SetFrameWindowCollection(false);
  listening_ = false;
  emit listeningChanged();
}

void EventManager::AddEvent(int data_index, int comp_index, double value, int handle_type) {
  if (!model_) return;
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(model_->GetModelLock());
    added = rules_.Add(EventEntry{data_index, comp_index, value, handle_type}, &model_->EventConditions());
  }
  if (added) emit listChanged();
}

void EventManager::RemoveEvent(int event_index) {
  if (event_index < 0 || event_index >= rules_.Count() || !model_) return;
  {
    std::lock_guard<std::mutex> lock(model_->GetModelLock());
    rules_.Remove(event_index, &model_->EventConditions());
  }
  emit listChanged();
}

void EventManager::ChangeEvent(int event_index, int data_index, int comp_index, double value,
                               int handle_type) {
  if (event_index < 0 || event_index >= rules_.Count() || !model_) return;
  {
    std::lock_guard<std::mutex> lock(model_->GetModelLock());
    rules_.Change(event_index, EventEntry{data_index, comp_index, value, handle_type},
                  &model_->EventConditions());
  }
  emit listChanged();
}

void EventManager::ClearEvent() {
  if (!model_) return;
  {
    std::lock_guard<std::mutex> lock(model_->GetModelLock());
    rules_.Clear(&model_->EventConditions());
  }
  emit listChanged();
}

void EventManager::OnEventOccured(std::shared_ptr<MetaImage> image, EventCondition condition) {
  // An occurrence already queued when listening stopped is not handled.
  if (!image || !listening_) return;
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(image->time);
  bool started = false;
  for (const EventEntry &rule : rules_.Entries()) {
    if (!SameCondition(rule.Condition(), condition)) continue;
    if (rule.handle_type != EVENTHANDLETYPE_RECORD || !model_) continue;
    // One occurrence at a time: those arriving during a save are dropped.
    if (saving_) continue;
    saving_ = true;
    cancel_wait_ = false;
    if (save_thread_.joinable()) save_thread_.join();
    try {
      save_thread_ = std::thread(&EventManager::SaveEventImages, this, image, time);
      started = true;
      saving_image_ = image.get();
    } catch (const std::system_error &) {
      qCritical().noquote() << kSaveFailure;
      saving_ = false;
      break;
    }
  }
  // The model holds the frames around each fired profile until told: an
  // occurrence that is not saved gives its window up (another condition of
  // the profile being saved keeps it).
  if (!started && model_ && image.get() != saving_image_) model_->ReleaseFrameWindow(image.get());
}

std::vector<cv::Mat> EventManager::__CollectFrames(const MetaImage *image, bool *complete) {
  bool found = false;
  std::vector<cv::Mat> frames =
      model_->TakeFrameWindow(image, BeamDataModel::kDefaultFrameWaitMs, &cancel_wait_, &found, complete);
  if (found || destroying_) return frames;
  // The model no longer holds this profile's window (newer events pushed it
  // out): the ring once five more frames have come is the nearest we have.
  qWarning().noquote() << "EventManager: the frames around the event at" << image->time
                       << "are gone; saving the most recent frames";
  return model_->CopyRecentFrames(BeamDataModel::kFramesAround, BeamDataModel::kDefaultFrameWaitMs,
                                  &cancel_wait_, complete);
}

void EventManager::SaveEventImages(std::shared_ptr<MetaImage> image, QDateTime time) {
  try {
    bool complete = false;
    const std::vector<cv::Mat> frames = __CollectFrames(image.get(), &complete);
    if (destroying_) {
      saving_ = false;
      return;
    }
    const QString folder =
        QDir::cleanPath(GetFileSaveRoot() + QString::fromStdString(EventFolderName(image->time)));
    const EventFrameWriteResult result = WriteEventFrames(folder, frames);
    if (!result.folder_made || result.failed > 0)
      qCritical().noquote() << kSaveFailure << folder << "(" << result.failed << "of"
                            << (result.written + result.failed) << "frames not written)";
    if (!complete)
      qWarning().noquote() << "EventManager: the event at" << image->time << "was saved with"
                           << result.written << "frames: the frames after it stopped coming";
  } catch (const std::exception &e) {
    qCritical().noquote() << kSaveFailure << e.what();
  }
  saving_ = false;
  if (destroying_) return;
  // Reported on the manager's own thread, so that receivers connected
  // directly (a signal spy, a QML handler) never run beside the GUI thread;
  // a report still queued when the manager is destroyed goes with it.
  QMetaObject::invokeMethod(
      this, [this, time] { emit eventHandled(time); }, Qt::QueuedConnection);
}

}  // namespace zandel_sdk

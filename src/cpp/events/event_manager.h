#pragma once
// The event rules of one field and the recording of its events: the rules'
// conditions go into the field's BeamDataModel, which tests them on every live
// profile; once listening, each firing of a "record" rule saves the frames
// around the profile as PNG files in a folder named after its time, on a save
// thread of its own, and then reports the time with eventHandled.
//
// Threads: the properties, the invokables, SetFileSaveRoot, SetDataModel and
// OnEventOccured run on the GUI thread (the manager's thread). One save thread
// at a time; it reads the root and the model and posts eventHandled to the
// manager's thread, which emits it there. Locks: the model's lock around every change of its condition
// list; the model's frame lock inside its frame calls.
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "beam_data_model.h"
#include "event_rules.h"
#include "meta_image.h"

namespace zandel_sdk {

class EventManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(int listCount READ GetListCount NOTIFY listChanged)
  Q_PROPERTY(bool listening READ IsListening NOTIFY listeningChanged)
  Q_PROPERTY(QStringList dataTargetIndexList READ GetDataTargetIndexList NOTIFY listChanged)
  Q_PROPERTY(QStringList comparisonTargetIndexList READ GetComparisonTargetIndexList NOTIFY listChanged)
  Q_PROPERTY(QStringList valueTargetList READ GetValueTargetList NOTIFY listChanged)
  Q_PROPERTY(QStringList handleTypeIndexList READ GetHandleTypeIndexList NOTIFY listChanged)
  Q_PROPERTY(QString fileSaveRoot READ GetFileSaveRoot NOTIFY fileSaveRootChanged)

 public:
  enum EventHandleType {
    EVENTHANDLETYPE_RECORD = 0,
    EVENTHANDLETYPE_EMAIL = 1,
  };
  Q_ENUM(EventHandleType)

  explicit EventManager(QObject *parent = nullptr);
  // Ends a save that still waits for frames at once (nothing is written or
  // reported) and joins the save thread.
  ~EventManager() override;
  EventManager(const EventManager &) = delete;
  EventManager &operator=(const EventManager &) = delete;

  int GetListCount() const { return rules_.Count(); }
  bool IsListening() const { return listening_; }
  QStringList GetDataTargetIndexList() const;
  QStringList GetComparisonTargetIndexList() const;
  QStringList GetValueTargetList() const;
  QStringList GetHandleTypeIndexList() const;
  QString GetFileSaveRoot() const { return QString::fromStdString(file_save_root_); }

  // Stores the root with a trailing "/" unless it ends with "/" or "\" (an
  // empty root becomes "/"); emits fileSaveRootChanged only on a change. UTF-8.
  void SetFileSaveRoot(const std::string &root);
  // The field's model (not owned; it outlives the manager). Set once.
  void SetDataModel(BeamDataModel *model);
  BeamDataModel *GetDataModel() const { return model_; }

  // The camera stopped: a save waiting for the frames after its event stops
  // waiting, writes what it has and is reported. Any thread.
  void CancelFrameWait();
  // A save thread is at work. Any thread.
  bool IsSaving() const { return saving_; }
  // Waits until the running save thread, if any, has ended. GUI thread.
  void WaitForSave();

  Q_INVOKABLE bool StartListening();
  Q_INVOKABLE void StopListening();
  Q_INVOKABLE void AddEvent(int data_index, int comp_index, double value, int handle_type);
  Q_INVOKABLE void RemoveEvent(int event_index);
  Q_INVOKABLE void ChangeEvent(int event_index, int data_index, int comp_index, double value,
                               int handle_type);
  Q_INVOKABLE void ClearEvent();

  // The reaction to the model's eventOccured, queued to the GUI thread.
  void OnEventOccured(std::shared_ptr<MetaImage> image, EventCondition condition);

 signals:
  void listChanged();
  void listeningChanged();
  void eventHandled(QDateTime time);
  void fileSaveRootChanged();

 private:
  void SaveEventImages(std::shared_ptr<MetaImage> image, QDateTime time);
  std::vector<cv::Mat> __CollectFrames(const MetaImage *image, bool *complete);

  BeamDataModel *model_ = nullptr;
  EventRules rules_;
  QMetaObject::Connection listening_connection_;
  bool listening_ = false;
  std::string file_save_root_;
  std::atomic<bool> saving_{false};
  std::atomic<bool> cancel_wait_{false};
  std::atomic<bool> destroying_{false};
  std::thread save_thread_;
  // The profile of the last save started (GUI thread; compared, never read).
  const MetaImage *saving_image_ = nullptr;
};

}  // namespace zandel_sdk

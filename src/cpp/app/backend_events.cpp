// Backend: the event managers of the two fields, their roots and models, and
// the storing of the events they report.
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include "backend.h"
#include "beam_data_container.h"
#include "event_folders.h"

void Backend::__CreateEventManagers() {
  const char *tables[2] = {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable};
  for (int field = 0; field < 2; ++field) {
    event_managers_[field] = std::make_unique<zandel_sdk::EventManager>();
    event_managers_[field]->SetDataModel(BeamDataContainer::GetDataModel(QString::fromUtf8(tables[field])));
    // The history removal deletes the folders under the same roots. Without
    // a database folder the roots lie in the application-data folder, never
    // at the filesystem's root.
    QString root = EventFolders::FieldRoot(field);
    if (root.isEmpty())
      root = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                 .filePath(QString::fromUtf8(field == 0 ? "events/near/" : "events/far/"));
    event_managers_[field]->SetFileSaveRoot(root.toStdString());
  }
  connect(event_managers_[0].get(), &zandel_sdk::EventManager::eventHandled, this,
          &Backend::RecordNearFieldEvent);
  connect(event_managers_[1].get(), &zandel_sdk::EventManager::eventHandled, this,
          &Backend::RecordFarFieldEvent);
}

void Backend::RecordNearFieldEvent(QDateTime time) {
  __RecordEvent(time, BeamDataContainer::kNearEventTable, "Failed to record near-field event");
}

void Backend::RecordFarFieldEvent(QDateTime time) {
  __RecordEvent(time, BeamDataContainer::kFarEventTable, "Failed to record far-field event");
}

void Backend::__RecordEvent(const QDateTime &time, const char *table, const char *failure) {
  const qint64 t = time.toMSecsSinceEpoch();
  const QString name = QString::fromUtf8(table);
  {
    DatabaseQueryGuard guard;
    if (!zandel_sdk::EventModel::StoreEvent(guard.query(), name, t))
      qCritical().noquote() << failure << guard->lastError().text();
  }
  event_model_.Add(t, name);
}

void Backend::__CancelEventFrameWaits() {
  for (const auto &manager : event_managers_)
    if (manager) manager->CancelFrameWait();
}

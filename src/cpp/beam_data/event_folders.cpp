/*
 * Builds the event folder paths, sums file sizes beneath a folder and deletes event folders by
 * time range. Both paths derive from the container's database folder, so while that is empty,
 * EventsFolder and FieldRoot are empty too. RemoveInRange deletes only after its checks on the
 * names and then on the resolved paths have passed.
 */
#include "event_folders.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "beam_data_container.h"
#include "history_rules.h"

QString EventFolders::EventsFolder() {
  const QString folder = BeamDataContainer::GetDatabaseFolder();
  if (folder.isEmpty()) return QString();
  return folder + "/events";
}

QString EventFolders::FieldRoot(int field) {
  const QString events = EventsFolder();
  if (events.isEmpty() || field < 0 || field > 1) return QString();
  return events + (field == 0 ? "/near/" : "/far/");
}

int64_t EventFolders::TotalFileBytes(const QString &folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
  int64_t sum = 0;
  // Without FollowSymlinks the iterator does not descend into linked folders;
  // NoSymLinks leaves linked files out of the sum.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    sum += it.fileInfo().size();
  }
  return sum;
}

int EventFolders::RemoveInRange(const QString &root, const QString &events_folder, int64_t start_ms,
                                int64_t end_ms) {
  if (root.trimmed().isEmpty() || events_folder.trimmed().isEmpty()) {
    qCritical() << "EventFolders::RemoveInRange error: refused an empty folder" << root << events_folder;
    return -1;
  }
  if (QDir(root).isRoot() || QDir(events_folder).isRoot()) {
    qCritical() << "EventFolders::RemoveInRange error: refused a filesystem root" << root << events_folder;
    return -1;
  }
  const QFileInfo root_info(root);
  if (!root_info.exists()) return 0;
  // Canonical paths have links and ".." resolved, so a linked root is judged by its target; a path
  // that does not exist gives an empty string.
  const QString base = QFileInfo(events_folder).canonicalFilePath();
  const QString resolved = root_info.canonicalFilePath();
  // The added slash keeps siblings out: with base /data/events, /data/events/near passes, while
  // /data/events_old and /data/events itself are refused.
  if (base.isEmpty() || resolved.isEmpty() || QDir(base).isRoot() || !resolved.startsWith(base + "/")) {
    qCritical() << "EventFolders::RemoveInRange error: the folder is not beneath the events folder" << root
                << events_folder;
    return -1;
  }
  int removed = 0;
  const QFileInfoList entries =
      QDir(resolved).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo &entry : entries) {
    if (entry.isSymLink()) continue;
    const auto time = zandel_sdk::EventFolderTime(entry.fileName().toStdString());
    // Both ends count: for 1000 to 2000, folder 2000 goes and 2001 stays.
    if (!time || *time < start_ms || *time > end_ms) continue;
    // A folder that fails is logged and not counted, and the loop goes on.
    if (QDir(entry.absoluteFilePath()).removeRecursively())
      ++removed;
    else
      qWarning() << "EventFolders::RemoveInRange error: failed to remove" << entry.absoluteFilePath();
  }
  return removed;
}

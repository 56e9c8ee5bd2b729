// Backend: the database file's backup (a compacted copy to a chosen file),
// restore (a tested file put in its place) and the CSV export of a range,
// each as the one busy-work job.
//
// The database file is never at risk: a backup may not target the database
// file or its side files; a restore copies the candidate next to the
// database first, moves the current file (and any side file) to ".backups",
// renames the copy into place and only then removes ".backups", moving
// everything back when a step fails. Threads: the slots on the GUI thread
// (or a remote worker); the jobs on the busy-work thread.
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <string>
#include <vector>

#include "backend.h"
#include "beam_data_container.h"
#include "database_candidate_check.h"
#include "database_file_copy.h"

namespace {

std::string Std(const QString &s) { return s.toLocal8Bit().toStdString(); }
QString Qs(const std::string &s) { return QString::fromLocal8Bit(s.c_str()); }

// The database file's companions that SQLite keeps beside it.
const char *const kSideSuffixes[] = {"-wal", "-shm"};
constexpr const char *kBackupSuffix = ".backups";

QString DatabaseFileName() { return QString::fromUtf8(BeamDataContainer::kDatabaseFileName); }

}  // namespace

bool Backend::CheckDatabaseFile(QUrl full_path) {
  const QString path = full_path.toLocalFile();
  qInfo().noquote() << "Target db for checking: " + full_path.fileName() + ", " + path;
  const QString refusal = database_candidate::Refusal(path);
  if (refusal.isEmpty()) return true;
  qCritical().noquote() << " >> " + refusal;
  return false;
}

void Backend::CopyDatabaseFileAs(QUrl full_path) {
  qInfo() << "Copy database file as" << full_path;
  WaitForBusyWork();
  __StartBusyWork([this, full_path] { __CopyDatabaseFileTask(full_path); });
}

void Backend::LoadDatabaseFile(QUrl full_path) {
  qInfo() << "Load database file from" << full_path;
  WaitForBusyWork();
  __StartBusyWork([this, full_path] { __LoadDatabaseFileTask(full_path); });
}

void Backend::ExportHistoryToCsv(QDateTime start, QDateTime end, QUrl full_path) {
  qInfo() << "Export history between " << start << "and" << end;
  WaitForBusyWork();
  emit startBusyWork(QStringLiteral("Export data to file..."));
  __StartBusyWork([this, start, end, full_path] { __ExportHistoryTask(start, end, full_path); });
}

void Backend::__CopyDatabaseFileTask(const QUrl &full_path) {
  emit busyWorkRunningChanged();
  emit startBusyWork(QStringLiteral("Copy database file..."));
  const QString source = BeamDataContainer::GetDatabasePath();
  const QString target = full_path.toLocalFile();
  std::vector<std::string> own_files = {Std(source), Std(source + kBackupSuffix)};
  for (const char *suffix : kSideSuffixes) own_files.push_back(Std(source + suffix));
  const auto refuse = [this](const QString &error) {
    emit errorMessageInvoked(QStringLiteral("Failed to save file: ") + error, false, false);
    qInfo().noquote() << "Failed to save database file:" << error;
  };
  if (target.isEmpty()) {
    refuse(QStringLiteral("not a local file: ") + full_path.toString());
    emit endBusyWork(false, QStringLiteral("Done"));
    return;
  }
  // Checked before anything is closed or touched: replacing the database's
  // own file would lose the recording.
  if (database_files::IsOneOf(Std(target), own_files)) {
    refuse(target + QStringLiteral(": the target is the database file itself or one of its own files"));
    emit endBusyWork(false, QStringLiteral("Done"));
    return;
  }
  BeamDataContainer::Close();
  std::string error;
  const bool ok = database_files::CopyFileReplacing(Std(source), Std(target), &error);
  if (ok) {
    qInfo().noquote() << "Success to save database file as" << target;
    emit openExternalUrl(full_path.adjusted(QUrl::RemoveFilename));
  } else {
    refuse(Qs(error));
  }
  BeamDataContainer::Initialize(DatabaseFileName());
  emit endBusyWork(ok, QStringLiteral("Done"));
}

void Backend::__LoadDatabaseFileTask(const QUrl &full_path) {
  emit busyWorkRunningChanged();
  const auto fail = [this](const QString &message) {
    qCritical().noquote() << message;
    emit errorMessageInvoked(message, false, false);
    emit endBusyWork(false, QStringLiteral("Done"));
  };
  if (!CheckDatabaseFile(full_path)) {
    fail(QStringLiteral("The file ") + full_path.fileName() +
         QStringLiteral(" cannot be loaded since it is not in the correct file format or has been externally "
                        "modified."));
    return;
  }
  emit startBusyWork(QStringLiteral("Copy database file..."));
  const QString candidate = full_path.toLocalFile();
  const QString database = BeamDataContainer::GetDatabasePath();
  const QString folder = BeamDataContainer::GetDatabaseFolder();
  const QString aside = database + kBackupSuffix;
  BeamDataContainer::Close();
  camera_clock_->SleepFor(1000);

  // 1. The candidate copied beside the database, complete and synced.
  std::string temporary, error;
  if (!database_files::CopyToTemporary(Std(candidate), Std(folder), &temporary, &error)) {
    BeamDataContainer::Initialize(DatabaseFileName());
    fail(QStringLiteral("Failed to copy the database file: ") + Qs(error));
    return;
  }
  // 2. The current file and its side files moved to ".backups" (back again
  //    when a move fails), so no stale log is replayed into the new file.
  std::vector<std::pair<std::string, std::string>> moved;
  const auto move_back = [&moved] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::string ignored;
      database_files::RenameFile(it->second, it->first, &ignored);
    }
    moved.clear();
  };
  std::vector<std::pair<std::string, std::string>> moves = {{Std(database), Std(aside)}};
  for (const char *suffix : kSideSuffixes)
    if (database_files::PathExists(Std(database + suffix)))
      moves.push_back({Std(database + suffix), Std(aside + suffix)});
  for (const auto &[from, to] : moves) {
    if (!database_files::RenameFile(from, to, &error)) {
      move_back();
      QFile::remove(Qs(temporary));
      BeamDataContainer::Initialize(DatabaseFileName());
      fail(QStringLiteral("Failed to backup current database: ") + Qs(error));
      return;
    }
    moved.push_back({from, to});
  }
  // 3. The copy renamed into place: the database path never holds a part.
  if (!database_files::RenameFile(temporary, Std(database), &error)) {
    QFile::remove(Qs(temporary));
    move_back();
    BeamDataContainer::Initialize(DatabaseFileName());
    fail(QStringLiteral("Failed to copy the database file: ") + Qs(error));
    return;
  }
  for (const auto &entry : moved) QFile::remove(Qs(entry.second));
  BeamDataContainer::Initialize(DatabaseFileName());
  ReloadAlignHistoryList();
  ReloadStreamingHistoryList();
  emit endBusyWork(true, QStringLiteral("Done"));
}

void Backend::__ExportHistoryTask(const QDateTime &start, const QDateTime &end, const QUrl &full_path) {
  emit busyWorkRunningChanged();
  const QString path = full_path.toLocalFile();
  // An empty range writes no file and still counts as done.
  if (start < end) {
    for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
      QString error;
      const QString file = path + "_" + QString::fromUtf8(table) + ".csv";
      if (!BeamDataContainer::ExportTableToCsv(QString::fromUtf8(table), file, start, end, &error)) {
        if (error.isEmpty()) error = QStringLiteral("the table cannot be exported");
        qCritical().noquote() << "Export history error:" << file << error;
        emit errorMessageInvoked(QStringLiteral("Failed to save file: ") + file + ": " + error, false, false);
        emit endBusyWork(false, QStringLiteral("Done"));
        return;
      }
    }
  }
  emit openExternalUrl(full_path.adjusted(QUrl::RemoveFilename));
  emit endBusyWork(true, QStringLiteral("Done"));
}

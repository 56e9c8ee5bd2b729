/*
 * Keeps the last log entry and the log file's location: Publish replaces the whole entry and
 * announces it, the entry's own setters stay silent, and the folder and file setters announce only
 * a real change.
 */
#include "log_emitter.h"

namespace zandel_sdk {

LogEmitter::LogEmitter(QObject *parent) : QObject(parent) {}

QDateTime LogEmitter::GetTime() const { return time_; }
QString LogEmitter::GetType() const { return type_; }
QString LogEmitter::GetMessage() const { return message_; }
QString LogEmitter::GetSaveDir() const { return save_dir_; }
QString LogEmitter::GetSaveFile() const { return save_file_; }

void LogEmitter::SetTime(const QDateTime &time) {
  if (time_ != time) time_ = time;
}

void LogEmitter::SetType(const QString &type) {
  if (type_ != type) type_ = type;
}

void LogEmitter::SetMessage(const QString &message) {
  if (message_ != message) message_ = message;
}

void LogEmitter::SetSaveDir(const QString &dir) {
  if (save_dir_ == dir) return;
  save_dir_ = dir;
  emit saveDirChanged();
}

void LogEmitter::SetSaveFile(const QString &file) {
  if (save_file_ == file) return;
  save_file_ = file;
  emit saveFileChanged();
}

void LogEmitter::Publish(const QDateTime &time, const QString &type, const QString &message) {
  time_ = time;
  type_ = type;
  message_ = message;
  // Emitted after all three members are stored, so a directly called receiver reads the same entry
  // through the getters.
  emit changed(time, type, message);
}

}  // namespace zandel_sdk

#pragma once
// The process-wide view of the log for the user interface and the remote log
// subscription: the last shown entry and the log file's folder and name.
#include <QDateTime>
#include <QObject>
#include <QString>

namespace zandel_sdk {

class LogEmitter : public QObject {
  Q_OBJECT
  // Moment, level text and text of the last shown entry; `changed` announces
  // each entry with copies of the three values (a queued receiver must use the
  // arguments: the properties may already hold a later entry).
  Q_PROPERTY(QDateTime time READ GetTime WRITE SetTime NOTIFY changed)
  Q_PROPERTY(QString type READ GetType WRITE SetType NOTIFY changed)
  Q_PROPERTY(QString message READ GetMessage WRITE SetMessage NOTIFY changed)
  // The log folder and the log file's name, fixed when the log starts.
  Q_PROPERTY(QString saveDir READ GetSaveDir WRITE SetSaveDir NOTIFY saveDirChanged)
  Q_PROPERTY(QString saveFile READ GetSaveFile WRITE SetSaveFile NOTIFY saveFileChanged)

 public:
  explicit LogEmitter(QObject *parent = nullptr);

  // The getters and setters are called on the GUI thread (QML); the message
  // handler updates the entry on the logging thread under the log lock.
  QDateTime GetTime() const;
  QString GetType() const;
  QString GetMessage() const;
  QString GetSaveDir() const;
  QString GetSaveFile() const;

  // Store a different value; emit nothing.
  void SetTime(const QDateTime &time);
  void SetType(const QString &type);
  void SetMessage(const QString &message);
  // Store a different value and emit its own signal.
  void SetSaveDir(const QString &dir);
  void SetSaveFile(const QString &file);

  // Called by the message handler with the log lock held: store the entry and
  // emit `changed` with copies of its values.
  void Publish(const QDateTime &time, const QString &type, const QString &message);

 signals:
  void changed(QDateTime time, QString type, QString message);
  void saveDirChanged();
  void saveFileChanged();

 private:
  QDateTime time_;
  QString type_;
  QString message_;
  QString save_dir_;
  QString save_file_;
};

}  // namespace zandel_sdk

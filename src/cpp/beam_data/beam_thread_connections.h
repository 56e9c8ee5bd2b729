#pragma once
// The per-thread connections of BeamDataContainer. Qt SQL allows a connection
// only on the thread that made it, so each thread that touches the file gets
// its own, keyed by the thread. Everything here runs with the database lock
// held by the caller; the lock itself lives here so that a thread's exit can
// close its connection under it.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct BeamThreadConnection {
  QString name;
  QSqlDatabase database;
  std::unique_ptr<QSqlQuery> query;  // the thread's shared query
  uint64_t applied_limit_generation = 0;
};

class BeamThreadConnections {
 public:
  BeamThreadConnections() = delete;

  // The one recursive database lock (never destroyed, so a thread that ends
  // during process exit can still take it).
  static std::recursive_mutex &Lock();

  // The calling thread's connection, or null.
  static BeamThreadConnection *Find();
  // Adds and opens a "QSQLITE" connection for the calling thread on `path`,
  // named `name`; registers the close at thread exit. Null on failure (the
  // connection is removed again); `open_failed` tells a failed open from an
  // invalid connection, `open_error` (when given) receives the driver's error.
  static BeamThreadConnection *Create(const QString &name, const QString &path, bool *open_failed,
                                      QSqlError *open_error = nullptr);
  // Closes and removes the calling thread's connection / every connection.
  static void CloseCurrent();
  static void CloseAll();
  static int Count();

 private:
  static void __Close(BeamThreadConnection *connection);
};

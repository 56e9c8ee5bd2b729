#include "beam_thread_connections.h"

#include <QSqlError>
#include <QThread>

namespace {
using ConnectionMap = std::map<std::thread::id, std::unique_ptr<BeamThreadConnection>>;

// Never destroyed: threads may end (and close their connection) while the
// process is already running its static destructors.
ConnectionMap &Connections() {
  static auto *map = new ConnectionMap();
  return *map;
}

// Closes the thread's connection when the thread ends (busy-work jobs run on a
// fresh thread each, and a connection must not outlive its thread).
struct ThreadExitCloser {
  ~ThreadExitCloser() {
    std::lock_guard<std::recursive_mutex> lock(BeamThreadConnections::Lock());
    BeamThreadConnections::CloseCurrent();
  }
};
}  // namespace

std::recursive_mutex &BeamThreadConnections::Lock() {
  static auto *lock = new std::recursive_mutex();
  return *lock;
}

BeamThreadConnection *BeamThreadConnections::Find() {
  auto &map = Connections();
  const auto it = map.find(std::this_thread::get_id());
  return it == map.end() ? nullptr : it->second.get();
}

BeamThreadConnection *BeamThreadConnections::Create(const QString &name, const QString &path,
                                                    bool *open_failed, QSqlError *open_error) {
  thread_local ThreadExitCloser closer;
  (void)closer;
  // A QThread (the busy-work jobs) also closes it when it finishes, on its own
  // thread and before QThread::wait returns, so the job's owner never sees a
  // connection of an ended job.
  thread_local bool finish_hooked = false;
  QThread *thread = QThread::currentThread();
  // Only a started QThread: its object lives in the thread that made it. The
  // object of an adopted thread (std::thread) and of the main thread lives in
  // the thread itself, and a connection with it would keep it alive; those
  // rely on the thread-exit closer above.
  if (!finish_hooked && thread->thread() != thread) {
    finish_hooked = true;
    QObject::connect(thread, &QThread::finished, [] {
      std::lock_guard<std::recursive_mutex> lock(BeamThreadConnections::Lock());
      BeamThreadConnections::CloseCurrent();
    });
  }
  if (open_failed) *open_failed = false;
  CloseCurrent();
  auto connection = std::make_unique<BeamThreadConnection>();
  connection->name = name;
  connection->database = QSqlDatabase::addDatabase("QSQLITE", name);
  connection->database.setDatabaseName(path);
  if (!connection->database.open()) {
    if (open_failed) *open_failed = true;
    if (open_error) *open_error = connection->database.lastError();
    __Close(connection.get());
    return nullptr;
  }
  if (!connection->database.isValid()) {
    __Close(connection.get());
    return nullptr;
  }
  connection->query = std::make_unique<QSqlQuery>(connection->database);
  auto *raw = connection.get();
  Connections()[std::this_thread::get_id()] = std::move(connection);
  return raw;
}

void BeamThreadConnections::__Close(BeamThreadConnection *connection) {
  connection->query.reset();
  if (connection->database.isOpen()) connection->database.close();
  connection->database = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection->name);
}

void BeamThreadConnections::CloseCurrent() {
  auto &map = Connections();
  const auto it = map.find(std::this_thread::get_id());
  if (it == map.end()) return;
  __Close(it->second.get());
  map.erase(it);
}

void BeamThreadConnections::CloseAll() {
  auto &map = Connections();
  for (auto &entry : map) __Close(entry.second.get());
  map.clear();
}

int BeamThreadConnections::Count() { return static_cast<int>(Connections().size()); }

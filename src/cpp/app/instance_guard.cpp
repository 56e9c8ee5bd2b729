#include "instance_guard.h"

#ifdef _WIN32
#include <windows.h>

#include <QString>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

#include <QDir>

#ifdef _WIN32

InstanceGuard::~InstanceGuard() = default;  // the mutex lives until the process ends

InstanceGuard::AcquireResult InstanceGuard::Acquire(const std::string &name) {
  if (mutex_) return ACQUIRE_OWNED;
  // Local namespace of the logged-on user: one instance per logon. Creating
  // and testing in one call closes the window in which two starts both see no
  // mutex.
  const std::wstring wide = QString::fromStdString(name).toStdWString();
  HANDLE handle = ::CreateMutexW(nullptr, TRUE, wide.c_str());
  if (!handle) {
    error_ = "CreateMutex failed with error " + std::to_string(::GetLastError());
    return ACQUIRE_UNAVAILABLE;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(handle);
    return ACQUIRE_HELD_ELSEWHERE;
  }
  mutex_ = handle;
  return ACQUIRE_OWNED;
}

bool InstanceGuard::IsOwned() const { return mutex_ != nullptr; }

std::string InstanceGuard::LockFolder(std::string *) { return {}; }

#else

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) ::close(fd_);
}

std::string InstanceGuard::LockFolder(std::string *error) {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;

  const std::string folder =
      QDir(QDir::tempPath()).filePath(QStringLiteral("orvanta-%1").arg(::getuid())).toStdString();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
    return {};
  }
  // The folder may have been made by someone else before us: use it only when
  // it is a real folder (no symbolic link) of this user that nobody else can
  // enter.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    if (error) *error = folder + " is not a private folder of this user";
    return {};
  }
  return folder;
}

InstanceGuard::AcquireResult InstanceGuard::Acquire(const std::string &name) {
  if (fd_ >= 0) return ACQUIRE_OWNED;
  error_.clear();
  const std::string folder = LockFolder(&error_);
  if (folder.empty()) return ACQUIRE_UNAVAILABLE;
  lock_path_ =
      QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name + ".lock")).toStdString();

  const int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "cannot open " + lock_path_ + ": " + std::strerror(errno);
    return ACQUIRE_UNAVAILABLE;
  }
  // One call takes the lock or reports that it is held; the kernel drops it
  // when the process ends however it ends.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return ACQUIRE_HELD_ELSEWHERE;
    error_ = "cannot lock " + lock_path_ + ": " + std::strerror(err);
    return ACQUIRE_UNAVAILABLE;
  }
  fd_ = fd;
  return ACQUIRE_OWNED;
}

bool InstanceGuard::IsOwned() const { return fd_ >= 0; }

#endif

#pragma once
// One running instance per logged-on user.
//
// Windows: the named mutex is created and tested for ERROR_ALREADY_EXISTS in
// one call, so two starts cannot both pass. Linux: an exclusive, non-blocking
// flock on "<name>.lock" in XDG_RUNTIME_DIR (or in a private 0700 folder of
// the user when that is unset), taken in one call. The lock file is opened
// close-on-exec, so a child (the updater) never inherits the lock.
//
// The guard is held until the object is destroyed; main keeps it for the whole
// process. Used on the main thread before any Qt object exists.
#include <string>

class InstanceGuard {
 public:
  enum AcquireResult {
    ACQUIRE_OWNED,           // this process is the one instance
    ACQUIRE_HELD_ELSEWHERE,  // another instance holds the name
    ACQUIRE_UNAVAILABLE,     // the guard could not be set up (see ErrorText)
  };

  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard &) = delete;
  InstanceGuard &operator=(const InstanceGuard &) = delete;

  // Takes the named guard; a second Acquire on an owning guard returns OWNED.
  AcquireResult Acquire(const std::string &name);
  bool IsOwned() const;
  // Why the last Acquire gave UNAVAILABLE.
  const std::string &ErrorText() const { return error_; }
  // Linux: the lock file used by the last Acquire.
  const std::string &LockPath() const { return lock_path_; }

  // Linux: the folder of the lock file: XDG_RUNTIME_DIR when set to an absolute
  // path, else "<temp>/orvanta-<uid>" (created 0700; refused unless it is a
  // real folder of this user with no group or other access). Empty on failure,
  // with `error` set.
  static std::string LockFolder(std::string *error);

 private:
#ifdef _WIN32
  void *mutex_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::string lock_path_;
  std::string error_;
};

/*
 * Copies and renames files so that a target name changes only once its new content is complete.
 * CopyFileReplacing has CopyToTemporary write a synced file in the target's own folder, then
 * RenameFile puts it in place in one step. Failures travel as false plus a text built from errno,
 * so errno must survive until Fail reads it. IsOneOf and PathExists answer questions about paths
 * and change nothing.
 */
#include "database_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace database_files {
namespace {

// Owner of a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  // Closes the descriptor; false (errno set) when close reports an error.
  bool Reset() {
    // Makes a second call harmless, so the destructor can run after an explicit close.
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // Cleared even when close fails: the number may already belong to another open file, which a
    // second close would hit.
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Must run before another call can change errno. Returning false lets callers report and leave in
// one statement.
bool Fail(std::string *error, const std::string &what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

std::string FolderOf(const std::string &path) {
  const std::filesystem::path p(path);
  const std::filesystem::path parent = p.parent_path();
  // A bare name such as "beam.db" has no parent, so "." stands for the current folder;
  // "/data/beam.db" gives "/data".
  return parent.empty() ? std::string(".") : parent.string();
}

// The path with its folder resolved (links and "..") and its last name kept.
std::string Resolved(const std::string &path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // The weak form accepts folders that do not exist yet, resolving the part that does.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
  if (ec) return p.lexically_normal().string();
  return (folder / p.filename()).lexically_normal().string();
}

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked: if 300 of 1000 are taken, the next round sends the
    // remaining 700.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool CopyToTemporary(const std::string &source, const std::string &folder, std::string *temporary,
                     std::string *error) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Fail(error, source);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return Fail(error, source);
  if (!S_ISREG(info.st_mode)) {
    // fstat succeeded and left no error behind, so one is set for Fail to describe.
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return Fail(error, source);
  }
  std::string name = (std::filesystem::path(folder) / ".orvanta-copy-XXXXXX").string();
  // mkstemp replaces the X's inside name, which from here on is the path of the real file.
  Fd out(::mkstemp(name.data()));
  if (out.get() < 0) return Fail(error, folder);
  const auto give_up = [&](const std::string &what) {
    // Closing and unlinking can overwrite errno, which must still describe the original failure
    // when Fail reads it.
    const int saved = errno;
    out.Reset();
    ::unlink(name.c_str());
    errno = saved;
    return Fail(error, what);
  };
  ::fchmod(out.get(), 0644);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(source);
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) return give_up(name);
  }
  // The data must reach the disk before a rename makes it the target; otherwise a crash could
  // leave the new name with incomplete content.
  if (::fsync(out.get()) != 0) return give_up(name);
  // Closed explicitly because close can report a late write error, which the destructor would
  // discard.
  if (!out.Reset()) return give_up(name);
  *temporary = name;
  return true;
}

bool CopyFileReplacing(const std::string &source, const std::string &target, std::string *error) {
  std::string temporary;
  // The temporary goes into the target's folder because rename cannot cross file systems.
  if (!CopyToTemporary(source, FolderOf(target), &temporary, error)) return false;
  if (!RenameFile(temporary, target, error)) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool RenameFile(const std::string &from, const std::string &to, std::string *error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  return Fail(error, to);
}

bool PathExists(const std::string &path) {
  struct stat info {};
  // lstat looks at the name itself, so a link whose destination is gone still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsOneOf(const std::string &path, const std::vector<std::string> &protected_paths) {
  const std::string resolved = Resolved(path);
  struct stat target {};
  const bool target_exists = ::stat(path.c_str(), &target) == 0;
  for (const std::string &other : protected_paths) {
    // Comparing resolved names also works for files that do not exist yet.
    if (Resolved(other) == resolved) return true;
    struct stat info {};
    // Equal device and inode numbers mean the same file under different names, which catches hard
    // links and links in the last path part.
    if (target_exists && ::stat(other.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino)
      return true;
  }
  return false;
}

}  // namespace database_files

#include "updater.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
extern char **environ;
#endif

QString UpdaterProgramName() {
#ifdef _WIN32
  return QStringLiteral("updater.exe");
#else
  return QStringLiteral("updater");
#endif
}

QString UpdaterPathBeside(const QString &app_path) {
  return QFileInfo(app_path).absoluteDir().filePath(UpdaterProgramName());
}

QStringList UpdaterArguments(const QByteArray &url, const QByteArray &version, const QByteArray &download_dir,
                             const QByteArray &app_path) {
  return {QString::fromLocal8Bit(url), QString::fromLocal8Bit(version), QFile::decodeName(download_dir),
          QFile::decodeName(app_path)};
}

QString QuoteWindowsArgument(const QString &argument) {
  // The C runtime's rules: 2n backslashes before a quote give n backslashes,
  // 2n+1 give n and a literal quote; backslashes elsewhere are literal.
  QString quoted = QStringLiteral("\"");
  int backslashes = 0;
  for (const QChar c : argument) {
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
      quoted += c;
    } else {
      quoted += QString(backslashes, QLatin1Char('\\'));
      quoted += c;
    }
    backslashes = 0;
  }
  quoted += QString(backslashes * 2, QLatin1Char('\\'));
  quoted += QLatin1Char('"');
  return quoted;
}

namespace {

void ReportStartFailure(unsigned long error_code) {
  std::fprintf(stderr, "Failed to create process. Error code: %lu\n", error_code);
  std::fflush(stderr);
}

#ifdef _WIN32

bool RunAndWait(const QString &program, const QStringList &arguments) {
  // CreateProcess takes one command line; each argument is quoted so that the
  // updater's runtime splits it back into exactly these values. The program is
  // named by its full path, so no search takes place.
  QString command_line = QuoteWindowsArgument(program);
  for (const QString &argument : arguments) command_line += QLatin1Char(' ') + QuoteWindowsArgument(argument);
  std::wstring application = QDir::toNativeSeparators(program).toStdWString();
  std::wstring command = command_line.toStdWString();
  std::vector<wchar_t> command_buffer(command.begin(), command.end());
  command_buffer.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), command_buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    ReportStartFailure(::GetLastError());
    return false;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 1;
  const bool read = ::GetExitCodeProcess(process.hProcess, &exit_code) != 0;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return read && exit_code == 0;
}

#else

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes &) = delete;
  SpawnAttributes &operator=(const SpawnAttributes &) = delete;
  const posix_spawnattr_t *Get() const { return ok_ ? &attr_ : nullptr; }
  posix_spawnattr_t *Mutable() { return ok_ ? &attr_ : nullptr; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

bool RunAndWait(const QString &program, const QStringList &arguments) {
  const QByteArray path = QFile::encodeName(program);
  std::vector<QByteArray> storage;
  storage.reserve(static_cast<size_t>(arguments.size()) + 1);
  storage.push_back(path);
  for (const QString &argument : arguments) storage.push_back(QFile::encodeName(argument));
  std::vector<char *> argv;
  for (QByteArray &value : storage) argv.push_back(value.data());
  argv.push_back(nullptr);

  // The updater starts with no blocked signals, whatever this thread blocks.
  SpawnAttributes attributes;
  if (posix_spawnattr_t *attr = attributes.Mutable()) {
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(attr, &none);
    ::posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the full path is used as it is, no search.
  const int rc = ::posix_spawn(&pid, path.constData(), nullptr, attributes.Get(), argv.data(), environ);
  if (rc != 0) {
    ReportStartFailure(static_cast<unsigned long>(rc));
    return false;
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return false;
  // Killed by a signal means "go on", only a clean exit with 0 ends the start.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

}  // namespace

bool RunUpdater(const QByteArray &url, const QByteArray &version, const QByteArray &download_dir,
                const QByteArray &app_path) {
  // Label, one blank, the value as it is (unquoted).
  qDebug().noquote() << "Update check url:" << url;
  qDebug().noquote() << "Current app version:" << version;
  qDebug().noquote() << "Download path:" << download_dir;
  qDebug().noquote() << "App path:" << app_path;
  const QString program = UpdaterPathBeside(QFile::decodeName(app_path));
  return RunAndWait(program, UpdaterArguments(url, version, download_dir, app_path));
}

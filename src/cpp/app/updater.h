#pragma once
// Hand-off to the separate updater program before the user interface loads.
//
// The updater is looked up only beside the executable ("updater", or
// "updater.exe" on Windows), never through the search path or the working
// folder, and gets the manifest URL, the application version, the download
// folder and the executable's path as separate arguments. Its exit code 0
// means that the application must end at once; any other end (another code, a
// signal) means "go on".
#include <QByteArray>
#include <QString>
#include <QStringList>

// Name of the updater program beside the executable.
QString UpdaterProgramName();

// Full path of the updater beside the executable at `app_path`.
QString UpdaterPathBeside(const QString &app_path);

// Argument vector of the updater, in order: URL, version, download folder,
// executable path.
QStringList UpdaterArguments(const QByteArray &url, const QByteArray &version, const QByteArray &download_dir,
                             const QByteArray &app_path);

// One argument quoted for a Windows command line so that the C runtime's
// parser gives back exactly `argument` (blanks, quotes and backslashes intact).
QString QuoteWindowsArgument(const QString &argument);

// Logs the four values (debug), starts the updater found beside `app_path`,
// waits for it with no time limit, and returns true exactly when it ended with
// exit code 0. An updater that cannot be started writes
// "Failed to create process. Error code: <errno>" on standard error and gives
// false. Runs on the GUI thread before the event loop; blocks it while the
// updater runs.
bool RunUpdater(const QByteArray &url, const QByteArray &version, const QByteArray &download_dir,
                const QByteArray &app_path);

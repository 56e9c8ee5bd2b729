// The mirror mount's connection through Backend against mount emulators on
// pseudo-terminals: an explicit port, the remembered port, the scan, and the
// port chooser's rows. The port list holds only the emulators' terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "mount_controller.h"
#include "mount_emulator.h"
#include "mount_port_names.h"
#include "serial_port_list.h"

using namespace app_test;

namespace {

// QSettings cannot be copied, so returning it by value relies on the guaranteed copy elision of
// C++17. A temporary made here lives until the end of the statement that uses it and then writes
// its changes out.
QSettings Conf() {
  return QSettings(QString::fromStdString(AppDataDir() + "/conf.ini"), QSettings::IniFormat);
}

// The rates are those at which the emulator answers; the tests pass an empty list to get a port
// that opens but stays silent. EXPECT_TRUE is used because the ASSERT macros need a function
// returning void. The caller owns the emulator and must keep it as long as its terminal is in use.
std::unique_ptr<bench::MountEmulator> StartEmulator(std::vector<int> rates) {
  bench::MountEmulatorOptions o;
  o.baud_rates = std::move(rates);
  auto emulator = std::make_unique<bench::MountEmulator>(o);
  std::string error;
  EXPECT_TRUE(emulator->Start(&error)) << error;
  return emulator;
}

QString Path(const bench::MountEmulator &e) { return QString::fromStdString(e.TerminalPath()); }

// Counts the commands the emulator heard; other trace entries are skipped. Despite the parameter's
// name the text may match anywhere in the command, so a command with an axis number before the
// letters counts too.
int Commands(const bench::MountEmulator &e, const std::string &prefix) {
  int n = 0;
  for (const auto &c : e.Trace())
    if (c.heard && c.text.find(prefix) != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST(MountPortNamesTest, LongestDigitRun) {
  // On equal lengths the first run wins: "A1B22C33" gives 22, not 33. Leading zeros count towards
  // the length but not the value, so "007" gives 7. A run that does not fit an int gives 0, the
  // same as no digits at all.
  const std::pair<const char *, int> cases[] = {
      {"COM12", 12}, {"A1B22C33", 22}, {"COM", 0},           {"", 0},    {"/dev/pts/3", 3},
      {"COM7", 7},   {"ttyUSB10", 10}, {"a12b345c678", 345}, {"007", 7}, {"x99999999999999y", 0},
  };
  for (const auto &c : cases) {
    bool fits = false;
    EXPECT_EQ(ParseLongestDigitRun(c.first, &fits), c.second) << c.first;
    // The flag tells the two kinds of 0 apart: "COM" and the empty string report that the number
    // fits, and only the overlong run reports that it does not.
    EXPECT_EQ(fits, std::string(c.first) != "x99999999999999y") << c.first;
  }
}

// A port name whose number does not fit an int connects but is not
// remembered: it would read back as port 0.
TEST(BackendMountTest, APortNumberTooLongForAnIntIsNotRemembered) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString link = dir.path() + "/ttyUSB99999999999999";
  // The link gives the emulator's terminal a name with an overlong number, so the connection
  // itself works and only the remembering is put to the test.
  ASSERT_TRUE(QFile::link(Path(*backend.GetMountEmulator()), link));
  SerialPortList::SetReplacement(std::vector<std::string>{link.toStdString()});
  // The first pass names the port and the second leaves the choice to the search. Both ways of
  // connecting must succeed without writing the key.
  for (const QString &port : {link, QString()}) {
    ASSERT_TRUE(backend.ConnectMount(port)) << port.toStdString();
    EXPECT_EQ(backend.GetMount()->GetPortName(), link);
    EXPECT_FALSE(Conf().contains("lastConnectedCom"));
  }
}

// The search skips a port that another program holds (flock) or announced
// (a lock file naming a live process): no byte reaches it, the free port
// after it is found.
TEST(BackendMountTest, TheSearchSkipsHeldPortsAndFindsTheFreeOne) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QTemporaryDir lock_dir;
  ASSERT_TRUE(lock_dir.isValid());
  // The search now looks for lock files in the temporary directory, so lock files of the machine
  // running the test have no influence.
  SerialPortList::SetLockDirs({lock_dir.path().toStdString()});
  auto flocked = StartEmulator({921600});
  auto announced = StartEmulator({921600});
  bench::MountEmulator &free_port = *backend.GetMountEmulator();
  // A flock belongs to the open file description, not to the process. This separate open therefore
  // conflicts with the Backend's own, and the test can play the other program from within one
  // process. O_NOCTTY keeps the terminal from becoming the controlling one.
  const int fd = ::open(flocked->TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  {
    // The lock file is named after the last path component: for "/dev/pts/3" it would be "LCK..3".
    const std::string name = announced->TerminalPath().substr(announced->TerminalPath().rfind('/') + 1);
    // The surrounding block closes the file, and so flushes it, before the search reads it.
    QFile lock(lock_dir.path() + "/LCK.." + QString::fromStdString(name));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The process number is written as text padded to ten characters, the customary form of serial
    // lock files. The test's own number is used because that process is certain to be alive.
    lock.write(QByteArray::number(static_cast<qlonglong>(::getpid())).rightJustified(10) + "\n");
  }
  // The two held ports stand before the free one, so a search that did not skip them would reach
  // them first.
  SerialPortList::SetReplacement(
      std::vector<std::string>{flocked->TerminalPath(), announced->TerminalPath(), free_port.TerminalPath()});
  ASSERT_TRUE(backend.ConnectMount());
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(free_port));
  EXPECT_EQ(flocked->TotalCommands(), 0u);
  EXPECT_EQ(announced->TotalCommands(), 0u);
  // While connected the application holds its port's flock.
  const int other = ::open(free_port.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // "other" is a second open of the connected port, so its lock request must fail now. The same
  // descriptor gets the lock after the disconnect, which shows that the Backend released its own.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  backend.DisconnectMount();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  ::close(fd);
  // The directories were set through a static function, not on this Backend, so the list is
  // emptied here for the tests that run after this one.
  SerialPortList::SetLockDirs({});
}

TEST(BackendMountTest, ExplicitPortConnectsRemembersAndInitialises) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SetDeviceType(3);  // the mapping the limit checks select channels by
  bench::MountEmulator &emulator = *backend.GetMountEmulator();
  // Drops what the emulator heard earlier, so the counts below belong to this connection.
  emulator.ClearTrace();
  QSignalSpy index(&backend, &Backend::currentIndexOfComPortNamesChanged);
  ASSERT_TRUE(backend.ConnectMount(Path(emulator)));
  EXPECT_TRUE(backend.GetMount()->IsConnected());
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(emulator)));
  EXPECT_GE(index.count(), 1);
  // The amplitude of every axis and the four limit checks reached the controller.
  EXPECT_EQ(emulator.Amplitude(1, 1, true), 50);
  // The joined trace is only printed with a failed count, to show what was sent instead.
  std::string trace;
  for (const auto &c : emulator.Trace()) trace += c.text + " ";
  EXPECT_EQ(Commands(emulator, "PH"), 4) << trace;
  EXPECT_NE(LogText().find("Connect mirror mount, serial port=" + emulator.TerminalPath()),
            std::string::npos);
  backend.UpdateComPortNames();
  EXPECT_EQ(backend.GetComPortNames()->stringList(),
            (QStringList{"Click here to select Mirror-Mount port...", "Auto Connect", Path(emulator)}));
  // Rows 0 and 1 are the prompt and the automatic choice, so ports begin at row 2. With a single
  // port in the list, the connected one is row 2, and the disconnect goes back to the prompt at
  // row 0.
  EXPECT_EQ(backend.GetCurrentIndexOfComPortNames(), 2);
  backend.DisconnectMount();
  EXPECT_FALSE(backend.GetMount()->IsConnected());
  EXPECT_EQ(backend.GetCurrentIndexOfComPortNames(), 0);
}

TEST(BackendMountTest, AConnectionWhoseAmplitudeFailsStaysConnectedAndTellsTheUser) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SetDeviceType(3);
  bench::MountEmulator &emulator = *backend.GetMountEmulator();
  emulator.ClearTrace();
  // The first channel selection of the amplitude setting is refused.
  emulator.AddFault(bench::MountEmulatorFault::ErrorCode(2, "CC1", 1));
  QSignalSpy errors(&backend, &Backend::errorMessageInvoked);
  // The result covers the initialisation as well as the connection, so a caller that gets false
  // cannot conclude that the mount is disconnected.
  EXPECT_FALSE(backend.ConnectMount(Path(emulator)));
  EXPECT_TRUE(backend.GetMount()->IsConnected()) << "the mount stays connected";
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(
      errors.first().at(0).toString(),
      "The mirror mount connection was successful, but failed to initialize configurations. Please unplug "
      "and plug the mount, then reconnect the mount in the program.");
  EXPECT_FALSE(errors.first().at(1).toBool());
  EXPECT_FALSE(errors.first().at(2).toBool());
  EXPECT_EQ(Commands(emulator, "SU"), 0) << "no amplitude went out after the refused selection";
  EXPECT_EQ(Commands(emulator, "PH"), 0) << "no limit check after a failed initialisation";
  // The port answered, so it is remembered although the setup after it failed.
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(emulator)));
  const std::string log = LogText();
  EXPECT_NE(log.find("Target amplitude for mirror-mount: 50\n"), std::string::npos);
  EXPECT_NE(log.find("Failed to initialize mirror mount. Reconnect the mirror mount and try again."),
            std::string::npos);
  // The text for a failed connection must not appear beside the one for a failed initialisation:
  // the log keeps the two outcomes apart.
  EXPECT_EQ(log.find("Failed to connect mirror mount."), std::string::npos);
}

TEST(BackendMountTest, AnExplicitPortThatDoesNotAnswerTriesNoOther) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  // The answering port is listed first, so any fallback to the scan would find it and make the
  // connect below succeed.
  SerialPortList::SetReplacement(std::vector<std::string>{live.TerminalPath(), silent->TerminalPath()});
  live.ClearTrace();
  QSignalSpy index(&backend, &Backend::currentIndexOfComPortNamesChanged);
  EXPECT_FALSE(backend.ConnectMount(Path(*silent)));
  // The chooser's index is announced after a failed attempt too.
  EXPECT_EQ(index.count(), 1);
  EXPECT_EQ(live.TotalCommands(), 0u);
  EXPECT_GT(silent->TotalCommands(), 0u);  // probed, not answered
  EXPECT_FALSE(Conf().contains("lastConnectedCom"));
  EXPECT_NE(LogText().find("Failed to connect mirror mount."), std::string::npos);
}

TEST(BackendMountTest, TheRememberedPortIsTriedFirst) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto first = StartEmulator({921600});
  bench::MountEmulator &remembered = *backend.GetMountEmulator();
  // Both emulators answer and the remembered one is listed second, so a plain scan would pick the
  // other. The zero commands on "first" show that the remembered port was tried before the list.
  SerialPortList::SetReplacement(std::vector<std::string>{first->TerminalPath(), remembered.TerminalPath()});
  // Only the number is stored, not the path: for a terminal "/dev/pts/3" the key would hold 3.
  Conf().setValue("lastConnectedCom", ParseLongestDigitRun(Path(remembered)));
  ASSERT_TRUE(backend.ConnectMount());
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(remembered));
  EXPECT_EQ(first->TotalCommands(), 0u);
}

TEST(BackendMountTest, WithoutARememberedPortEveryPortIsScannedInOrder) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  // The silent port comes first, so reaching the live one proves that the scan goes on after a
  // port that does not answer.
  SerialPortList::SetReplacement(std::vector<std::string>{silent->TerminalPath(), live.TerminalPath()});
  ASSERT_TRUE(backend.ConnectMount());
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(live));
  EXPECT_GT(silent->TotalCommands(), 0u);
  // A port found by scanning is remembered just like one that was named.
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(live)));
}

TEST(BackendMountTest, ARememberedPortThatDoesNotAnswerFallsBackToTheScan) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  SerialPortList::SetReplacement(std::vector<std::string>{silent->TerminalPath(), live.TerminalPath()});
  Conf().setValue("lastConnectedCom", ParseLongestDigitRun(Path(*silent)));
  // An empty port name means the same as none: remembered port first, then the scan. The
  // remembered one is silent here, so the scan has to deliver the live port.
  ASSERT_TRUE(backend.ConnectMount(QString()));
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(live));
}

TEST(BackendMountTest, AmplitudeIsClampedAndNeedsAConnectedMount) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // No mount is connected yet, so the call reports failure.
  EXPECT_FALSE(backend.SetMountAmplitude(20));
  backend.SetDeviceType(3);
  ASSERT_TRUE(backend.ConnectMount());
  bench::MountEmulator &emulator = *backend.GetMountEmulator();
  // The accepted range is 1 to 50: 80 becomes 50, 12 passes unchanged and -5 becomes 1. An
  // out-of-range request still returns true, so callers learn of the clamping only by reading the
  // value back.
  ASSERT_TRUE(backend.SetMountAmplitude(80));
  EXPECT_EQ(emulator.Amplitude(2, 1, false), 50);
  ASSERT_TRUE(backend.SetMountAmplitude(12));
  EXPECT_EQ(emulator.Amplitude(3, 2, true), 12);
  ASSERT_TRUE(backend.SetMountAmplitude(-5));
  EXPECT_EQ(emulator.Amplitude(1, 1, true), 1);
}

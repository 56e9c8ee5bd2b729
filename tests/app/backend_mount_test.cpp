// The mirror mount's connection through Backend against mount emulators on
// pseudo-terminals: an explicit port, the remembered port, the scan, and the
// port chooser's rows. The port list holds only the emulators' terminals.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "mount_controller.h"
#include "mount_emulator.h"
#include "mount_port_names.h"
#include "serial_port_list.h"

using namespace app_test;

namespace {

QSettings Conf() {
  return QSettings(QString::fromStdString(AppDataDir() + "/conf.ini"), QSettings::IniFormat);
}

std::unique_ptr<bench::MountEmulator> StartEmulator(std::vector<int> rates) {
  bench::MountEmulatorOptions o;
  o.baud_rates = std::move(rates);
  auto emulator = std::make_unique<bench::MountEmulator>(o);
  std::string error;
  EXPECT_TRUE(emulator->Start(&error)) << error;
  return emulator;
}

QString Path(const bench::MountEmulator &e) { return QString::fromStdString(e.TerminalPath()); }

int Commands(const bench::MountEmulator &e, const std::string &prefix) {
  int n = 0;
  for (const auto &c : e.Trace())
    if (c.heard && c.text.find(prefix) != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST(MountPortNamesTest, LongestDigitRun) {
  const std::pair<const char *, int> cases[] = {
      {"COM12", 12}, {"A1B22C33", 22}, {"COM", 0},           {"", 0},    {"/dev/pts/3", 3},
      {"COM7", 7},   {"ttyUSB10", 10}, {"a12b345c678", 345}, {"007", 7}, {"x99999999999999y", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseLongestDigitRun(c.first), c.second) << c.first;
}

TEST(BackendMountTest, ExplicitPortConnectsRemembersAndInitialises) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SetDeviceType(3);  // the mapping the limit checks select channels by
  bench::MountEmulator &emulator = *backend.GetMountEmulator();
  emulator.ClearTrace();
  QSignalSpy index(&backend, &Backend::currentIndexOfComPortNamesChanged);
  ASSERT_TRUE(backend.ConnectMount(Path(emulator)));
  EXPECT_TRUE(backend.GetMount()->IsConnected());
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(emulator)));
  EXPECT_GE(index.count(), 1);
  // The amplitude of every axis and the four limit checks reached the controller.
  EXPECT_EQ(emulator.Amplitude(1, 1, true), 50);
  std::string trace;
  for (const auto &c : emulator.Trace()) trace += c.text + " ";
  EXPECT_EQ(Commands(emulator, "PH"), 4) << trace;
  EXPECT_NE(LogText().find("Connect mirror mount, serial port=" + emulator.TerminalPath()),
            std::string::npos);
  backend.UpdateComPortNames();
  EXPECT_EQ(backend.GetComPortNames()->stringList(),
            (QStringList{"Click here to select Mirror-Mount port...", "Auto Connect", Path(emulator)}));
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
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(emulator)));
  const std::string log = LogText();
  EXPECT_NE(log.find("Target amplitude for mirror-mount: 50\n"), std::string::npos);
  EXPECT_NE(log.find("Failed to initialize mirror mount. Reconnect the mirror mount and try again."),
            std::string::npos);
  EXPECT_EQ(log.find("Failed to connect mirror mount."), std::string::npos);
}

TEST(BackendMountTest, AnExplicitPortThatDoesNotAnswerTriesNoOther) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  SerialPortList::SetReplacement(std::vector<std::string>{live.TerminalPath(), silent->TerminalPath()});
  live.ClearTrace();
  QSignalSpy index(&backend, &Backend::currentIndexOfComPortNamesChanged);
  EXPECT_FALSE(backend.ConnectMount(Path(*silent)));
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
  SerialPortList::SetReplacement(std::vector<std::string>{first->TerminalPath(), remembered.TerminalPath()});
  Conf().setValue("lastConnectedCom", ParseLongestDigitRun(Path(remembered)));
  ASSERT_TRUE(backend.ConnectMount());
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(remembered));
  EXPECT_EQ(first->TotalCommands(), 0u);
}

TEST(BackendMountTest, WithoutARememberedPortEveryPortIsScannedInOrder) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  SerialPortList::SetReplacement(std::vector<std::string>{silent->TerminalPath(), live.TerminalPath()});
  ASSERT_TRUE(backend.ConnectMount());
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(live));
  EXPECT_GT(silent->TotalCommands(), 0u);
  EXPECT_EQ(Conf().value("lastConnectedCom").toInt(), ParseLongestDigitRun(Path(live)));
}

TEST(BackendMountTest, ARememberedPortThatDoesNotAnswerFallsBackToTheScan) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  auto silent = StartEmulator({});
  bench::MountEmulator &live = *backend.GetMountEmulator();
  SerialPortList::SetReplacement(std::vector<std::string>{silent->TerminalPath(), live.TerminalPath()});
  Conf().setValue("lastConnectedCom", ParseLongestDigitRun(Path(*silent)));
  ASSERT_TRUE(backend.ConnectMount(QString()));
  EXPECT_EQ(backend.GetMount()->GetPortName(), Path(live));
}

TEST(BackendMountTest, AmplitudeIsClampedAndNeedsAConnectedMount) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  EXPECT_FALSE(backend.SetMountAmplitude(20));
  backend.SetDeviceType(3);
  ASSERT_TRUE(backend.ConnectMount());
  bench::MountEmulator &emulator = *backend.GetMountEmulator();
  ASSERT_TRUE(backend.SetMountAmplitude(80));
  EXPECT_EQ(emulator.Amplitude(2, 1, false), 50);
  ASSERT_TRUE(backend.SetMountAmplitude(12));
  EXPECT_EQ(emulator.Amplitude(3, 2, true), 12);
  ASSERT_TRUE(backend.SetMountAmplitude(-5));
  EXPECT_EQ(emulator.Amplitude(1, 1, true), 1);
}

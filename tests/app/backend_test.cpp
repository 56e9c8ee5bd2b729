// Backend in this process: construction, identity, system settings on the
// live objects, QML lookup. Backend makes the QApplication, so each test runs
// in its own process (the test runner does that) and makes one Backend.
#include "backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMetaProperty>
#include <QPoint>
#include <QQmlContext>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app_identity.h"
#include "app_test_support.h"
#include "beam_data_container.h"
#include "log_emitter.h"
#include "logger.h"
#include "loopback_port.h"
#include "mount_controller.h"

using app_test::ReadFile;
using app_test::Watchdog;

namespace {

// QApplication needs argc and argv to stay valid for as long as it lives, so they are kept at
// namespace scope and not in a test body.
int g_argc = 1;
// argv holds pointers to writable characters, which a string literal cannot provide, so the name
// gets an array of its own. The list ends with a null pointer, as it does for main.
char g_arg0[] = "app_tests";
char *g_argv[] = {g_arg0, nullptr};

QString ConfPath() { return QString::fromStdString(app_test::AppDataDir() + "/conf.ini"); }

// Writes "conf.ini" before the Backend opens it.
void WriteConf(const std::vector<std::pair<QString, QVariant>> &values) {
  QDir().mkpath(QString::fromStdString(app_test::AppDataDir()));
  // The object is destroyed when the function returns, and QSettings writes its pending changes
  // then. A Backend made afterwards finds a complete file.
  QSettings settings(ConfPath(), QSettings::IniFormat);
  for (const auto &kv : values) settings.setValue(kv.first, kv.second);
}

// The path is asked of the Logger at each call, and the result is a copy of the file at that
// moment. Lines logged later are not in it, so call it after the step under test.
std::string LogText() { return ReadFile(zandel_sdk::Logger::GetLogFilePath().toStdString()); }

}  // namespace

TEST(BackendTest, ConstructionSetsIdentityLogAndContextObjects) {
  Backend backend(g_argc, g_argv);
  // The cast tells a QApplication from a plain QCoreApplication or QGuiApplication, which
  // instance() could equally return.
  EXPECT_TRUE(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr);
  EXPECT_EQ(QCoreApplication::organizationName(), "Zandel. Inc");
  EXPECT_EQ(QCoreApplication::organizationDomain(), ORVANTA_ORGANIZATION_DOMAIN);
  EXPECT_EQ(QCoreApplication::applicationName(), "Orvanta System");
  EXPECT_EQ(QCoreApplication::applicationVersion(), "4.2.0");
  // Reading through the property system checks the name and value that QML sees, not just a C++
  // getter.
  EXPECT_EQ(backend.property("appVersion").toString(), "4.2.0");
  EXPECT_EQ(backend.GetSettingsFilePath(), ConfPath());
  // The update host the application asks is the build's setting (through the
  // generated version header, against the test's own definition), not empty.
  EXPECT_STREQ(app_identity::kUpdateHost, ORVANTA_UPDATE_HOST);
  // If both sides of the comparison above were empty they would still match, so emptiness is ruled
  // out separately.
  EXPECT_STRNE(app_identity::kUpdateHost, "");

  // This must stop the test on failure, since the next lines use the emitter through the pointer.
  ASSERT_NE(zandel_sdk::Logger::GetEmitter(), nullptr);
  EXPECT_EQ(zandel_sdk::Logger::GetEmitter()->GetSaveDir().toStdString(), app_test::AppDataDir() + "/logs");
  EXPECT_TRUE(QDir(QString::fromStdString(app_test::AppDataDir() + "/logs")).exists());
  EXPECT_FALSE(zandel_sdk::Logger::IsDebugEnabled());

  QQmlContext *context = backend.GetEngine().rootContext();
  // Addresses are compared, so QML must reach the very objects that the Backend owns and uses, not
  // copies or stand-alone instances.
  EXPECT_EQ(context->contextProperty("backend").value<QObject *>(), &backend);
  EXPECT_EQ(context->contextProperty("log").value<QObject *>(),
            static_cast<QObject *>(zandel_sdk::Logger::GetEmitter()));
  EXPECT_EQ(context->contextProperty("pipes").value<QObject *>(), &backend.GetStreamPipes());
  EXPECT_EQ(context->contextProperty("server").value<QObject *>(), &backend.GetServer());

  // Both pipes are registered with their start values before any settings load.
  zandel_sdk::ExternalStreamManager &pipes = backend.GetStreamPipes();
  // The names are expected in alphabetical order, FarRes before NearRes. The destruction test at
  // the end of this file sees the pipes stop in that order too.
  EXPECT_EQ(pipes.GetRegisteredPipeNames(), (QStringList{"FarRes", "NearRes"}));
  for (const char *name : {"NearRes", "FarRes"}) {
    EXPECT_EQ(pipes.GetNetworkIpAddress(name), "0.0.0.0");
    EXPECT_EQ(pipes.GetNetworkPort(name), 5000);
    EXPECT_EQ(pipes.GetNetworkMtu(name), 1316);
    EXPECT_EQ(pipes.GetSourceDownscaleLevel(name), 0);
  }
  // Values before the settings load.
  EXPECT_EQ(backend.GetDeviceType(), 0);
  EXPECT_FALSE(backend.GetAutoSavePreset());
  EXPECT_EQ(backend.GetAppExitBehavior(), 2);
  // The server has no address until LoadSystemSettings gives it one, so starting it earlier needs
  // an explicit address and port, as the destruction test passes them.
  EXPECT_EQ(backend.GetServer().GetIp(), "");
  EXPECT_EQ(backend.GetServer().GetPort(), 0);
}

TEST(BackendTest, StartPresetNamesComeFromTheFileOrAreDefault) {
  {
    Backend backend(g_argc, g_argv);
    // No conf.ini was written, so both names come from the fallback.
    EXPECT_EQ(backend.GetLoadedSettingsName(), "default");
    EXPECT_EQ(backend.GetLoadedLayoutPreset(), "default");
  }
}

TEST(BackendTest, StartPresetNamesFromTheFile) {
  WriteConf({{"lastConfigName", "alpha"}, {"lastLayoutPreset", "wide view"}});
  Backend backend(g_argc, g_argv);
  // LoadSystemSettings has not been called here: the two preset names are already known when the
  // constructor returns, unlike the system settings.
  EXPECT_EQ(backend.property("loadedSettingsName").toString(), "alpha");
  EXPECT_EQ(backend.property("loadedLayoutPreset").toString(), "wide view");
}

TEST(BackendTest, LoadWithoutFileGivesTheDefaultsAndSaveWritesThem) {
  // With a file left over from elsewhere the load would return its values and the test would say
  // nothing about the defaults.
  ASSERT_FALSE(QFile::exists(ConfPath()));
  Backend backend(g_argc, g_argv);
  backend.LoadSystemSettings();
  EXPECT_FALSE(backend.GetStartupBackground());
  EXPECT_FALSE(backend.GetDarkMode());
  // This was false before the load, as the construction test shows, so the true comes from the
  // load's default and not from the member's start value.
  EXPECT_TRUE(backend.GetAutoSavePreset());
  EXPECT_TRUE(backend.GetDatabaseAutoRemoveEnabled());
  // The limit is held in pages and saved in bytes: 524288 pages of 4096 bytes are the 2147483648
  // expected under "databaseMaximumBytes" below.
  EXPECT_EQ(backend.GetDatabasePageLimit().GetMaxPageCount(), std::optional<quint64>(524288));
  EXPECT_EQ(backend.GetServer().GetIp(), "127.0.0.1");
  EXPECT_EQ(backend.GetServer().GetPort(), 50051);
  EXPECT_FALSE(backend.GetServerAutoRun());
  EXPECT_FALSE(backend.GetServer().IsRunning());
  zandel_sdk::ExternalStreamManager &pipes = backend.GetStreamPipes();
  EXPECT_EQ(pipes.GetNetworkIpAddress("NearRes"), "127.0.0.1");
  EXPECT_EQ(pipes.GetNetworkPort("NearRes"), 24576);
  EXPECT_EQ(pipes.GetNetworkIpAddress("FarRes"), "127.0.0.1");
  EXPECT_EQ(pipes.GetNetworkPort("FarRes"), 24578);
  for (const char *name : {"NearRes", "FarRes"}) {
    EXPECT_EQ(pipes.GetNetworkMtu(name), 1316);
    EXPECT_EQ(pipes.GetSourceDownscaleLevel(name), 1);
  }
  EXPECT_FALSE(backend.GetExternalStreamNearAutoRun());
  EXPECT_FALSE(backend.GetExternalStreamFarAutoRun());
  EXPECT_EQ(backend.GetDeviceType(), 3);
  EXPECT_NE(LogText().find("] INFO: Load system settings\n"), std::string::npos);

  // Saving right after the load writes each default out, so the file then holds explicit values
  // for all system settings.
  backend.SaveSystemSettings();
  QSettings file(ConfPath(), QSettings::IniFormat);
  const std::vector<std::pair<const char *, QString>> expected = {
      {"startupBackground", "false"},
      {"darkMode", "false"},
      {"autoSave", "true"},
      {"databaseMaximumBytes", "2147483648"},
      {"databaseAutoRemoveEnabled", "true"},
      {"network/server/ip", "127.0.0.1"},
      {"network/server/port", "50051"},
      {"network/server/autoRun", "false"},
      {"network/stream/near/ip", "127.0.0.1"},
      {"network/stream/near/port", "24576"},
      {"network/stream/near/mtu", "1316"},
      {"network/stream/near/downscale", "1"},
      {"network/stream/near/autoRun", "false"},
      {"network/stream/far/ip", "127.0.0.1"},
      {"network/stream/far/port", "24578"},
      {"network/stream/far/mtu", "1316"},
      {"network/stream/far/downscale", "1"},
      {"network/stream/far/autoRun", "false"},
      {"deviceType", "3"},
  };
  // Comparing as text gives the same answer whether QSettings hands back a typed value or the
  // characters of the INI file, for example false and "false".
  for (const auto &kv : expected) EXPECT_EQ(file.value(kv.first).toString(), kv.second) << kv.first;
  // Besides them the file holds only the first start's preset "default".
  QStringList others;
  for (const QString &key : file.allKeys()) {
    if (!key.startsWith("config/default/")) others << key;
  }
  // Every expected key was matched above, so an equal count means that the save added no key that
  // the table does not list.
  EXPECT_EQ(others.size(), static_cast<int>(expected.size())) << others.join(' ').toStdString();
}

TEST(BackendTest, LiveValuesRoundTripThroughConfIni) {
  Backend backend(g_argc, g_argv);
  backend.LoadSystemSettings();
  // Every system setting away from its default.
  backend.SetStartupBackground(true);
  backend.SetDarkMode(true);
  backend.SetAutoSavePreset(false);
  backend.GetDatabasePageLimit().SetMaxPageCount(1000);
  backend.SetDatabaseAutoRemoveEnabled(false);
  backend.GetServer().SetIp("10.1.2.3");
  backend.GetServer().SetPort(6001);
  // Turning this flag on also makes the Backend start the server, as
  // ServerAutoRunStartsTheServerOnlyWhenItTurnsOn shows. This test looks at the stored values
  // only, not at whether the server runs.
  backend.SetServerAutoRun(true);
  zandel_sdk::ExternalStreamManager &pipes = backend.GetStreamPipes();
  pipes.SetNetworkIpAddress("NearRes", "10.0.0.1");
  pipes.SetNetworkPort("NearRes", 31000);
  pipes.SetNetworkMtu("NearRes", 1200);
  pipes.SetSourceDownscaleLevel("NearRes", 2);
  backend.SetExternalStreamNearAutoRun(true);
  pipes.SetNetworkIpAddress("FarRes", "10.0.0.2");
  pipes.SetNetworkPort("FarRes", 31002);
  pipes.SetNetworkMtu("FarRes", 1100);
  pipes.SetSourceDownscaleLevel("FarRes", 3);
  backend.SetExternalStreamFarAutoRun(true);
  backend.SetDeviceType(1);
  backend.SaveSystemSettings();

  // Change everything again, then load: the saved values come back.
  backend.SetStartupBackground(false);
  backend.SetDarkMode(false);
  backend.SetAutoSavePreset(true);
  // SQLite does not take the limit below the pages already in the file, so the effective limit may
  // be higher than 5. The test only needs it to be away from the saved 1000.
  backend.GetDatabasePageLimit().SetMaxPageCount(5);
  backend.SetDatabaseAutoRemoveEnabled(true);
  // One call puts the server, both pipes and their autoRun flags back to the defaults, all of
  // which differ from the values saved above.
  backend.ResetRemoteAccessSettings();
  backend.SetDeviceType(0);
  backend.LoadSystemSettings();

  EXPECT_TRUE(backend.GetStartupBackground());
  EXPECT_TRUE(backend.GetDarkMode());
  EXPECT_FALSE(backend.GetAutoSavePreset());
  EXPECT_EQ(backend.GetDatabasePageLimit().GetMaxPageCount(), std::optional<quint64>(1000));
  EXPECT_FALSE(backend.GetDatabaseAutoRemoveEnabled());
  EXPECT_EQ(backend.GetServer().GetIp(), "10.1.2.3");
  EXPECT_EQ(backend.GetServer().GetPort(), 6001);
  EXPECT_TRUE(backend.GetServerAutoRun());
  // The two pipes were given different values throughout, so settings that were swapped between
  // near and far would show here.
  EXPECT_EQ(pipes.GetNetworkIpAddress("NearRes"), "10.0.0.1");
  EXPECT_EQ(pipes.GetNetworkPort("NearRes"), 31000);
  EXPECT_EQ(pipes.GetNetworkMtu("NearRes"), 1200);
  EXPECT_EQ(pipes.GetSourceDownscaleLevel("NearRes"), 2);
  EXPECT_TRUE(backend.GetExternalStreamNearAutoRun());
  EXPECT_EQ(pipes.GetNetworkIpAddress("FarRes"), "10.0.0.2");
  EXPECT_EQ(pipes.GetNetworkPort("FarRes"), 31002);
  EXPECT_EQ(pipes.GetNetworkMtu("FarRes"), 1100);
  EXPECT_EQ(pipes.GetSourceDownscaleLevel("FarRes"), 3);
  EXPECT_TRUE(backend.GetExternalStreamFarAutoRun());
  EXPECT_EQ(backend.GetDeviceType(), 1);

  QSettings file(ConfPath(), QSettings::IniFormat);
  // 1000 pages of 4096 bytes make 4096000 bytes in the file.
  EXPECT_EQ(file.value("databaseMaximumBytes").toULongLong(), 1000u * 4096u);
  EXPECT_EQ(file.value("network/stream/far/downscale").toInt(), 3);
}

TEST(BackendTest, DatabaseLimitIsAppliedInWholePagesAndSavedAsTheirBytes) {
  WriteConf({{"databaseMaximumBytes", 10000}});
  Backend backend(g_argc, g_argv);
  backend.LoadSystemSettings();
  // 10000 bytes are 2 whole pages; SQLite keeps the limit at least at the
  // file's page count, and the effective limit is what is saved.
  EXPECT_EQ(BeamDataContainer::ConfiguredMaximumPageCount(), 2u);
  const uint64_t pages = BeamDataContainer::GetPageCount();
  // The database must already be larger than two pages, or SQLite would have no reason to raise
  // the limit and the next check would not tell the two numbers apart.
  ASSERT_GT(pages, 2u);
  EXPECT_EQ(backend.GetDatabasePageLimit().GetMaxPageCount(), std::optional<quint64>(pages));
  backend.SaveSystemSettings();
  QSettings file(ConfPath(), QSettings::IniFormat);
  // The 10000 that stood in the file is replaced, so the next load starts from a whole number of
  // pages.
  EXPECT_EQ(file.value("databaseMaximumBytes").toULongLong(), pages * 4096u);
}

TEST(BackendTest, SaveWithoutADatabaseLimitKeepsTheStoredBytes) {
  // 8192 differs from the default of 2147483648, so a save that fell back to the default would be
  // noticed.
  WriteConf({{"databaseMaximumBytes", 8192}});
  Backend backend(g_argc, g_argv);
  BeamDataContainer::Close();  // a closed file gives no limit
  // No limit is reported as an empty optional, not as zero. The save must then leave the key
  // alone, since any number written would replace the user's setting.
  ASSERT_FALSE(backend.GetDatabasePageLimit().GetMaxPageCount().has_value());
  backend.SaveSystemSettings();
  QSettings file(ConfPath(), QSettings::IniFormat);
  EXPECT_EQ(file.value("databaseMaximumBytes").toULongLong(), 8192u);
}

TEST(BackendTest, WrongTypesLoadAsQVariantConvertsAndAreLogged) {
  WriteConf({{"deviceType", "cube"}, {"network/server/port", "fifty"}, {"autoSave", "false"}});
  Backend backend(g_argc, g_argv);
  backend.LoadSystemSettings();
  // A text that is no number converts to 0. The key is present, so the defaults 3 and 50051 do not
  // step in; they are for absent keys only.
  EXPECT_EQ(backend.GetDeviceType(), 0);
  EXPECT_EQ(backend.GetServer().GetPort(), 0);
  // QVariant turns the text "false" into the boolean false. Had the value been ignored, the
  // default true would show here.
  EXPECT_FALSE(backend.GetAutoSavePreset());
  const std::string log = LogText();
  EXPECT_NE(
      log.find("WARNING: Backend::LoadSystemSettings error: the value of \"deviceType\" has the wrong type"),
      std::string::npos);
  EXPECT_NE(log.find("\"network/server/port\""), std::string::npos);
}

TEST(BackendTest, ChangeSignalsOfTheLoadGoOutInOrderWithTheLockFree) {
  // Every flag differs from its start value, so every signal fires once.
  WriteConf({{"startupBackground", true},
             {"darkMode", true},
             {"autoSave", true},
             {"databaseAutoRemoveEnabled", false},
             {"network/server/autoRun", true},
             {"network/server/port", orvanta_test::FreeLoopbackPort()},
             {"network/stream/near/autoRun", true},
             {"network/stream/far/autoRun", true},
             {"deviceType", 2}});
  std::vector<std::string> order;  // outlives the Backend, whose destructor stops the server
  Backend backend(g_argc, g_argv);
  // Each receiver reads a setting, which takes the settings lock: a signal
  // emitted with the lock held would deadlock here.
  const auto listen = [&](const char *signal_name, auto signal) {
    // signal_name is a parameter of listen and is gone when listen returns, so it is captured by
    // value. backend and order live on in the test and are captured by reference.
    QObject::connect(&backend, signal, &backend, [&, signal_name] {
      backend.GetConfigSettingsRootValue("int", "deviceType");
      order.push_back(signal_name);
    });
  };
  listen("startupBackgroundChanged", &Backend::startupBackgroundChanged);
  listen("darkModeChanged", &Backend::darkModeChanged);
  listen("autoSavePresetChanged", &Backend::autoSavePresetChanged);
  listen("databaseAutoRemoveEnabledChanged", &Backend::databaseAutoRemoveEnabledChanged);
  listen("serverAutoRunChanged", &Backend::serverAutoRunChanged);
  listen("externalStreamNearAutoRunChanged", &Backend::externalStreamNearAutoRunChanged);
  listen("externalStreamFarAutoRunChanged", &Backend::externalStreamFarAutoRunChanged);
  listen("deviceTypeChanged", &Backend::deviceTypeChanged);
  // The server is a separate sender, so its runningChanged is recorded in the same list to place
  // it among the Backend's own signals.
  QObject::connect(&backend.GetServer(), &GrpcServer::runningChanged, &backend, [&] {
    backend.GetConfigSettingsRootValue("bool", "network/server/autoRun");
    order.push_back("server running");
  });
  {
    // A lock held during an emission would block the load for good and never reach an expectation,
    // so the watchdog covers both the load and the wait.
    Watchdog watchdog("LoadSystemSettings");
    backend.LoadSystemSettings();
    // The server's thread announces its start through the event loop.
    ASSERT_TRUE(app_test::WaitUntil(
        [&] {
          // The test runs on the GUI thread, where queued signals arrive only while events are
          // processed. The condition therefore turns the loop itself before it looks at the list.
          QCoreApplication::processEvents();
          return !order.empty() && order.back() == "server running";
        },
        std::chrono::seconds(10)));
  }
  // The server's own announcement comes last although serverAutoRunChanged is fifth: it is
  // delivered through the event loop, which turns only after the load has returned. An exact match
  // also proves that no signal came twice.
  const std::vector<std::string> expected = {
      "startupBackgroundChanged",         "darkModeChanged",      "autoSavePresetChanged",
      "databaseAutoRemoveEnabledChanged", "serverAutoRunChanged", "externalStreamNearAutoRunChanged",
      "externalStreamFarAutoRunChanged",  "deviceTypeChanged",    "server running"};
  EXPECT_EQ(order, expected);
}

TEST(BackendTest, ServerAutoRunStartsTheServerOnlyWhenItTurnsOn) {
  WriteConf({{"network/server/autoRun", true}, {"network/server/port", orvanta_test::FreeLoopbackPort()}});
  Backend backend(g_argc, g_argv);
  GrpcServer &server = backend.GetServer();
  backend.LoadSystemSettings();
  EXPECT_TRUE(server.IsRunning());
  // Stopping the server does not clear the autoRun flag. The next load therefore finds true where
  // true already is, and there is no change to act on.
  server.Stop();
  // Loading the unchanged value does not start it again.
  backend.LoadSystemSettings();
  EXPECT_FALSE(server.IsRunning());
  // Switching the flag off leaves a running server running.
  server.Start();
  QSignalSpy spy(&backend, &Backend::serverAutoRunChanged);
  backend.SetServerAutoRun(false);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(server.IsRunning());
  server.Stop();
  // The flag was switched off above, so this is a change from off to on, which is what starts the
  // server again.
  backend.SetServerAutoRun(true);
  EXPECT_TRUE(server.IsRunning());
}

TEST(BackendTest, ResetRemoteAccessRestoresTheDefaultsInTheLiveObjectsOnly) {
  // The values are chosen away from the defaults, near port 1234 and far MTU 900 among them, so
  // that each one restored by the reset can be seen.
  WriteConf({{"network/server/ip", "127.0.0.2"},
             {"network/server/port", orvanta_test::FreeLoopbackPort()},
             {"network/server/autoRun", true},
             {"network/stream/near/port", 1234},
             {"network/stream/far/mtu", 900},
             {"network/stream/far/autoRun", true}});
  Backend backend(g_argc, g_argv);
  backend.LoadSystemSettings();
  // The server has to be running first, or the check after the reset could not show that the reset
  // leaves it running.
  ASSERT_TRUE(backend.GetServer().IsRunning());
  QSignalSpy server_spy(&backend, &Backend::serverAutoRunChanged);
  QSignalSpy near_spy(&backend, &Backend::externalStreamNearAutoRunChanged);
  QSignalSpy far_spy(&backend, &Backend::externalStreamFarAutoRunChanged);
  backend.ResetRemoteAccessSettings();
  EXPECT_EQ(backend.GetServer().GetIp(), "127.0.0.1");
  EXPECT_EQ(backend.GetServer().GetPort(), 50051);
  // The reset clears autoRun but does not stop the server, just as SetServerAutoRun(false) does
  // not. GetIp and GetPort already give the defaults while it runs.
  EXPECT_TRUE(backend.GetServer().IsRunning());
  EXPECT_FALSE(backend.GetServerAutoRun());
  EXPECT_EQ(server_spy.count(), 1);
  EXPECT_EQ(near_spy.count(), 0);  // it was already off
  EXPECT_EQ(far_spy.count(), 1);
  EXPECT_EQ(backend.GetStreamPipes().GetNetworkPort("NearRes"), 24576);
  EXPECT_EQ(backend.GetStreamPipes().GetNetworkMtu("FarRes"), 1316);
  EXPECT_EQ(backend.GetStreamPipes().GetNetworkPort("FarRes"), 24578);
  EXPECT_EQ(backend.GetStreamPipes().GetSourceDownscaleLevel("FarRes"), 1);
  // The reset does not save, so the file still has its old address, and a load without a save in
  // between would bring it back.
  QSettings file(ConfPath(), QSettings::IniFormat);
  EXPECT_EQ(file.value("network/server/ip").toString(), "127.0.0.2");
}

TEST(BackendTest, RootValueIsConvertedByItsTypeAndAbsentIsUndefined) {
  // The keys lie at the root of the file and not under a preset. "ratio" is stored as text on
  // purpose of the conversion checks below, where it must come back as a number.
  WriteConf({{"deviceType", 2},
             {"ratio", "0.25"},
             {"point", QPoint(3, -4)},
             {"pointF", QPointF(1.5, 2.5)},
             {"size", QSize(640, 480)},
             {"sizeF", QSizeF(1.5, 0.5)},
             {"items", QVariantList{1, "two"}},
             {"name", "text"},
             {"startupBackground", true}});
  Backend backend(g_argc, g_argv);
  struct Case {
    const char *type;
    const char *key;
    QVariant expected;
  };
  // "double" and "real" are two names for the same conversion. The number 1 in the list comes back
  // as the text "1", and a type name that is not known, such as "anything", gives the value as a
  // string.
  const Case cases[] = {
      {"int", "deviceType", 2},
      {"double", "ratio", 0.25},
      {"real", "ratio", 0.25},
      {"bool", "startupBackground", true},
      {"pointi", "point", QPoint(3, -4)},
      {"pointf", "pointF", QPointF(1.5, 2.5)},
      {"sizei", "size", QSize(640, 480)},
      {"sizef", "sizeF", QSizeF(1.5, 0.5)},
      {"list", "items", QVariantList{"1", "two"}},
      {"string", "name", "text"},
      {"anything", "deviceType", "2"},
  };
  for (const Case &c : cases) {
    const QVariant value = backend.GetConfigSettingsRootValue(c.type, c.key);
    EXPECT_EQ(value, c.expected) << c.type << " " << c.key << " " << value.toString().toStdString();
  }
  // An invalid QVariant reaches QML as undefined, so a script can tell a missing key from a stored
  // false or an empty text.
  EXPECT_FALSE(backend.GetConfigSettingsRootValue("bool", "missing").isValid());
  EXPECT_FALSE(backend.GetConfigSettingsRootValue("string", "missing").isValid());
}

TEST(BackendTest, PropertyWritesNotifyOnlyOnChangeExceptTheDeviceType) {
  Backend backend(g_argc, g_argv);
  const QMetaObject *meta = backend.metaObject();
  const char *names[] = {"deviceType",
                         "experimentalMode",
                         "databaseAutoRemoveEnabled",
                         "serverAutoRun",
                         "externalStreamNearAutoRun",
                         "externalStreamFarAutoRun",
                         "startupBackground",
                         "appExitBehavior",
                         "darkMode",
                         "autoSavePreset",
                         "realMetric",
                         "mountManualSpeed"};
  for (const char *name : names) {
    // An unknown name gives the index -1 and with it an invalid property, which is not writable. A
    // misspelt or removed property thus stops the test here with its name.
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    ASSERT_TRUE(property.isWritable() && property.hasNotifySignal()) << name;
    const QVariant start = property.read(&backend);
    // The new value always has to differ from the start value: a boolean is inverted and a number
    // raised by one, so that appExitBehavior goes from 2 to 3.
    const QVariant other =
        start.type() == QVariant::Bool ? QVariant(!start.toBool()) : QVariant(start.toInt() + 1);
    // The string form of QSignalSpy expects what the SIGNAL macro produces, which is the signature
    // with the digit 2 in front. The byte array is a temporary, but it lives until the spy has
    // been constructed.
    QSignalSpy spy(&backend, property.notifySignal().methodSignature().prepend("2").constData());
    ASSERT_TRUE(spy.isValid()) << name;
    property.write(&backend, start);
    // The count after writing the unchanged value is kept, so that the second write is judged by
    // the difference alone, whatever the first one did.
    const int same = spy.count();
    property.write(&backend, other);
    EXPECT_EQ(property.read(&backend), other) << name;
    EXPECT_EQ(spy.count() - same, 1) << name;
    // The device type is stored and announced on every write.
    EXPECT_EQ(same, std::string(name) == "deviceType" ? 1 : 0) << name;
  }
}

TEST(BackendTest, FailedMainWindowLoadLogsCriticalAndEndsNonZero) {
  // This test program carries no resource bundle, so "qrc:/main.qml" is missing.
  Backend backend(g_argc, g_argv);
  app_test::StderrCapture capture;
  // Run has to come back by itself here: with no window loaded, nobody could close the application
  // and end an event loop.
  const int code = backend.Run();
  const std::string err = capture.Finish();
  EXPECT_NE(code, 0);
  // The same failure is told in two places, as "Critical:" on standard error and as "ERROR:" in
  // the log file, and both are checked.
  EXPECT_NE(err.find("Critical: Backend::Run error: Failed to load qrc:/main.qml"), std::string::npos);
  EXPECT_NE(LogText().find("] ERROR: Backend::Run error: Failed to load qrc:/main.qml\n"), std::string::npos);
}

TEST(BackendTest, FindQmlObjectLooksUnderTheRootOnTheGuiThreadOnly) {
  Backend backend(g_argc, g_argv);
  EXPECT_EQ(backend.FindQmlObject("nearImaging"), nullptr);  // no root object yet
  // nearImaging lies two levels below the root, inside panel, while farImaging is beside panel.
  // The lookup must therefore search deeper than direct children, and a search that starts at
  // panel must not find farImaging.
  backend.GetEngine().loadData(
      "import QtQuick 2.14\n"
      "Item { objectName: 'root'\n"
      "  Item { objectName: 'panel'\n"
      "    Item { objectName: 'nearImaging' } }\n"
      "  Item { objectName: 'farImaging' } }\n");
  ASSERT_EQ(backend.GetEngine().rootObjects().size(), 1);
  QObject *near = backend.FindQmlObject("nearImaging");
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->objectName(), "nearImaging");
  QObject *panel = backend.FindQmlObject("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(backend.FindQmlObject("nearImaging", panel), near);
  EXPECT_EQ(backend.FindQmlObject("farImaging", panel), nullptr);
  EXPECT_EQ(backend.FindQmlObject("missing"), nullptr);
  // The variable starts with a valid pointer, so a null afterwards can only have been returned by
  // the call on the worker thread. The immediate join makes it readable here without a lock.
  QObject *from_worker = near;
  std::thread([&] { from_worker = backend.FindQmlObject("nearImaging"); }).join();
  EXPECT_EQ(from_worker, nullptr);
}

TEST(BackendTest, TheIconOfTheBundleIsAValidIcon) {
  Backend backend(g_argc, g_argv);  // the Qt application that loads the image plugins
  QImageReader reader(ORVANTA_ICON_FILE);
  EXPECT_EQ(reader.format(), "ico");
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  // An ICO file can hold several pictures, and read() returns the first of them, so that one must
  // be 32 by 32.
  EXPECT_EQ(image.size(), QSize(32, 32));
  // The centre is the orange disc, the corner is transparent.
  EXPECT_EQ(image.pixelColor(16, 16), QColor(255, 140, 30));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(BackendTest, DestructionStopsTheServerBeforeTheStreams) {
  // The list is declared outside the braces because the entries are added while the Backend is
  // being destroyed, at the closing brace.
  std::vector<std::string> order;
  {
    Backend backend(g_argc, g_argv);
    backend.GetServer().Start(QStringLiteral("127.0.0.1"), orvanta_test::FreeLoopbackPort());
    // A thread that never ran does not emit finished, so without a running server the first entry
    // would be missing for the wrong reason.
    ASSERT_TRUE(backend.GetServer().IsRunning());
    // The server thread's end, seen on that thread while the destructor waits for it.
    QObject::connect(
        &backend.GetServer(), &QThread::finished, &backend.GetServer(),
        [&] { order.push_back("server stopped"); }, Qt::DirectConnection);
    // No stream was started in this test, yet each registered pipe is expected to announce its
    // stop once during destruction.
    QObject::connect(&backend.GetStreamPipes(), &zandel_sdk::ExternalStreamManager::stopped,
                     [&](QString name) { order.push_back("stream stopped " + name.toStdString()); });
  }
  const std::vector<std::string> expected = {"server stopped", "stream stopped FarRes",
                                             "stream stopped NearRes"};
  EXPECT_EQ(order, expected);
}

TEST(BackendTest, ExitWithAWindowThatBindsTheCamerasAndProfilers) {
  std::vector<std::string> order;
  {
    Backend backend(g_argc, g_argv);
    // Each binding reads mount.portName together with a camera or a profiler. When the mount
    // announces its port name on release, every binding still alive is evaluated again and reads
    // its camera or profiler. If the window outlived these, that evaluation would meet a null
    // object and leave a TypeError in the log.
    backend.GetEngine().loadData(
        "import QtQuick 2.14\n"
        "import QtQuick.Window 2.14\n"
        "Window { visible: true; width: 64; height: 48\n"
        "  title: mount.portName + cam1.userName + cam2.userName + profiler1.clipLevel + "
        "profiler2.clipLevel\n"
        "  property bool near: mount.portName === '' && cam1.connected\n"
        "  property bool far: mount.portName === '' && cam2.connected\n"
        "  property real nearExposure: mount.portName.length + cam1.exposure\n"
        "  property real farExposure: mount.portName.length + cam2.exposure\n"
        "  property bool nearMoments: mount.portName === '' && profiler1.firstOrderMomentOnly\n"
        "  property bool farMoments: mount.portName === '' && profiler2.firstOrderMomentOnly\n"
        "  property var nearModel: mount.portName === '' ? profiler1.model : null\n"
        "  property var farModel: mount.portName === '' ? profiler2.model : null }\n");
    // A mistake in the QML text would give no root object, and first() below must not be called on
    // an empty list.
    ASSERT_EQ(backend.GetEngine().rootObjects().size(), 1);
    QCoreApplication::processEvents();
    // The window's end, and the release of the devices (the mount's port name
    // is announced as it is let go, after the cameras and profilers).
    QObject::connect(backend.GetEngine().rootObjects().first(), &QObject::destroyed,
                     [&] { order.push_back("window"); });
    // The connection has no context object, so it lasts as long as the mount itself and can still
    // report while the mount is being taken down.
    QObject::connect(backend.GetMount().get(), &MountController::portNameChanged,
                     [&] { order.push_back("devices"); });
  }
  // No binding of the window may outlive the objects it reads. (The mount
  // announces its port name once more as it is destroyed.)
  ASSERT_GE(order.size(), 2u);
  // Only the first two entries are compared, since more "devices" may follow. The window must come
  // first, so that no binding is left when the devices are released.
  EXPECT_EQ(order[0], "window");
  EXPECT_EQ(order[1], "devices");
  // The log is read after the Backend has gone, so that warnings from the teardown are included.
  const std::string log = LogText();
  // These are fragments of what the QML engine reports when an expression reads a property of a
  // null or undefined object.
  for (const char *fault : {"TypeError", "of null", "Cannot read property", "undefined"})
    EXPECT_EQ(log.find(fault), std::string::npos) << fault << " in\n" << log;
}

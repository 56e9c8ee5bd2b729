// Runner of the Qt Quick Tests of the shared QML pieces (tests/qml/quick):
// the application's QML bundle is linked in, the tests import it as "qrc:/".
// Stub context objects "backend", "cam1", "cam2", "mount", "log", "server" and
// "pipes" (property maps or small objects with the real names); the backend
// answers the system-setting reads of the Style singleton;
// ORVANTA_TEST_STORED_DARK_MODE ("true"/"false", absent: nothing stored) is
// its stored "darkMode". ORVANTA_TEST_LOCALE pins the
// default locale ("C", "de_DE", ...) before any QML runs.
#include <QtQuickTest/quicktest.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <map>

#include "test_environment.h"

// The Backend's QML members the windows use: the properties are the map's
// keys (set by the tests), the calls are recorded in "calls".
class StubBackend : public QQmlPropertyMap {
  Q_OBJECT

 public:
  // The map's constructor for derived classes: passing `this` registers this class's own
  // meta-object, so QML sees the invokables and signals below as well as the keys. A key has to be
  // inserted before QML can use it, since a name not in the map reads as undefined.
  StubBackend() : QQmlPropertyMap(this, nullptr) {
    insert("calls", QVariantList());
    // The prefixes decide the side: the two camera list calls filter on "NEAR" and "FAR", so a
    // test that replaces this list has to keep them.
    insert("availableCameras", QStringList{"NEAR-1", "NEAR-2", "FAR-1"});
    insert("availableSettingsNameList", QStringList{"default", "bench"});
    insert("loadedSettingsName", "default");
    insert("loadedPresetLastSavedTime", QDateTime::currentDateTime());
    for (const char *key : {"isAutoAligning", "isOptimizingCameraBrightness", "isHistoryViewMode",
                            "userTrigger", "cameraPtpEnabled"})
      insert(key, false);
    insert("triggerActivation", 0);
    for (const char *key : {"experimentalMode", "startupBackground", "autoSavePreset", "darkMode"})
      insert(key, false);
    insert("deviceType", 0);
    // A 4x4 identity matrix under the keys k11 to k44, row digit first: row 2, column 3 becomes
    // "k23" with 0.0, row 3, column 3 becomes "k33" with 1.0.
    for (int row = 1; row <= 4; ++row)
      for (int column = 1; column <= 4; ++column)
        insert(QStringLiteral("k%1%2").arg(row).arg(column), row == column ? 1.0 : 0.0);
    for (const char *key : {"serverAutoRun", "externalStreamNearAutoRun", "externalStreamFarAutoRun"})
      insert(key, false);
    insert("databaseAutoRemoveEnabled", true);
    // The main window's header and footer.
    insert("mountIsZeroPointing", false);
    insert("autoAlignPolicy", 1);
    insert("realMetric", false);
    insert("modelTimeRangeIndex", 0);
    insert("cameraHz", 30.0);
    insert("cameraHzMin", 1.0);
    insert("cameraHzMax", 60.7);
  }
  // Three outcomes: an invalid QVariant (undefined in QML) when the variable is absent or another
  // type or key is asked for, true for exactly "true", and false for other set values, so "1" or
  // "True" also reads as false. The call is not recorded.
  Q_INVOKABLE QVariant GetConfigSettingsRootValue(const QString &type, const QString &key) const {
    if (type != QLatin1String("bool") || key != QLatin1String("darkMode")) return {};
    if (!qEnvironmentVariableIsSet("ORVANTA_TEST_STORED_DARK_MODE")) return {};
    return qEnvironmentVariable("ORVANTA_TEST_STORED_DARK_MODE") == QLatin1String("true");
  }
  // Answers within the call. Index 0 selects the NEAR keys and other indices the FAR ones: with
  // the initial list, 0 gives NEAR-1 and NEAR-2, and 1 gives FAR-1.
  Q_INVOKABLE QStringList GetAvailableCameraSerialNumber(int index) {
    __Record({"GetAvailableCameraSerialNumber", index});
    QStringList keys;
    for (const QString &key : value("availableCameras").toStringList())
      if (key.startsWith(index == 0 ? "NEAR" : "FAR")) keys << key;
    return keys;
  }
  // Reports success without touching cam1 or cam2; a test that needs a connected camera sets
  // "connected" on the camera stub itself.
  Q_INVOKABLE bool ConnectCamera(const QString &key, int index, bool registering) {
    __Record({"ConnectCamera", key, index, registering});
    return true;
  }
  // The keys come back on a later turn of the event loop, as from the
  // Backend's queue.
  Q_INVOKABLE void RequestAvailableCameraSerialNumber(int index) {
    // Recorded during the call, so a test can check the request before the answer has arrived.
    __Record({"RequestAvailableCameraSerialNumber", index});
    QStringList keys;
    for (const QString &key : value("availableCameras").toStringList())
      if (key.startsWith(index == 0 ? "NEAR" : "FAR")) keys << key;
    // The list is filtered above and captured by value, so changing "availableCameras" before the
    // timer fires does not alter this answer. With `this` as context, the timer's call is dropped
    // if the stub is gone.
    QTimer::singleShot(0, this, [this, index, keys] { emit availableCameraSerialNumberReady(index, keys); });
  }
  // Records only: no result is returned or signalled, and the camera stubs stay as they are.
  Q_INVOKABLE void ConnectCameraAsync(const QString &key, int index, bool registering) {
    __Record({"ConnectCameraAsync", key, index, registering});
  }
  Q_INVOKABLE bool DisconnectCamera(int index) {
    __Record({"DisconnectCamera", index});
    return true;
  }
  Q_INVOKABLE void ReconnectAllCameras() { __Record({"ReconnectAllCameras"}); }
  Q_INVOKABLE void StartCameraStreaming() { __Record({"StartCameraStreaming"}); }
  Q_INVOKABLE void StopCameraStreaming() { __Record({"StopCameraStreaming"}); }
  // "isAutoAligning" is not switched here or in StopAutoAligning; a test plays the backend's part
  // by setting the key.
  Q_INVOKABLE bool StartAutoAligning(const QString &alias) {
    __Record({"StartAutoAligning", alias});
    return true;
  }
  Q_INVOKABLE void StopAutoAligning() { __Record({"StopAutoAligning"}); }
  Q_INVOKABLE void ResetAllModelData() { __Record({"ResetAllModelData"}); }
  Q_INVOKABLE bool SwitchAppToBeamProfiler(bool connect_device, bool start_streaming) {
    __Record({"SwitchAppToBeamProfiler", connect_device, start_streaming});
    return true;
  }
  Q_INVOKABLE int StartExposureOptimized() {
    __Record({"StartExposureOptimized"});
    return 0;
  }
  Q_INVOKABLE int StartGainOptimized() {
    __Record({"StartGainOptimized"});
    return 0;
  }
  Q_INVOKABLE void StopBrightnessOptimized() { __Record({"StopBrightnessOptimized"}); }
  Q_INVOKABLE void SaveConfigSettings() { __Record({"SaveConfigSettings"}); }
  // Both overloads are recorded under one name and differ only in length: one element without a
  // settings name, two with it. Neither emits settingsSaved.
  Q_INVOKABLE void SaveConfigSettings(const QString &name) { __Record({"SaveConfigSettings", name}); }
  Q_INVOKABLE void LoadConfigSettings(const QString &name) { __Record({"LoadConfigSettings", name}); }
  Q_INVOKABLE void RemoveConfigSetting(const QString &name) { __Record({"RemoveConfigSetting", name}); }
  Q_INVOKABLE void SaveSystemSettings() { __Record({"SaveSystemSettings"}); }
  Q_INVOKABLE void ResetRemoteAccessSettings() { __Record({"ResetRemoteAccessSettings"}); }
  Q_INVOKABLE void SaveExternalStreamSdpFile(const QString &name, const QUrl &path) {
    __Record({"SaveExternalStreamSdpFile", name, path});
  }
  Q_INVOKABLE double GetDatabaseCurrentBytes() const { return 409600; }
  // A double because the count does not fit a 32-bit int: 2147483648 is 2^31, one more than the
  // largest int.
  Q_INVOKABLE double GetDatabaseMaximumSizeBytes() const { return 2147483648.0; }
  // The new size goes into "calls" only; GetDatabaseMaximumSizeBytes keeps returning its fixed
  // value afterwards.
  Q_INVOKABLE bool SetDatabaseMaximumSizeBytes(double bytes) {
    __Record({"SetDatabaseMaximumSizeBytes", bytes});
    return true;
  }
  Q_INVOKABLE void CopyDatabaseFileAs(const QUrl &url) { __Record({"CopyDatabaseFileAs", url}); }
  Q_INVOKABLE void LoadDatabaseFile(const QUrl &url) { __Record({"LoadDatabaseFile", url}); }

 signals:
  // Nothing in this class emits settingsLoaded or settingsSaved, so a test raises them by calling
  // them from QML. The parameter names matter, as QML handlers can refer to them.
  void settingsLoaded(QString name);
  void settingsSaved(QString name);
  void availableCameraSerialNumberReady(int index, QStringList keys);

 private:
  // Adds one entry made of the method name followed by its arguments, oldest call first.
  // ConnectCameraAsync("FAR-1", 1, false) becomes ["ConnectCameraAsync", "FAR-1", 1, false].
  void __Record(const QVariantList &call) {
    QVariantList calls = value("calls").toList();
    // The QVariant wrapper keeps the call as one nested entry; appending the bare list would add
    // its elements one by one to `calls`.
    calls.append(QVariant(call));
    // value() returned a copy, so the longer list has to be written back; insert also notifies QML
    // bindings on "calls".
    insert("calls", calls);
  }
};

// A LucidCamera's QML members, as map keys.
class StubCamera : public QQmlPropertyMap {
  Q_OBJECT

 public:
  StubCamera() : QQmlPropertyMap(this, nullptr) {
    insert("connected", false);
    insert("isStreaming", false);
    insert("userName", QString());
    insert("ptpStatus", QString());
    // Doubles, like the values a test is expected to put in. Minimum and maximum are both 0 until
    // then, so the ranges start out empty.
    for (const char *key : {"exposure", "exposureMin", "exposureMax", "gain", "gainMin", "gainMax"})
      insert(key, 0.0);
  }
};

// The log's QML members; Emit sends `changed` as the log does.
// The mount controller's channel mapping, limits, cumulative steps and
// connection, as map keys.
class StubMount : public QQmlPropertyMap {
  Q_OBJECT

 public:
  StubMount() : QQmlPropertyMap(this, nullptr) {
    int channel = 1;
    for (const char *name : {"nx", "ny", "fx", "fy"}) {
      // The channels are numbered in list order: nxChannel is 1, nyChannel 2, fxChannel 3 and
      // fyChannel 4. Reordering the names changes the mapping.
      insert(QStringLiteral("%1Channel").arg(name), channel++);
      insert(QStringLiteral("%1Axis").arg(name), 1);
      insert(QStringLiteral("%1Sign").arg(name), false);
      insert(QStringLiteral("%1Limit").arg(name), false);
      insert(QStringLiteral("%1CumulativeSteps").arg(name), 0);
    }
    insert("connected", false);
  }
};

// Keeps no entries: it offers two constant paths and passes on what a test hands to Emit.
class StubLog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString saveDir MEMBER save_dir_ CONSTANT)
  Q_PROPERTY(QString saveFile MEMBER save_file_ CONSTANT)

 public:
  // Directly connected handlers run inside this call, so a test can look at their effect as soon
  // as it returns.
  Q_INVOKABLE void Emit(const QDateTime &time, const QString &type, const QString &message) {
    emit changed(time, type, message);
  }

 signals:
  void changed(QDateTime time, QString type, QString message);

 private:
  QString save_dir_ = QStringLiteral("/var/log/orvanta");
  QString save_file_ = QStringLiteral("/var/log/orvanta/orvanta.log");
};

// The remote server's QML members: Start and Stop switch `running` at once.
class StubServer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
  Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)
  Q_PROPERTY(QVariantList calls MEMBER calls_)

 public:
  QString ip() const { return ip_; }
  int port() const { return port_; }
  bool running() const { return running_; }
  // An unchanged value returns early, which keeps a field that writes back what it was just told
  // from looping through ipChanged.
  void setIp(const QString &ip) {
    if (ip_ == ip) return;
    ip_ = ip;
    emit ipChanged();
  }
  void setPort(int port) {
    if (port_ == port) return;
    port_ = port;
    emit portChanged();
  }
  // The call is recorded even when the server already runs, but then its arguments are ignored:
  // Start with port 6000 on a server running on 50051 leaves `port` at 50051.
  Q_INVOKABLE void Start(const QString &ip, int port) {
    calls_.append(QVariant(QVariantList{"Start", ip, port}));
    if (running_) return;
    setIp(ip);
    setPort(port);
    // Last, so that a runningChanged handler already reads the new ip and port.
    __SetRunning(true);
  }
  // Recorded even when nothing runs; runningChanged follows only if the server was running.
  Q_INVOKABLE void Stop() {
    calls_.append(QVariant(QVariantList{"Stop"}));
    __SetRunning(false);
  }
  // A start or stop made elsewhere (auto-run, the destructor).
  Q_INVOKABLE void SetRunningFromElsewhere(bool on) { __SetRunning(on); }

 signals:
  void ipChanged();
  void portChanged();
  void runningChanged();

 private:
  // The single place where running_ changes, which keeps runningChanged to real transitions. It
  // records nothing, so a change from elsewhere leaves `calls` untouched.
  void __SetRunning(bool on) {
    if (running_ == on) return;
    running_ = on;
    emit runningChanged();
  }
  QString ip_ = QStringLiteral("127.0.0.1");
  int port_ = 50051;
  bool running_ = false;
  // The property has no notify signal, so a binding on `calls` does not refresh by itself; read it
  // when needed. It is writable, and assigning an empty list clears the record between tests.
  QVariantList calls_;
};

// The stream manager's QML members over two pipes: setters emit their
// signal when the value differs, as the manager does; calls are recorded.
class StubPipes : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList calls MEMBER calls_)

 public:
  // The state of one pipe. These defaults also serve a name used for the first time, because
  // pipes_[name] creates the missing entry, with port 0.
  struct Pipe {
    QString ip = QStringLiteral("127.0.0.1");
    int port = 0;
    int mtu = 1316;
    int downscale = 1;
    bool running = false;
  };
  StubPipes() {
    pipes_["NearRes"].port = 24576;
    pipes_["FarRes"].port = 24578;
  }
  // Goes through the setters, so one Start adds three entries to `calls`: Start,
  // SetNetworkIpAddress and SetNetworkPort. Unlike StubServer, a pipe that already runs still
  // takes the new address and port, although the result is false.
  Q_INVOKABLE bool Start(const QString &name, const QString &ip, int port) {
    calls_.append(QVariant(QVariantList{"Start", name, ip, port}));
    SetNetworkIpAddress(name, ip);
    SetNetworkPort(name, port);
    return StartPipe(name);
  }
  // A start made elsewhere (the remote API, auto-run).
  Q_INVOKABLE bool StartPipe(const QString &name) {
    Pipe &pipe = pipes_[name];
    if (pipe.running) return false;
    pipe.running = true;
    // Emitted after the flag is set, so a handler that asks IsRunning gets true. StartPipe itself
    // is not recorded.
    emit started(name);
    return true;
  }
  // `stopped` is emitted even for a pipe that was not running, whereas `started` needs a real
  // transition.
  Q_INVOKABLE void Stop(const QString &name) {
    calls_.append(QVariant(QVariantList{"Stop", name}));
    pipes_[name].running = false;
    emit stopped(name);
  }
  // Not const, as are the getters below, because looking up an unknown name inserts a default
  // pipe.
  Q_INVOKABLE bool IsRunning(const QString &name) { return pipes_[name].running; }
  Q_INVOKABLE QString GetNetworkIpAddress(const QString &name) { return pipes_[name].ip; }
  Q_INVOKABLE int GetNetworkPort(const QString &name) { return pipes_[name].port; }
  Q_INVOKABLE int GetNetworkMtu(const QString &name) { return pipes_[name].mtu; }
  Q_INVOKABLE int GetSourceDownscaleLevel(const QString &name) { return pipes_[name].downscale; }
  // Recorded before the comparison, as in the other setters: setting the same value twice shows up
  // twice in `calls` but signals at most once.
  Q_INVOKABLE void SetNetworkIpAddress(const QString &name, const QString &ip) {
    calls_.append(QVariant(QVariantList{"SetNetworkIpAddress", name, ip}));
    if (pipes_[name].ip == ip) return;
    pipes_[name].ip = ip;
    emit ipChanged(name, ip);
  }
  Q_INVOKABLE void SetNetworkPort(const QString &name, int port) {
    calls_.append(QVariant(QVariantList{"SetNetworkPort", name, port}));
    if (pipes_[name].port == port) return;
    pipes_[name].port = port;
    emit portChanged(name, port);
  }
  Q_INVOKABLE void SetNetworkMtu(const QString &name, int mtu) {
    calls_.append(QVariant(QVariantList{"SetNetworkMtu", name, mtu}));
    if (pipes_[name].mtu == mtu) return;
    pipes_[name].mtu = mtu;
    emit mtuChanged(name, mtu);
  }
  Q_INVOKABLE void SetSourceDownscaleLevel(const QString &name, int downscale) {
    calls_.append(QVariant(QVariantList{"SetSourceDownscaleLevel", name, downscale}));
    if (pipes_[name].downscale == downscale) return;
    pipes_[name].downscale = downscale;
    emit sourceDownscaleLevelChanged(name, downscale);
  }

 signals:
  void started(QString name);
  void stopped(QString name);
  void ipChanged(QString name, QString ip);
  void portChanged(QString name, int port);
  void mtuChanged(QString name, int mtu);
  void sourceDownscaleLevelChanged(QString name, int downscale);

 private:
  std::map<QString, Pipe> pipes_;
  QVariantList calls_;
};

// Handed to the Qt Quick Test runner, which finds the slot by its name and signature; renaming it
// would silently leave the tests without their context objects.
class Setup : public QObject {
  Q_OBJECT

 public slots:
  // Runs before the test's QML is loaded, for the engine of each test file. The same stubs are
  // handed out again, so recorded calls and changed keys carry over from one file to the next
  // unless a test resets them.
  void qmlEngineAvailable(QQmlEngine *engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("backend"), &backend_);
    // A snapshot through the same method QML calls, so both give the same stored value; it is an
    // invalid QVariant when nothing is stored.
    engine->rootContext()->setContextProperty(QStringLiteral("storedDarkMode"),
                                              backend_.GetConfigSettingsRootValue("bool", "darkMode"));
    engine->rootContext()->setContextProperty(QStringLiteral("cam1"), &cam1_);
    engine->rootContext()->setContextProperty(QStringLiteral("cam2"), &cam2_);
    engine->rootContext()->setContextProperty(QStringLiteral("log"), &log_);
    engine->rootContext()->setContextProperty(QStringLiteral("mount"), &mount_);
    engine->rootContext()->setContextProperty(QStringLiteral("server"), &server_);
    engine->rootContext()->setContextProperty(QStringLiteral("pipes"), &pipes_);
  }

 private:
  // Setting a context property does not transfer ownership. The stubs live by value in Setup,
  // which main keeps until after the run.
  StubBackend backend_;
  StubCamera cam1_;
  StubCamera cam2_;
  StubLog log_;
  StubMount mount_;
  StubServer server_;
  StubPipes pipes_;
};

int main(int argc, char **argv) {
  // Comes first, before the application object and the stubs are created.
  orvanta_test::IsolateEnvironment();
  if (qEnvironmentVariableIsSet("ORVANTA_TEST_LOCALE")) {
    // Affects only QLocale objects default-constructed from here on, hence its place ahead of the
    // application and the engines.
    QLocale::setDefault(QLocale(qEnvironmentVariable("ORVANTA_TEST_LOCALE")));
  }
  // A QApplication, as in the application: the tray icon and its menu fall
  // back to the widgets without a native tray.
  QApplication app(argc, argv);
  // The application's choice without OpenGL: the software scene graph.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  // Created after the application and therefore destroyed before it, along with the stubs.
  Setup setup;
  // The runner uses the QApplication above instead of creating its own. Its result is nonzero when
  // tests fail, and is held in `rc` so that the cleanup runs before it becomes the exit code.
  const int rc =
      quick_test_main_with_setup(argc, argv, "orvanta_qml_widgets", ORVANTA_QUICK_TEST_DIR, &setup);
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}

#include "quick_test_main.moc"

// Runner of the Qt Quick Tests of the shared QML pieces (tests/qml/quick):
// the application's QML bundle is linked in, the tests import it as "qrc:/".
// Stub context objects "backend", "cam1", "cam2", "mount" and "log" (property maps with the
// real names); the backend answers the system-setting reads of the Style
// singleton; ORVANTA_TEST_STORED_DARK_MODE ("true"/"false", absent:
// nothing stored) is its stored "darkMode". ORVANTA_TEST_LOCALE pins the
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
#include <QVariant>

#include "test_environment.h"

// The Backend's QML members the windows use: the properties are the map's
// keys (set by the tests), the calls are recorded in "calls".
class StubBackend : public QQmlPropertyMap {
  Q_OBJECT

 public:
  StubBackend() : QQmlPropertyMap(this, nullptr) {
    insert("calls", QVariantList());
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
    for (int row = 1; row <= 4; ++row)
      for (int column = 1; column <= 4; ++column)
        insert(QStringLiteral("k%1%2").arg(row).arg(column), row == column ? 1.0 : 0.0);
    insert("cameraHz", 30.0);
    insert("cameraHzMin", 1.0);
    insert("cameraHzMax", 60.7);
  }
  Q_INVOKABLE QVariant GetConfigSettingsRootValue(const QString &type, const QString &key) const {
    if (type != QLatin1String("bool") || key != QLatin1String("darkMode")) return {};
    if (!qEnvironmentVariableIsSet("ORVANTA_TEST_STORED_DARK_MODE")) return {};
    return qEnvironmentVariable("ORVANTA_TEST_STORED_DARK_MODE") == QLatin1String("true");
  }
  Q_INVOKABLE QStringList GetAvailableCameraSerialNumber(int index) {
    __Record({"GetAvailableCameraSerialNumber", index});
    QStringList keys;
    for (const QString &key : value("availableCameras").toStringList())
      if (key.startsWith(index == 0 ? "NEAR" : "FAR")) keys << key;
    return keys;
  }
  Q_INVOKABLE bool ConnectCamera(const QString &key, int index, bool registering) {
    __Record({"ConnectCamera", key, index, registering});
    return true;
  }
  Q_INVOKABLE bool DisconnectCamera(int index) {
    __Record({"DisconnectCamera", index});
    return true;
  }
  Q_INVOKABLE void ReconnectAllCameras() { __Record({"ReconnectAllCameras"}); }
  Q_INVOKABLE void StartCameraStreaming() { __Record({"StartCameraStreaming"}); }
  Q_INVOKABLE void StopCameraStreaming() { __Record({"StopCameraStreaming"}); }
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
  Q_INVOKABLE void SaveConfigSettings(const QString &name) { __Record({"SaveConfigSettings", name}); }
  Q_INVOKABLE void LoadConfigSettings(const QString &name) { __Record({"LoadConfigSettings", name}); }
  Q_INVOKABLE void RemoveConfigSetting(const QString &name) { __Record({"RemoveConfigSetting", name}); }
  Q_INVOKABLE void SaveSystemSettings() { __Record({"SaveSystemSettings"}); }

 signals:
  void settingsLoaded(QString name);
  void settingsSaved(QString name);

 private:
  void __Record(const QVariantList &call) {
    QVariantList calls = value("calls").toList();
    calls.append(QVariant(call));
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
    for (const char *key : {"exposure", "exposureMin", "exposureMax", "gain", "gainMin", "gainMax"})
      insert(key, 0.0);
  }
};

// The log's QML members; Emit sends `changed` as the log does.
// The mount controller's channel mapping, as map keys.
class StubMount : public QQmlPropertyMap {
  Q_OBJECT

 public:
  StubMount() : QQmlPropertyMap(this, nullptr) {
    int channel = 1;
    for (const char *name : {"nx", "ny", "fx", "fy"}) {
      insert(QStringLiteral("%1Channel").arg(name), channel++);
      insert(QStringLiteral("%1Axis").arg(name), 1);
      insert(QStringLiteral("%1Sign").arg(name), false);
    }
  }
};

class StubLog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString saveDir MEMBER save_dir_ CONSTANT)
  Q_PROPERTY(QString saveFile MEMBER save_file_ CONSTANT)

 public:
  Q_INVOKABLE void Emit(const QDateTime &time, const QString &type, const QString &message) {
    emit changed(time, type, message);
  }

 signals:
  void changed(QDateTime time, QString type, QString message);

 private:
  QString save_dir_ = QStringLiteral("/var/log/orvanta");
  QString save_file_ = QStringLiteral("/var/log/orvanta/orvanta.log");
};

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine *engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("backend"), &backend_);
    engine->rootContext()->setContextProperty(QStringLiteral("storedDarkMode"),
                                              backend_.GetConfigSettingsRootValue("bool", "darkMode"));
    engine->rootContext()->setContextProperty(QStringLiteral("cam1"), &cam1_);
    engine->rootContext()->setContextProperty(QStringLiteral("cam2"), &cam2_);
    engine->rootContext()->setContextProperty(QStringLiteral("log"), &log_);
    engine->rootContext()->setContextProperty(QStringLiteral("mount"), &mount_);
  }

 private:
  StubBackend backend_;
  StubCamera cam1_;
  StubCamera cam2_;
  StubLog log_;
  StubMount mount_;
};

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  if (qEnvironmentVariableIsSet("ORVANTA_TEST_LOCALE")) {
    QLocale::setDefault(QLocale(qEnvironmentVariable("ORVANTA_TEST_LOCALE")));
  }
  // A QApplication, as in the application: the tray icon and its menu fall
  // back to the widgets without a native tray.
  QApplication app(argc, argv);
  // The application's choice without OpenGL: the software scene graph.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  Setup setup;
  const int rc =
      quick_test_main_with_setup(argc, argv, "orvanta_qml_widgets", ORVANTA_QUICK_TEST_DIR, &setup);
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}

#include "quick_test_main.moc"

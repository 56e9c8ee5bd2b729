// Runner of the Qt Quick Tests of the shared QML pieces (tests/qml/quick):
// the application's QML bundle is linked in, the tests import it as "qrc:/".
// A stub context object "backend" answers the system-setting reads of the
// Style singleton; ORVANTA_TEST_STORED_DARK_MODE ("true"/"false", absent:
// nothing stored) is its stored "darkMode". ORVANTA_TEST_LOCALE pins the
// default locale ("C", "de_DE", ...) before any QML runs.
#include <QtQuickTest/quicktest.h>

#include <QApplication>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVariant>

#include "test_environment.h"

class StubBackend : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE QVariant GetConfigSettingsRootValue(const QString &type, const QString &key) const {
    if (type != QLatin1String("bool") || key != QLatin1String("darkMode")) return {};
    if (!qEnvironmentVariableIsSet("ORVANTA_TEST_STORED_DARK_MODE")) return {};
    return qEnvironmentVariable("ORVANTA_TEST_STORED_DARK_MODE") == QLatin1String("true");
  }
};

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine *engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("backend"), &backend_);
    engine->rootContext()->setContextProperty(QStringLiteral("storedDarkMode"),
                                              backend_.GetConfigSettingsRootValue("bool", "darkMode"));
  }

 private:
  StubBackend backend_;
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

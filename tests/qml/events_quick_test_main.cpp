// Runner of the Qt Quick Tests of the event panel and the frame player
// (tests/qml/events): the application's QML bundle is linked in. Before the
// tests, a folder of 11 PNG frames (00.png to 10.png, each its own picture)
// is made under a path with a blank, a dot and a non-ASCII letter (Qt 5.15's FolderListModel lists no folder
// whose path holds "#"), and stub context objects stand for the application's "eventModel", "event1" and
// "event2". ORVANTA_EVENT_SCREENSHOT_HOLD_MS keeps the viewer window open that long at the end of the window
// test (for a screenshot under Xvfb).
#include <QtQuickTest/quicktest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVariantList>

#include "test_environment.h"

class StubEventModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList list READ list NOTIFY listChanged)
  Q_PROPERTY(QStringList fieldList READ fieldList NOTIFY listChanged)

 public:
  QVariantList list() const { return list_; }
  QStringList fieldList() const { return fields_; }
  Q_INVOKABLE void set(const QVariantList &times, const QStringList &fields) {
    list_ = times;
    fields_ = fields;
    emit listChanged();
  }

 signals:
  void listChanged();

 private:
  QVariantList list_;
  QStringList fields_;
};

class StubEventManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString fileSaveRoot READ fileSaveRoot CONSTANT)

 public:
  explicit StubEventManager(QString root) : root_(std::move(root)) {}
  QString fileSaveRoot() const { return root_; }

 private:
  QString root_;
};

class StubBackend : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE QVariant GetConfigSettingsRootValue(const QString &, const QString &) const { return {}; }
};

class Setup : public QObject {
  Q_OBJECT

 public:
  Setup(const QString &near_root, const QString &far_root) : near_(near_root), far_(far_root) {}

 public slots:
  void qmlEngineAvailable(QQmlEngine *engine) {
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("backend"), &backend_);
    context->setContextProperty(QStringLiteral("eventModel"), &model_);
    context->setContextProperty(QStringLiteral("event1"), &near_);
    context->setContextProperty(QStringLiteral("event2"), &far_);
    context->setContextProperty(QStringLiteral("nearRoot"), near_.fileSaveRoot());
    context->setContextProperty(QStringLiteral("farRoot"), far_.fileSaveRoot());
    context->setContextProperty(QStringLiteral("screenshotHoldMs"),
                                qEnvironmentVariableIntValue("ORVANTA_EVENT_SCREENSHOT_HOLD_MS"));
  }

 private:
  StubBackend backend_;
  StubEventModel model_;
  StubEventManager near_;
  StubEventManager far_;
};

// Frame i: a 64 x 48 picture of its own (a colour and a bar at column 4i).
static void WriteFrames(const QString &folder) {
  QDir().mkpath(folder);
  for (int i = 0; i < 11; ++i) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 30, 200, 220));
    for (int y = 0; y < 48; ++y) image.setPixel(4 * i, y, qRgb(255, 255, 255));
    image.save(QDir(folder).filePath(QString::asprintf("%02d.png", i)));
  }
}

int main(int argc, char **argv) {
  const QString home = QString::fromStdString(orvanta_test::IsolateEnvironment());
  QApplication app(argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  const QString base =
      QDir(home.isEmpty() ? QDir::tempPath() : home).filePath(QString::fromUtf8("Zandel. Inc/ev 1 é"));
  const QString near_root = base + "/near/";
  const QString far_root = base + "/far/";
  WriteFrames(near_root + "1767139200000");
  WriteFrames(far_root + "1767139260000");
  QDir().mkpath(near_root + "1767139300000");  // an event folder without frames
  Setup setup(near_root, far_root);
  const int rc =
      quick_test_main_with_setup(argc, argv, "orvanta_qml_events", ORVANTA_EVENT_QUICK_TEST_DIR, &setup);
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}

#include "events_quick_test_main.moc"

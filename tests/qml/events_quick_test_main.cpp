// Runner of the Qt Quick Tests of the event panel and the frame player
// (tests/qml/events): the application's QML bundle is linked in. Before the
// tests, folders of PNG frames (00.png to 10.png, each frame a pattern of its
// own) are made under a path with a blank, a dot, "#" and a non-ASCII letter,
// and further folders whose names hold "#", "?", "%" and escapes; stub
// context objects stand for the application's "eventModel", "event1" and
// "event2", and "frames" reads a PNG file back with QImage (a reader apart
// from the one the player shows it with). ORVANTA_EVENT_SCREENSHOT_HOLD_MS
// keeps the viewer window open that long at the end of the window test. The
// controls use the application's style, "Universal".
#include <QtQuickTest/quicktest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVariantList>
#include <QVariantMap>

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

// Reads saved frames back with QImage for the tests.
class FrameReader : public QObject {
  Q_OBJECT

 public:
  // The colour of pixel (x, y) of the PNG file `path` (invalid when the file
  // does not decode or the pixel lies outside).
  Q_INVOKABLE QColor pixel(const QString &path, int x, int y) const {
    const QImage image(path);
    if (image.isNull() || !image.valid(x, y)) return {};
    return image.pixelColor(x, y);
  }
  Q_INVOKABLE QSize size(const QString &path) const { return QImage(path).size(); }
};

class Setup : public QObject {
  Q_OBJECT

 public:
  Setup(const QString &near_root, const QString &far_root, QVariantList odd_folders)
      : near_(near_root), far_(far_root), odd_folders_(std::move(odd_folders)) {}

 public slots:
  void qmlEngineAvailable(QQmlEngine *engine) {
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("backend"), &backend_);
    context->setContextProperty(QStringLiteral("eventModel"), &model_);
    context->setContextProperty(QStringLiteral("event1"), &near_);
    context->setContextProperty(QStringLiteral("event2"), &far_);
    context->setContextProperty(QStringLiteral("frames"), &reader_);
    context->setContextProperty(QStringLiteral("nearRoot"), near_.fileSaveRoot());
    context->setContextProperty(QStringLiteral("farRoot"), far_.fileSaveRoot());
    context->setContextProperty(QStringLiteral("oddFolders"), odd_folders_);
    context->setContextProperty(QStringLiteral("screenshotHoldMs"),
                                qEnvironmentVariableIntValue("ORVANTA_EVENT_SCREENSHOT_HOLD_MS"));
  }

 private:
  StubBackend backend_;
  StubEventModel model_;
  StubEventManager near_;
  StubEventManager far_;
  FrameReader reader_;
  QVariantList odd_folders_;
};

// Frame `frame` of an event folder: 64 x 48 pixels in blocks of 8 x 8, each
// block a colour of its own (red after its column, green after its row, blue
// after the frame), so that any shown part tells which frame and where.
static QRgb FramePixel(int frame, int x, int y) {
  return qRgb(10 + 30 * (x / 8), 10 + 40 * (y / 8), 15 + 20 * frame);
}

static void WriteFrames(const QString &folder, int count) {
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, FramePixel(i, x, y));
    image.save(QDir(folder).filePath(QString::asprintf("%02d.png", i)));
  }
}

int main(int argc, char **argv) {
  const QString home = QString::fromStdString(orvanta_test::IsolateEnvironment());
  QApplication app(argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  QQuickStyle::setStyle(QStringLiteral("Universal"));  // the application's controls style
  const QString base =
      QDir(home.isEmpty() ? QDir::tempPath() : home).filePath(QString::fromUtf8("Zandel. Inc/ev #1 é"));
  const QString near_root = base + "/near/";
  const QString far_root = base + "/far/";
  WriteFrames(near_root + "1767139200000", 11);
  WriteFrames(far_root + "1767139260000", 11);
  QDir().mkpath(near_root + "1767139300000");  // an event folder without frames
  // Folder names that a URL would read otherwise (a fragment, a query, an
  // escape, a lone "%"), and all of them with a blank, a dot and "é".
  QVariantList odd_folders;
  for (const char *name : {"a#b", "what?", "100%41", "50%", "#", "x y.z é?#%2F#"}) {
    const QString folder = base + "/odd/" + QString::fromUtf8(name);
    WriteFrames(folder, 3);
    odd_folders.append(QVariantMap{{"tag", QString::fromUtf8(name)}, {"path", folder}});
  }
  Setup setup(near_root, far_root, odd_folders);
  const int rc =
      quick_test_main_with_setup(argc, argv, "orvanta_qml_events", ORVANTA_EVENT_QUICK_TEST_DIR, &setup);
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}

#include "events_quick_test_main.moc"

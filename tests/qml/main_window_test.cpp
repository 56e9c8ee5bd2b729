// The real main window on the bench and emulator, offscreen with the software
// scene graph: it loads without a QML warning, every window, menu and dialog
// it owns opens, every other file of the bundle instantiates, and native code
// finds the two image views.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextLayout>
#include <QVariant>
#include <memory>
#include <string>

#include "backend_bench.h"
#include "main_window_harness.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines) all += l + "\n";
  return all;
}

}  // namespace

TEST(MainWindowTest, LoadsOpensEverythingAndWarnsOfNothing) {
  Watchdog watchdog(90, "the main window load test");
  MainWindowHarness harness;
  ASSERT_NE(harness.window(), nullptr);
  EXPECT_EQ(harness.window()->width(), 1440);
  EXPECT_EQ(harness.window()->height(), 900);

  // Popups, menus and dialogs the window owns open and close again.
  for (const char *name :
       {"fileMenu", "viewMenu", "helpMenu", "closeMenu", "aboutPopup", "openSourcesPopup", "errorDialog",
        "noticeDialog", "mountLimitDialog", "zeroPointDoneDialog", "zeroPointFailedDialog",
        "deleteHistoryDialog", "addLayoutDialog", "renameLayoutDialog"}) {
    QObject *popup = harness.Find(name);
    ASSERT_NE(popup, nullptr) << name;
    if (std::string(name) == "deleteHistoryDialog") {
      const QDateTime now = QDateTime::currentDateTime();
      ASSERT_TRUE(
          QMetaObject::invokeMethod(popup, "ask", Q_ARG(QVariant, now.addSecs(-60)), Q_ARG(QVariant, now)));
    } else {
      ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open")) << name;
    }
    harness.PumpUntil([&] { return popup->property("opened").toBool(); }, 3000);
    EXPECT_TRUE(popup->property("visible").toBool()) << name;
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, "close")) << name;
    harness.PumpUntil([&] { return !popup->property("visible").toBool(); }, 3000);
  }
  QObject *description = harness.Find("descriptionWindow");
  ASSERT_NE(description, nullptr);
  description->setProperty("visible", true);
  app_test::Pump(100);
  description->setProperty("visible", false);

  // Every other file of the bundle instantiates on its own, in a window of
  // its own (popups need one).
  const QStringList skipped{"main.qml", "Style.qml"};
  int instantiated = 0;
  for (const QString &file : QDir(QStringLiteral(":/")).entryList({QStringLiteral("*.qml")}, QDir::Files)) {
    if (skipped.contains(file)) continue;
    const QString type = file.chopped(4);
    QQmlComponent component(&harness.backend().GetEngine());
    component.setData(QStringLiteral("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                                     "Window { width: 800; height: 600\n %1 {} }\n")
                          .arg(type)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/instantiate_%1.qml").arg(type)));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << file.toStdString() << ": " << component.errorString().toStdString();
    ++instantiated;
    app_test::Pump(20);
  }
  EXPECT_GE(instantiated, 20);
  app_test::Pump(200);
  EXPECT_EQ(harness.QmlWarnings(), std::vector<std::string>()) << Joined(harness.QmlWarnings());
}

TEST(MainWindowTest, NativeLookupFindsBothImageViewsBeforeAndAfterTheCanvasTakesThem) {
  Watchdog watchdog(60, "the image view lookup test");
  auto backend =
      std::make_unique<Backend>(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
  backend->GetEngine().load(QUrl(QStringLiteral("qrc:/main.qml")));
  // Before the first turn of the event loop: still in the invisible container.
  QObject *near = backend->FindQmlObject("nearImaging");
  QObject *far = backend->FindQmlObject("farImaging");
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(qobject_cast<QQuickItem *>(near)->parentItem()->objectName(), "viewContainer");
  EXPECT_EQ(near->property("index").toInt(), 1);
  EXPECT_EQ(far->property("index").toInt(), 2);
  // Once the canvas shows the "All" arrangement, the views sit in its windows.
  ASSERT_TRUE(app_test::PumpUntil([&] {
    auto *item = qobject_cast<QQuickItem *>(backend->FindQmlObject("nearImaging"));
    return item && item->parentItem() && item->parentItem()->objectName() != "viewContainer";
  }));
  EXPECT_EQ(backend->FindQmlObject("nearImaging"), near);
  EXPECT_EQ(backend->FindQmlObject("farImaging"), far);
  EXPECT_TRUE(near->property("visible").toBool());
  backend->WaitForBusyWork();
}

TEST(MainWindowTest, EveryGlyphLaysOutFromARealFont) {
  MainWindowHarness harness;
  const QFont font = QGuiApplication::font();
  for (const char *text : {"🗕", "🗖", "🗗", "✕",  "⬍",  "⬌", "↑", "↓", "←", "→",   "↔",   "𝜇𝑚",
                           "𝑝𝑥𝑙",  "𝜇𝑟𝑎𝑑", "𝑟𝑎𝑑",  "𝑑𝑥", "𝑑𝑦", "𝑥", "𝑦", "σ", "²", "D4σ", "1/e²"}) {
    QTextLayout layout(QString::fromUtf8(text), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
      for (quint32 index : run.glyphIndexes()) {
        EXPECT_NE(index, 0u) << text << " in " << run.rawFont().familyName().toStdString();
        ++glyphs;
      }
    }
    EXPECT_GT(glyphs, 0) << text;
  }
}

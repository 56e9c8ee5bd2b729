// The component canvas of the real main window on the bench: the built-in
// layouts as geometry tables (live and in the history view's arrangement),
// stored layouts round-tripped through the real Backend (an unknown label
// skipped), and the arrangement following the window's size.
#include <gtest/gtest.h>

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QVariant>
#include <cmath>
#include <string>
#include <vector>

#include "backend_bench.h"
#include "main_window_harness.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

struct Box {
  std::string label;
  double x, y, w, h;  // fractions of the canvas
};

QObject *Space(MainWindowHarness &h) { return h.Find("mainSpace"); }
QObject *Canvas(MainWindowHarness &h) { return h.Find("componentCanvas"); }

QStringList Labels(MainWindowHarness &h) {
  QVariant result;
  QMetaObject::invokeMethod(Canvas(h), "getAllObjectNameList", Q_RETURN_ARG(QVariant, result));
  return result.toStringList();
}

// Each window's geometry from its own item, against the table's fractions of
// the canvas area (1 pixel of rounding allowed).
void ExpectGeometry(MainWindowHarness &h, const std::vector<Box> &table, const std::string &what) {
  QObject *canvas = Canvas(h);
  const double W = canvas->property("areaWidth").toDouble();
  const double H = canvas->property("areaHeight").toDouble();
  const QStringList labels = Labels(h);
  ASSERT_EQ(labels.size(), static_cast<int>(table.size())) << what;
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(labels[static_cast<int>(i)].toStdString(), table[i].label) << what;
    auto *window =
        canvas->findChild<QQuickItem *>(QString::fromStdString("componentWindow:" + table[i].label));
    ASSERT_NE(window, nullptr) << what << " " << table[i].label;
    EXPECT_NEAR(window->x(), table[i].x * W, 1.0) << what << " " << table[i].label;
    EXPECT_NEAR(window->y(), table[i].y * H, 1.0) << what << " " << table[i].label;
    EXPECT_NEAR(window->width(), table[i].w * W, 1.0) << what << " " << table[i].label;
    EXPECT_NEAR(window->height(), table[i].h * H, 1.0) << what << " " << table[i].label;
  }
}

void Apply(MainWindowHarness &h, const char *layout) {
  QObject *side = h.Find("sideBar");
  ASSERT_TRUE(QMetaObject::invokeMethod(side, "applyBuiltIn", Q_ARG(QVariant, QString::fromUtf8(layout))));
  app_test::Pump(50);
}

}  // namespace

TEST(CanvasTest, BuiltInLayoutsAsGeometryTables) {
  Watchdog watchdog(90, "the built-in layout test");
  MainWindowHarness h;
  // The start shows "All" (the default preset holds no windows yet).
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  const struct {
    const char *name;
    std::vector<Box> table;
  } layouts[] = {
      {"All",
       {{"[Near] Image", 0, 0, .2, .5},
        {"[Far] Image", 0, .5, .2, .5},
        {"[Near] Position Plot", .2, 0, .2, .5},
        {"[Far] Position Plot", .2, .5, .2, .5},
        {"[Near] Profile Sheet", .4, 0, .3, .75},
        {"[Far] Profile Sheet", .4, .75, .3, .25},
        {"[Near] Error Plot", .7, 0, .3, .25},
        {"[Far] Error Plot", .7, .25, .3, .25},
        {"[Near] Profile Plot", .7, .5, .3, .25},
        {"[Far] Profile Plot", .7, .75, .3, .25}}},
      {"Image", {{"[Near] Image", 0, 0, .5, 1}, {"[Far] Image", .5, 0, .5, 1}}},
      {"Position Plot", {{"[Near] Position Plot", 0, 0, .5, 1}, {"[Far] Position Plot", .5, 0, .5, 1}}},
      {"Error Plot", {{"[Near] Error Plot", 0, 0, 1, .5}, {"[Far] Error Plot", 0, .5, 1, .5}}},
      {"Profile Plot", {{"[Near] Profile Plot", 0, 0, 1, .5}, {"[Far] Profile Plot", 0, .5, 1, .5}}},
      {"Profile Sheet", {{"[Near] Profile Sheet", 0, 0, .5, 1}, {"[Far] Profile Sheet", .5, 0, .5, 1}}},
  };
  for (const auto &layout : layouts) {
    Apply(h, layout.name);
    ExpectGeometry(h, layout.table, layout.name);
    // Only the views on the canvas are visible.
    for (const char *view : {"nearImaging", "farImaging", "nearCumulativeData"}) {
      const bool shown = Labels(h).contains(view == std::string("nearImaging")  ? "[Near] Image"
                                            : view == std::string("farImaging") ? "[Far] Image"
                                                                                : "[Near] Profile Sheet");
      EXPECT_EQ(h.backend().FindQmlObject(view)->property("visible").toBool(), shown) << layout.name << view;
    }
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

TEST(CanvasTest, StoredLayoutRoundTripThroughTheBackendSkipsUnknownLabels) {
  Watchdog watchdog(90, "the stored layout test");
  MainWindowHarness h;
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  Backend &backend = h.backend();
  // A stored preset with an unknown label between two known ones.
  backend.SaveLayoutPreset(
      QStringLiteral("bench"),
      {QStringLiteral("[Far] Error Plot"), QStringLiteral("bogus"), QStringLiteral("[Near] Image")},
      {QPointF(0.1, 0.2), QPointF(0, 0), QPointF(0.5, 0.25)},
      {QSizeF(0.4, 0.3), QSizeF(0.5, 0.5), QSizeF(0.25, 0.5)});
  backend.LoadLayoutPreset(QStringLiteral("bench"));
  app_test::Pump(50);
  ExpectGeometry(h, {{"[Far] Error Plot", .1, .2, .4, .3}, {"[Near] Image", .5, .25, .25, .5}}, "stored");
  EXPECT_TRUE(h.Find("editLayoutButton")->property("visible").toBool());

  // Saving the canvas under the loaded name and loading it again gives the
  // same arrangement; the unknown label is gone from the store.
  QMetaObject::invokeMethod(Space(h), "handleSavingLayoutPreset", Q_ARG(QVariant, QStringLiteral("bench")));
  backend.LoadLayoutPreset(backend.GetLayoutPresetDefaultName());
  app_test::Pump(50);
  EXPECT_FALSE(h.Find("editLayoutButton")->property("visible").toBool());
  backend.LoadLayoutPreset(QStringLiteral("bench"));
  app_test::Pump(50);
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList(),
            QStringList({QStringLiteral("[Far] Error Plot"), QStringLiteral("[Near] Image")}));
  ExpectGeometry(h, {{"[Far] Error Plot", .1, .2, .4, .3}, {"[Near] Image", .5, .25, .25, .5}}, "reloaded");

  // An empty name is never saved (the store refuses it).
  const QStringList before = backend.GetAvailableLayoutPresetList();
  QMetaObject::invokeMethod(Space(h), "handleSavingLayoutPreset", Q_ARG(QVariant, QString()));
  EXPECT_EQ(backend.GetAvailableLayoutPresetList(), before);
  EXPECT_EQ(app_test::Occurrences(app_test::LogText(), "SaveLayoutPreset error"), 0);
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

TEST(CanvasTest, WindowsScaleWithTheMainWindow) {
  Watchdog watchdog(90, "the rescaling test");
  MainWindowHarness h;
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  Apply(h, "Error Plot");
  h.window()->resize(1000, 700);
  app_test::Pump(200);
  ExpectGeometry(h, {{"[Near] Error Plot", 0, 0, 1, .5}, {"[Far] Error Plot", 0, .5, 1, .5}},
                 "smaller window");
  h.window()->resize(1440, 900);
  app_test::Pump(200);
  ExpectGeometry(h, {{"[Near] Error Plot", 0, 0, 1, .5}, {"[Far] Error Plot", 0, .5, 1, .5}}, "back");
}

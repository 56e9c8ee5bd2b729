// The component canvas of the real main window on the bench: the built-in
// layouts as geometry tables (live and in the history view's arrangement),
// stored layouts round-tripped through the real Backend (an unknown label
// skipped), the arrangement following the window's size, the palette's
// cascade, toggle and front rules by clicks, the lock, the "GUI/Layout"
// flags and the order of removing the loaded preset.
#include <gtest/gtest.h>

#include <QPointF>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QSizeF>
#include <QTest>
#include <QVariant>
#include <cmath>
#include <functional>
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

namespace {

QQuickItem *Item(MainWindowHarness &h, const char *name) { return qobject_cast<QQuickItem *>(h.Find(name)); }

QQuickItem *Window(MainWindowHarness &h, const std::string &label) {
  return Canvas(h)->findChild<QQuickItem *>(QString::fromStdString("componentWindow:" + label));
}

QPoint CentreInScene(QQuickItem *item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void Click(MainWindowHarness &h, QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
  ASSERT_NE(item, nullptr);
  QTest::mouseClick(h.window(), button, {}, CentreInScene(item));
  app_test::Pump(30);
}

// Clicks the shown menu entry `name` of the popup `menu`.
void ChooseFromMenu(MainWindowHarness &h, const char *menu, const char *name) {
  QObject *popup = h.Find(menu);
  ASSERT_TRUE(h.PumpUntil([&] { return popup->property("opened").toBool(); }, 3000)) << menu;
  Click(h, Item(h, name));
  h.PumpUntil([&] { return !popup->property("visible").toBool(); }, 3000);
}

QStringList Strings(std::initializer_list<const char *> list) {
  QStringList out;
  for (const char *s : list) out << QString::fromUtf8(s);
  return out;
}

}  // namespace

// Edit mode entered from the canvas's menu with the default preset loaded
// (no edit button then), the palette's cascade, toggle and bring-to-front
// rules by real clicks, a press in a window behind others, and leaving edit
// mode saving under the default preset.
TEST(CanvasTest, PaletteCascadeToggleAndFrontByClicks) {
  Watchdog watchdog(90, "the palette test");
  MainWindowHarness h;
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  Backend &backend = h.backend();
  ASSERT_EQ(backend.GetLoadedLayoutPreset(), backend.GetLayoutPresetDefaultName());
  EXPECT_FALSE(Item(h, "editLayoutButton")->isVisible());
  QMetaObject::invokeMethod(Space(h), "closeAllComponent", Q_ARG(QVariant, true));
  app_test::Pump(30);
  ASSERT_TRUE(Labels(h).isEmpty());

  // A right click on the empty canvas offers "Edit".
  Click(h, Item(h, "componentCanvas"), Qt::RightButton);
  EXPECT_EQ(Item(h, "canvasEditMenuItem")->property("text").toString(), "Edit");
  ChooseFromMenu(h, "canvasEditMenu", "canvasEditMenuItem");
  ASSERT_TRUE(Space(h)->property("editing").toBool());
  EXPECT_TRUE(Item(h, "componentExplorer")->isVisible());
  EXPECT_FALSE(Canvas(h)->property("lock").toBool());

  QObject *canvas = Canvas(h);
  const double W = canvas->property("areaWidth").toDouble();
  const double H = canvas->property("areaHeight").toDouble();
  struct Step {
    const char *click;
    QStringList labels;  // back to front afterwards
    double x, y, w, h;   // the clicked window's geometry afterwards (x < 0: closed)
  };
  const Step steps[] = {
      {"[Near] Image", Strings({"[Near] Image"}), 0, 0, .2 * W, .5 * H},
      {"[Near] Position Plot", Strings({"[Near] Image", "[Near] Position Plot"}), 16, 16, .2 * W, .5 * H},
      {"[Far] Error Plot", Strings({"[Near] Image", "[Near] Position Plot", "[Far] Error Plot"}), 32, 32,
       .3 * W, .25 * H},
      // Behind others: brought to the front where it stands.
      {"[Near] Image", Strings({"[Near] Position Plot", "[Far] Error Plot", "[Near] Image"}), 0, 0, .2 * W,
       .5 * H},
      // Front-most: closed.
      {"[Near] Image", Strings({"[Near] Position Plot", "[Far] Error Plot"}), -1, -1, 0, 0},
      // Cascades from the front-most window again.
      {"[Near] Image", Strings({"[Near] Position Plot", "[Far] Error Plot", "[Near] Image"}), 48, 48, .2 * W,
       .5 * H},
      {"[Near] Profile Sheet",
       Strings({"[Near] Position Plot", "[Far] Error Plot", "[Near] Image", "[Near] Profile Sheet"}), 64, 64,
       .3 * W, .75 * H},
      {"[Far] Profile Sheet",
       Strings({"[Near] Position Plot", "[Far] Error Plot", "[Near] Image", "[Near] Profile Sheet",
                "[Far] Profile Sheet"}),
       80, 80, .3 * W, .25 * H},
  };
  for (const Step &s : steps) {
    Click(h, Item(h, (std::string("explorer:") + s.click).c_str()));
    EXPECT_EQ(Labels(h), s.labels) << s.click;
    QQuickItem *w = Window(h, s.click);
    auto *view_entry = Item(h, (std::string("explorer:") + s.click).c_str());
    if (s.x < 0) {
      EXPECT_EQ(w, nullptr) << s.click;
      EXPECT_FALSE(view_entry->property("highlighted").toBool()) << s.click;
      continue;
    }
    ASSERT_NE(w, nullptr) << s.click;
    EXPECT_TRUE(view_entry->property("highlighted").toBool()) << s.click;
    EXPECT_NEAR(w->x(), s.x, 1.0) << s.click;
    EXPECT_NEAR(w->y(), s.y, 1.0) << s.click;
    EXPECT_NEAR(w->width(), s.w, 1.0) << s.click;
    EXPECT_NEAR(w->height(), s.h, 1.0) << s.click;
  }
  EXPECT_FALSE(h.backend().FindQmlObject("nearImaging") == nullptr);

  // The front-most window moved so far that the next one would not fit 16
  // further on: the next opens at (0, 0).
  QMetaObject::invokeMethod(canvas, "setObjectGeometry",
                            Q_ARG(QVariant, QStringLiteral("[Far] Profile Sheet")),
                            Q_ARG(QVariant, .7 * W - 20), Q_ARG(QVariant, .75 * H - 20),
                            Q_ARG(QVariant, .3 * W), Q_ARG(QVariant, .25 * H));
  Click(h, Item(h, "explorer:[Far] Image"));
  ASSERT_NE(Window(h, "[Far] Image"), nullptr);
  EXPECT_EQ(Window(h, "[Far] Image")->position(), QPointF(0, 0));

  // A press in a window behind another brings it to the front: the second
  // window cascades 16 right and down over the first, whose left strip stays
  // uncovered (the pointer first leaves the palette, which collapses).
  QMetaObject::invokeMethod(Space(h), "closeAllComponent", Q_ARG(QVariant, true));
  Click(h, Item(h, "explorer:[Near] Image"));
  Click(h, Item(h, "explorer:[Near] Position Plot"));
  ASSERT_EQ(Labels(h), Strings({"[Near] Image", "[Near] Position Plot"}));
  QTest::mouseMove(h.window(), QPoint(h.window()->width() - 30, h.window()->height() / 2));
  app_test::Pump(300);
  struct Press {
    const char *what;
    const char *label;
    bool right_edge;  // on the window's right resize edge, else inside
  };
  for (const Press &p : {Press{"inside the window behind", "[Near] Image", false},
                         Press{"on the right edge of the window behind", "[Near] Position Plot", true}}) {
    QQuickItem *w = Window(h, p.label);
    ASSERT_NE(Labels(h).last(), p.label) << p.what;
    const QPointF at(p.right_edge ? w->width() - 2 : 10, w->height() / 2);
    QTest::mouseClick(h.window(), Qt::LeftButton, {}, w->mapToScene(at).toPoint());
    app_test::Pump(30);
    EXPECT_EQ(Labels(h).last(), p.label) << p.what;
  }

  // Leaving edit mode from the menu saves under the default preset.
  QSignalSpy saved(&backend, &Backend::layoutPresetSaved);
  const QPoint free_point = Item(h, "componentCanvas")
                                ->mapToScene(QPointF(Item(h, "componentCanvas")->width() - 8,
                                                     Item(h, "componentCanvas")->height() - 8))
                                .toPoint();
  QTest::mouseClick(h.window(), Qt::RightButton, {}, free_point);
  app_test::Pump(30);
  EXPECT_EQ(Item(h, "canvasEditMenuItem")->property("text").toString(), "Save");
  ChooseFromMenu(h, "canvasEditMenu", "canvasEditMenuItem");
  EXPECT_FALSE(Space(h)->property("editing").toBool());
  EXPECT_TRUE(Canvas(h)->property("lock").toBool());
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.first().at(0).toString(), backend.GetLayoutPresetDefaultName());
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList(), Labels(h));
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// The lock: while locked only forced opens and closes of everything act,
// and a single close never does; unlocked, every call acts. The close
// buttons and the title-bar drag follow the lock.
TEST(CanvasTest, LockAndForceRules) {
  Watchdog watchdog(90, "the lock test");
  MainWindowHarness h;
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  QObject *space = Space(h);
  QObject *canvas = Canvas(h);
  const auto open = [&](const char *label, bool force) {
    QMetaObject::invokeMethod(space, "openComponent", Q_ARG(QVariant, QString::fromUtf8(label)),
                              Q_ARG(QVariant, -1), Q_ARG(QVariant, -1), Q_ARG(QVariant, 300),
                              Q_ARG(QVariant, 200), Q_ARG(QVariant, force));
  };
  const auto remove = [&](const char *label) {
    QMetaObject::invokeMethod(canvas, "removeObject", Q_ARG(QVariant, QString::fromUtf8(label)));
  };
  const auto remove_all = [&](bool force) {
    QMetaObject::invokeMethod(canvas, "removeAllObject", Q_ARG(QVariant, force));
  };
  struct Case {
    const char *what;
    bool locked;
    std::function<void()> act;
    QStringList labels;
  };
  const std::vector<Case> cases = {
      {"locked: a forced close of everything acts", true, [&] { remove_all(true); }, {}},
      {"locked: an open not forced does nothing", true, [&] { open("[Near] Image", false); }, {}},
      {"locked: a forced open acts", true, [&] { open("[Near] Image", true); }, Strings({"[Near] Image"})},
      {"locked: a forced open of the front-most does not close it (the close obeys the lock)", true,
       [&] { open("[Near] Image", true); }, Strings({"[Near] Image"})},
      {"locked: a second forced open", true, [&] { open("[Far] Image", true); },
       Strings({"[Near] Image", "[Far] Image"})},
      {"locked: a forced open of one behind brings it to the front", true,
       [&] { open("[Near] Image", true); }, Strings({"[Far] Image", "[Near] Image"})},
      {"locked: a close does nothing", true, [&] { remove("[Near] Image"); },
       Strings({"[Far] Image", "[Near] Image"})},
      {"locked: a close of everything not forced does nothing", true, [&] { remove_all(false); },
       Strings({"[Far] Image", "[Near] Image"})},
      {"unlocked: an open not forced acts", false, [&] { open("[Near] Error Plot", false); },
       Strings({"[Far] Image", "[Near] Image", "[Near] Error Plot"})},
      {"unlocked: an open of the front-most closes it", false, [&] { open("[Near] Error Plot", false); },
       Strings({"[Far] Image", "[Near] Image"})},
      {"unlocked: a close acts", false, [&] { remove("[Far] Image"); }, Strings({"[Near] Image"})},
      {"unlocked: a close of everything not forced acts", false, [&] { remove_all(false); }, {}},
  };
  for (const Case &c : cases) {
    canvas->setProperty("lock", c.locked);
    c.act();
    app_test::Pump(20);
    EXPECT_EQ(Labels(h), c.labels) << c.what;
    for (const QString &label : c.labels) {
      QQuickItem *w = Window(h, label.toStdString());
      ASSERT_NE(w, nullptr) << c.what;
      auto *close = w->findChild<QQuickItem *>("componentCloseButton");
      ASSERT_NE(close, nullptr);
      EXPECT_EQ(close->isVisible(), !c.locked) << c.what;
    }
  }

  // Unlocked, the close button closes its window by a click.
  canvas->setProperty("lock", false);
  open("[Far] Profile Plot", false);
  app_test::Pump(20);
  QSignalSpy removed(canvas, SIGNAL(componentRemoved(QString)));
  Click(h, Window(h, "[Far] Profile Plot")->findChild<QQuickItem *>("componentCloseButton"));
  EXPECT_TRUE(Labels(h).isEmpty());
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.first().at(0).toString(), "[Far] Profile Plot");
  EXPECT_FALSE(h.backend().FindQmlObject("farDataGraph")->property("visible").toBool());
  canvas->setProperty("lock", true);
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// The side bar's "GUI/Layout" flags, read from the window's own settings
// store at start: each hides its group of buttons; no control changes them.
struct LayoutFlags {
  bool hide_default, hide_custom;
};
class LayoutFlagsTest : public ::testing::TestWithParam<LayoutFlags> {};

TEST_P(LayoutFlagsTest, EachHidesItsButtons) {
  Watchdog watchdog(90, "the layout flags test");
  const LayoutFlags c = GetParam();
  {
    MainWindowHarness h([&](Backend &backend) {
      QSettings settings;
      settings.setValue(QStringLiteral("GUI/Layout/hideDefaultLayout"), c.hide_default);
      settings.setValue(QStringLiteral("GUI/Layout/hideCustomLayout"), c.hide_custom);
      backend.SaveLayoutPreset(QStringLiteral("bench"));
    });
    app_test::Pump(30);
    for (const char *name : {"builtInLayout:All", "builtInLayout:Image", "builtInLayout:Profile Sheet"}) {
      QQuickItem *button = h.FindItem(name);
      EXPECT_EQ(button != nullptr && button->isVisible(), !c.hide_default) << name;
    }
    QQuickItem *stored = h.FindItem("storedLayout:bench");
    EXPECT_EQ(stored != nullptr && stored->isVisible(), !c.hide_custom);
    EXPECT_TRUE(Item(h, "addLayoutButton")->isVisible());
    // The canvas still opens "All" at start, whatever the buttons show.
    EXPECT_EQ(Labels(h).size(), 10);
    EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
  }
  QSettings settings;
  EXPECT_EQ(settings.value(QStringLiteral("GUI/Layout/hideDefaultLayout")).toBool(), c.hide_default);
  EXPECT_EQ(settings.value(QStringLiteral("GUI/Layout/hideCustomLayout")).toBool(), c.hide_custom);
}

INSTANTIATE_TEST_SUITE_P(CanvasTest, LayoutFlagsTest,
                         ::testing::Values(LayoutFlags{false, false}, LayoutFlags{true, false},
                                           LayoutFlags{false, true}, LayoutFlags{true, true}),
                         [](const ::testing::TestParamInfo<LayoutFlags> &info) {
                           return std::string(info.param.hide_default ? "HideDefault" : "ShowDefault") +
                                  (info.param.hide_custom ? "HideCustom" : "ShowCustom");
                         });

// "Remove" from a stored layout button's menu: the loaded preset is first
// replaced by the default one, then removed; another preset is only removed.
TEST(CanvasTest, RemovingTheLoadedPresetLoadsTheDefaultFirst) {
  Watchdog watchdog(90, "the remove order test");
  MainWindowHarness h;
  ASSERT_TRUE(h.PumpUntil([&] { return Labels(h).size() == 10; }));
  Backend &backend = h.backend();
  std::vector<std::string> order;
  QObject::connect(&backend, &Backend::layoutPresetLoaded,
                   [&](const QString &name) { order.push_back("loaded " + name.toStdString()); });
  QObject::connect(&backend, &Backend::availableLayoutPresetListChanged, [&](const QStringList &list) {
    order.push_back("list " + list.join(QLatin1Char(',')).toStdString());
  });
  struct Case {
    const char *loaded;
    const char *removed;
    std::vector<std::string> order;
    const char *loaded_after;
    QStringList canvas_after;
  };
  const Case cases[] = {
      {"first", "second", {"list default,first"}, "first", Strings({"[Far] Error Plot"})},
      {"first", "first", {"loaded default", "list default,second"}, "default", {}},
  };
  for (const Case &c : cases) {
    backend.SaveLayoutPreset(QStringLiteral("first"), Strings({"[Far] Error Plot"}), {QPointF(0.1, 0.1)},
                             {QSizeF(0.3, 0.3)});
    backend.SaveLayoutPreset(QStringLiteral("second"), Strings({"[Near] Image"}), {QPointF(0, 0)},
                             {QSizeF(0.5, 0.5)});
    // The default preset holds the "All" arrangement, as after a close.
    QMetaObject::invokeMethod(Space(h), "openLayout", Q_ARG(QVariant, QStringLiteral("All")));
    QMetaObject::invokeMethod(Space(h), "handleSavingLayoutPreset",
                              Q_ARG(QVariant, QStringLiteral("default")));
    app_test::Pump(30);
    Click(h, Item(h, (std::string("storedLayout:") + c.loaded).c_str()));
    ASSERT_EQ(backend.GetLoadedLayoutPreset().toStdString(), c.loaded);
    order.clear();
    Click(h, Item(h, (std::string("storedLayout:") + c.removed).c_str()), Qt::RightButton);
    ChooseFromMenu(h, "layoutMenu", "removeLayoutMenuItem");
    app_test::Pump(30);
    EXPECT_EQ(order, c.order) << c.removed;
    EXPECT_EQ(backend.GetLoadedLayoutPreset().toStdString(), c.loaded_after) << c.removed;
    EXPECT_FALSE(backend.GetAvailableLayoutPresetList().contains(QString::fromUtf8(c.removed))) << c.removed;
    if (std::string(c.loaded_after) == "default")
      EXPECT_EQ(Labels(h).size(), 10) << "the default preset's arrangement is back";
    else
      EXPECT_EQ(Labels(h), c.canvas_after) << c.removed;
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

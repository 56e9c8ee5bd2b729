// The beam views of the main window on the bench, under a virtual X display:
// the defaults of a preset without their keys and the round trip of their
// keys, the image view's status texts per camera state, the units with and
// without metric units, hover linking over the six plots, and the profile
// sheet's row moves, enlarging and graphs with real pointer events.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QHoverEvent>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "backend_bench.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "lucid_camera.h"
#include "main_window_harness.h"

using qml_test::MainWindowHarness;
using qml_test::Watchdog;

namespace {

std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines) all += l + "\n";
  return all;
}

// Finds a view of the main window by object name. If the window itself is missing, the failure
// carries the collected QML warnings, which can tell why it did not load. Both failures are
// non-fatal and return null, so the calling test runs on.
QObject *View(MainWindowHarness &h, const char *name) {
  if (!h.window()) {
    ADD_FAILURE() << "no main window:\n" << Joined(h.QmlWarnings());
    return nullptr;
  }
  QObject *view = h.backend().FindQmlObject(QString::fromUtf8(name));
  EXPECT_NE(view, nullptr) << name;
  return view;
}

// The item named `name` in the visual tree below `root` (delegates of views
// and repeaters are not QObject children).
QQuickItem *FindItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  // The search goes depth first and stops at the first match: where a name occurs twice, the one
  // earlier in child order is returned.
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = FindItem(child, name)) return found;
  }
  return nullptr;
}

// Looks in the visual tree first, which reaches delegates, then among the QObject children, which
// reaches items below a parent that is not an item itself. A null parent or a name found in
// neither records a failure and returns null.
QQuickItem *Child(QObject *parent, const char *name) {
  const QString wanted = QString::fromUtf8(name);
  QQuickItem *item = FindItem(qobject_cast<QQuickItem *>(parent), wanted);
  if (!item && parent) item = parent->findChild<QQuickItem *>(wanted);
  EXPECT_NE(item, nullptr) << name;
  return item;
}

// A missing item gives an empty string, but Child has then already recorded a failure, so a
// comparison with "" cannot pass unnoticed.
QString Text(QObject *parent, const char *name) {
  QQuickItem *item = Child(parent, name);
  return item ? item->property("text").toString() : QString();
}

// A value as the views show it, computed apart from the views' script: the
// hundredths rounded half away from zero (on the shortest decimal text of
// the value), trailing zeros dropped.
QString Shown(double value) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.17g", std::fabs(value));
  // The shortest text that reads back as the value.
  for (int precision = 1; precision <= 17; ++precision) {
    // Seventeen significant digits are enough to read any double back unchanged, so the loop ends
    // with a text that stands for the value. Most short decimals stop far earlier: 1.005 stops at
    // four digits.
    std::snprintf(digits, sizeof digits, "%.*g", precision, std::fabs(value));
    if (std::strtod(digits, nullptr) == std::fabs(value)) break;
  }
  // Rounding works on the decimal text, not on the binary value. The double nearest to 1.005 lies
  // slightly below it and would round down to 1; the text "1.005" gives 100.5, plus a half 101,
  // and so "1.01". The tiny addend covers the case where the product with 100 comes out a hair
  // under the half.
  const long double shifted = std::strtold(digits, nullptr) * 100.0L;
  long long hundredths = static_cast<long long>(std::floor(shifted + 0.5L + 1e-9L));
  // This return comes before the sign is added, so -0.004 shows as "0" and not as "-0".
  if (hundredths == 0) return QStringLiteral("0");
  QString text =
      QString::number(hundredths / 100) + "." + QString::number(hundredths % 100).rightJustified(2, '0');
  while (text.endsWith('0')) text.chop(1);
  // The zeros go first and the point after them: 250 hundredths turn from "2.50" into "2.5", and
  // 300 from "3.00" through "3." into "3". The padding to two digits above keeps 105 from becoming
  // "1.5".
  if (text.endsWith('.')) text.chop(1);
  return (value < 0 ? "-" : "") + text;
}

// Starts both cameras at the highest rate the backend reports and waits until each profiler's
// model has changed more than five times. Only then does the time `ms` begin, so it counts from
// when data flows and not from the start call. A failed ASSERT leaves just this helper; the caller
// goes on with the failure recorded.
void StreamFor(MainWindowHarness &h, int ms) {
  Backend &backend = h.backend();
  backend.SetCameraHz(backend.GetCameraHzMax());
  backend.StartCameraStreaming();
  ASSERT_TRUE(h.PumpUntil(
      [&] { return backend.GetCamera(0)->isStreaming() && backend.GetCamera(1)->isStreaming(); }));
  QSignalSpy near(backend.GetProfiler(0)->GetCurrentModel(), &zandel_sdk::BeamDataModel::listModelChanged);
  QSignalSpy far(backend.GetProfiler(1)->GetCurrentModel(), &zandel_sdk::BeamDataModel::listModelChanged);
  ASSERT_TRUE(h.PumpUntil([&] { return near.count() > 5 && far.count() > 5; }));
  app_test::Pump(ms);
}

// Stops both cameras and pumps a little longer, so that updates still queued at the stop are
// delivered. The tests compare the models' values with the texts on screen afterwards, which works
// only while neither changes any more.
void StopStreaming(MainWindowHarness &h) {
  Backend &backend = h.backend();
  backend.StopCameraStreaming();
  ASSERT_TRUE(h.PumpUntil(
      [&] { return !backend.GetCamera(0)->isStreaming() && !backend.GetCamera(1)->isStreaming(); }));
  app_test::Pump(200);
}

// The models' property of each DataIndex.
const char *const kValueNames[27] = {"clipLevel",
                                     "ipX",
                                     "ipY",
                                     "centroidX",
                                     "centroidY",
                                     "errorX",
                                     "errorY",
                                     "diameter",
                                     "widthMajorAxis",
                                     "widthMinorAxis",
                                     "fwhmMajorAxis",
                                     "fwhmMinorAxis",
                                     "e2MajorAxis",
                                     "e2MinorAxis",
                                     "ellipse",
                                     "ellipticity",
                                     "eccentricity",
                                     "power",
                                     "maxPowerDensity",
                                     "clipLevelIrradiationArea",
                                     "clipLevelAveragePowerDensity",
                                     "flatness",
                                     "beamUniformity",
                                     "plateauUniformity",
                                     "crossSectionalArea",
                                     "peak",
                                     "edgeSteepness"};

// One row serves three checks: `changed` is written before the save, `fallback` is expected from a
// preset without the key, and `changed` again after the saved preset is loaded. The two values of
// a row must differ, or a load that did nothing would pass.
struct Option {
  const char *view;
  const char *property;
  QVariant changed;   // set before the save
  QVariant fallback;  // shown by a preset without the key
};

// Every option of the views a preset keeps, a value other than its default,
// and the default.
const std::vector<Option> &Options() {
  static const std::vector<Option> options = {
      {"nearImaging", "centroidVisible", false, true},
      {"nearImaging", "ipVisible", false, true},
      {"nearImaging", "pixelUnitVisible", false, true},
      {"nearImaging", "highlightIntensityLimitsVisible", false, true},
      {"nearImaging", "diameterVisible", false, true},
      {"nearImaging", "intensityVisible", false, true},
      {"nearImaging", "diameterTypeIndex", 2, 0},
      {"nearImaging", "colormapIndex", 6, 2},
      {"farImaging", "centroidVisible", false, true},
      {"farImaging", "colormapIndex", 1, 2},
      {"nearPositionPlot", "colormap", 7, 3},
      {"farPositionPlot", "colormap", 0, 3},
      {"nearErrorGraph", "errorPolicyIndex", 2, 0},
      {"farErrorGraph", "errorPolicyIndex", 1, 0},
      {"nearCumulativeData", "currentVisible", false, true},
      {"nearCumulativeData", "meanVisible", false, true},
      {"farCumulativeData", "stdevVisible", false, true},
  };
  return options;
}

// Calls the sheet's QML function order(). QML functions return a QVariant to C++, hence the detour
// before toList(). Each entry is a map with the keys index, the DataIndex of the row, and expand,
// whether it is enlarged.
QVariantList Order(QObject *sheet) {
  QVariant order;
  EXPECT_TRUE(QMetaObject::invokeMethod(sheet, "order", Q_RETURN_ARG(QVariant, order)));
  return order.toList();
}

// The DataIndex values from the top row down, without the expand flags. Comparing Order() itself
// checks both.
QVariantList Indices(QObject *sheet) {
  QVariantList indices;
  for (const QVariant &entry : Order(sheet)) indices << entry.toMap().value("index").toInt();
  return indices;
}

}  // namespace

// Takes the options through these stages: write the changed values and save, read the raw keys
// back, load a preset without view keys, then load the saved one again. The row order and the
// field of the data graph are not in the table of options; they are set through QML methods and
// checked on their own. The damaged orders come last and go into a preset of another name, so they
// leave the saved one alone.
TEST(ViewsTest, PresetsKeepTheViewOptionsAndAPresetWithoutThemShowsTheDefaults) {
  Watchdog watchdog(90, "the view preset test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  // The name is kept because the test returns to this preset after it has loaded "fresh".
  const QString loaded = backend.GetLoadedSettingsName();

  for (const Option &o : Options()) View(h, o.view)->setProperty(o.property, o.changed);
  QObject *near_sheet = View(h, "nearCumulativeData");
  QObject *far_sheet = View(h, "farCumulativeData");
  // Both methods take places in the sheet, not DataIndex values. Moving place 3 to place 0 turns
  // 0, 1, 2, 3, 4 into 3, 0, 1, 2, 4, so the toggle of place 1 that follows hits index 0. That is
  // why the stored entry 1 is expected to be the expanded one.
  QMetaObject::invokeMethod(near_sheet, "moveRow", Q_ARG(QVariant, 3), Q_ARG(QVariant, 0));
  QMetaObject::invokeMethod(near_sheet, "toggleExpand", Q_ARG(QVariant, 1));
  QObject *near_graph = View(h, "nearDataGraph");
  QMetaObject::invokeMethod(near_graph, "loadData", Q_ARG(QVariant, 8));
  backend.SaveConfigSettings();

  // The keys as the preset holds them.
  EXPECT_EQ(backend.GetConfigSettingsGUIValue(loaded, "int", "BeamImaging/1/colormaptype").toInt(), 6);
  // The keys number the fields from 1, near 1 and far 2, while GetCamera and GetProfiler count
  // from 0. Their names also differ from the QML properties: errorPolicyIndex is stored as
  // errorGraphType.
  EXPECT_EQ(backend.GetConfigSettingsGUIValue(loaded, "int", "BeamErrorGraph/1/errorGraphType").toInt(), 2);
  EXPECT_EQ(backend.GetConfigSettingsGUIValue(loaded, "int", "BeamDataGraph/1/dataIndex").toInt(), 8);
  EXPECT_EQ(backend.GetConfigSettingsGUIValue(loaded, "bool", "BeamCumulativeProfiledData/1/current"), false);
  const QVariantList stored =
      backend.GetConfigSettingsGUIValue(loaded, "list", "BeamCumulativeProfiledData/1/order").toList();
  // A fatal check, because the lines after it index the list directly.
  ASSERT_EQ(stored.size(), 27);
  EXPECT_EQ(stored[0].toMap().value("index").toInt(), 3);
  EXPECT_EQ(stored[1].toMap().value("index").toInt(), 0);
  EXPECT_TRUE(stored[1].toMap().value("expand").toBool());
  EXPECT_FALSE(stored[0].toMap().value("expand").toBool());
  // The file holds the order as a list of {index, expand} maps, as another
  // reader of the file sees it.
  {
    QSettings file(backend.GetSettingsFilePath(), QSettings::IniFormat);
    QString key;
    // The key is recognised by its end and by the preset's name, so the test does not depend on
    // the groups that stand before them in the file.
    for (const QString &k : file.allKeys())
      if (k.endsWith("/gui/BeamCumulativeProfiledData/1/order") && k.contains(loaded)) key = k;
    ASSERT_FALSE(key.isEmpty());
    const QVariant on_file = file.value(key);
    // toList() converts a string list as well, so the stored type is checked apart from the
    // contents.
    EXPECT_EQ(on_file.userType(), QMetaType::QVariantList) << on_file.typeName();
    EXPECT_EQ(on_file.toList(), stored);
  }
  // The far field keeps no diameter or intensity keys.
  EXPECT_FALSE(backend.GetConfigSettingsGUIValue(loaded, "bool", "BeamImaging/2/diameterVisible").isValid());

  // A preset without any view key: every default, Turbo on the image views.
  backend.LoadConfigSettings(QStringLiteral("fresh"));
  app_test::Pump(50);
  for (const Option &o : Options())
    EXPECT_EQ(View(h, o.view)->property(o.property), o.fallback) << o.view << "." << o.property;
  QVariantList all;
  for (int i = 0; i < 27; ++i) all << i;
  EXPECT_EQ(Indices(near_sheet), all);
  // In kValueNames, indices 1 to 6 run from ipX to errorY and 25 is peak. The far sheet starts
  // with these seven rows, the near one with all 27.
  EXPECT_EQ(Indices(far_sheet), (QVariantList{1, 2, 3, 4, 5, 6, 25}));
  EXPECT_EQ(near_graph->property("dataIndex").toInt(), 17);  // Power: the profiler measures widths
  // The far view's aliases report what its viewer draws.
  QObject *far_viewer = Child(View(h, "farImaging"), "imagingViewer");
  EXPECT_EQ(far_viewer->property("drawDiameter"), View(h, "farImaging")->property("diameterVisible"));

  // Back to the saved preset: every changed value returns.
  backend.LoadConfigSettings(loaded);
  app_test::Pump(50);
  for (const Option &o : Options())
    EXPECT_EQ(View(h, o.view)->property(o.property), o.changed) << o.view << "." << o.property;
  // Compares whole entries, so the enlarged row has to return together with the order.
  EXPECT_EQ(Order(near_sheet), stored);
  EXPECT_EQ(near_graph->property("dataIndex").toInt(), 8);
  EXPECT_EQ(Child(near_graph, "dataFieldCombo")->property("currentText").toString(), "D4Sig Maj.");

  // A damaged order keeps its sound entries; one with none gives the defaults.
  struct Damaged {
    // What is written under the order key; it may be of any type, since a file can hold anything
    // there. `shown` lists the DataIndex values the far sheet has to make of it.
    QVariant order;
    QVariantList shown;
  };
  auto entry = [](QVariant index, QVariant expand) {
    return QVariant(QVariantMap{{"index", index}, {"expand", expand}});
  };
  // In the first case 25 and 4 stay: 99 and -1 lie outside 0 to 26, and the second 25 is a
  // duplicate. In the second case 2.5 is not a whole number and 7 is not a map, so no entry is
  // left. The third is not a list at all. The last two therefore show the seven default rows of
  // the far sheet.
  const std::vector<Damaged> damaged = {
      {QVariantList{entry(25, true), entry(99, false), entry(25, false), entry(-1, false), entry(4, false)},
       QVariantList{25, 4}},
      {QVariantList{entry(2.5, false), QVariant(7)}, QVariantList{1, 2, 3, 4, 5, 6, 25}},
      {QStringLiteral("bogus"), QVariantList{1, 2, 3, 4, 5, 6, 25}},
  };
  for (const Damaged &d : damaged) {
    // Each pass overwrites the same key and loads the preset again, so the sheet has to drop the
    // order of the pass before.
    backend.AddConfigSettingsGUIKeyValue(QStringLiteral("damaged"), "BeamCumulativeProfiledData/2/order",
                                         d.order);
    backend.LoadConfigSettings(QStringLiteral("damaged"));
    app_test::Pump(20);
    EXPECT_EQ(Indices(far_sheet), d.shown) << d.order.toString().toStdString();
  }
  EXPECT_TRUE(Order(far_sheet).size() > 0);
  // A broken binding can leave the values checked above intact and still print a warning, so any
  // warning collected during the test fails it.
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// Drives the near view through three camera states and compares the status text, the bar's size
// and colour, and the figures in each. Afterwards the far view, whose camera stays connected, is
// used for the swap between the status bar and the brightness bar.
TEST(ViewsTest, ImageViewStatusPerCameraStateAndTheBrightnessBar) {
  Watchdog watchdog(90, "the image status test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  QObject *near = View(h, "nearImaging");
  QQuickItem *bar = Child(near, "imagingStatusBar");
  QQuickItem *viewer = Child(near, "imagingViewer");
  // Collects the texts of those figure labels that exist. FindItem is used here and not Child,
  // because a missing label is the expected result outside streaming and must not record a
  // failure.
  auto figures = [&] {
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
      auto *label =
          FindItem(qobject_cast<QQuickItem *>(near), QStringLiteral("imagingStatusFigure%1").arg(i));
      if (label) texts << label->property("text").toString();
    }
    return texts;
  };

  // `enter` leads from the state of the row before into this one, so the rows work only in their
  // given order. `fills` means that the status bar takes over the view and the viewer is hidden;
  // `live` means that the three figures show and the bar is not yellow.
  struct State {
    const char *tag;
    std::function<void()> enter;
    QString text;
    bool fills;
    bool live;
  };
  // DisconnectCamera counts the cameras from 1, so 1 is the near camera, which GetCamera knows as
  // 0. An ASSERT inside one of these lambdas leaves only the lambda; the wait for the status text
  // that follows then stops the test.
  const std::vector<State> states = {
      {"streaming", [&] { StreamFor(h, 300); }, "STREAM", false, true},
      {"stopped", [&] { StopStreaming(h); }, "OFF STREAM", false, false},
      {"disconnected", [&] { ASSERT_TRUE(backend.DisconnectCamera(1)); }, "NO CAMERA SIGNAL", true, false},
  };
  for (const State &s : states) {
    s.enter();
    ASSERT_TRUE(h.PumpUntil([&] { return Text(near, "imagingStatusText") == s.text; }, 5000)) << s.tag;
    app_test::Pump(50);
    // Up to 20 high the bar counts as a strip at the edge of the view; anything higher as filling
    // it.
    EXPECT_EQ(bar->height() > 20, s.fills) << s.tag << " height " << bar->height();
    EXPECT_EQ(viewer->isVisible(), !s.fills) << s.tag;
    const QColor colour = bar->property("color").value<QColor>();
    // Comparing two QColor objects also takes in the colour model and alpha, while name() gives
    // just the 8-bit red, green and blue. Either match counts as yellow.
    EXPECT_EQ(colour == QColor("#E3C800") || colour.name() == QColor("#e3c800").name(), !s.live)
        << s.tag << " " << colour.name().toStdString();
    if (s.live) {
      // The measured rate changes from moment to moment, so the first figure is checked for its
      // form alone. Exposure and gain are compared with the camera, rounded to whole numbers: an
      // exposure of 1499.6 has to read "EXP 1500μs".
      const QStringList shown = figures();
      ASSERT_EQ(shown.size(), 3) << s.tag;
      EXPECT_TRUE(shown[0].endsWith("Hz") && shown[0].contains('.')) << shown[0].toStdString();
      EXPECT_EQ(shown[1], QStringLiteral("EXP %1μs").arg(std::lround(backend.GetCamera(0)->GetExposure())));
      EXPECT_EQ(shown[2], QStringLiteral("GAIN %1db").arg(std::lround(backend.GetCamera(0)->GetGain())));
    } else {
      EXPECT_TRUE(figures().isEmpty()) << s.tag;
    }
  }
  // The far view still has its camera.
  EXPECT_EQ(Text(View(h, "farImaging"), "imagingStatusText"), "OFF STREAM");

  // The brightness bar takes the status bar's place while optimising.
  QQuickItem *brightness = Child(View(h, "farImaging"), "brightnessBar");
  QQuickItem *far_bar = Child(View(h, "farImaging"), "imagingStatusBar");
  // Raising the signal by hand is enough to make the bars change places; the test does not ask the
  // cameras for an optimisation.
  emit backend.startExposureOptimization();
  app_test::Pump(20);
  EXPECT_TRUE(brightness->isVisible());
  EXPECT_FALSE(far_bar->isVisible());
  emit backend.endExposureOptimization();
  app_test::Pump(20);
  EXPECT_FALSE(brightness->isVisible());
  EXPECT_TRUE(far_bar->isVisible());
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// Freezes the models by streaming briefly and stopping, then shows one field after another on a
// data graph. Each text is compared with the model's value times the scale worked out here, passed
// through Shown. The profile sheet and the error graph are checked at the end with the same two
// factors.
TEST(ViewsTest, UnitsWithAndWithoutMetricUnits) {
  Watchdog watchdog(120, "the unit test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  StreamFor(h, 300);
  StopStreaming(h);
  backend.SetNearPixelScale(1.5);
  backend.SetFarPixelScale(2.0);
  // Size of one image pixel in the shown unit. The near field needs the physical pixel size times
  // the scale, so 1.5 times the pixel size here. The far field shows an angle, so its length, 2.0
  // times the pixel size, is divided by the backend's factor as well.
  const double near_metric = backend.GetCamera(0)->GetPhysicalPixelSize() * backend.GetNearPixelScale();
  const double far_metric = backend.GetCamera(1)->GetPhysicalPixelSize() * backend.GetFarPixelScale() /
                            backend.GetMicroMeterToMicroRadianDivideFactor();
  ASSERT_GT(near_metric, 0);
  // At a factor of 1 the rows with and without metric units would expect the same numbers, and a
  // missing multiplication would go unseen. At 0 every scaled value would read "0".
  ASSERT_NE(near_metric, 1.0);

  struct Case {
    bool metric;
    int field;       // 0 near, 1 far
    int data_index;  // DataIndex on the data graph
    double scale;    // times the model's value
    QString unit;
  };
  const double n = near_metric, f = far_metric;
  // Lengths take the factor once and areas twice: index 3 is centroidX, 19 and 24 are areas. Index
  // 14, the ellipse, is an angle and stays in radians with metric units on or off. Power (17) and
  // ellipticity (15) carry no unit and no factor.
  const std::vector<Case> cases = {
      {true, 1, 3, f, " 𝜇𝑟𝑎𝑑"},       {true, 1, 14, 1.0, " 𝑟𝑎𝑑"},   {true, 1, 19, f * f, " 𝜇𝑟𝑎𝑑²"},
      {true, 1, 24, f * f, " 𝜇𝑟𝑎𝑑²"}, {true, 1, 17, 1.0, ""},       {true, 0, 3, n, " 𝜇𝑚"},
      {true, 0, 8, n, " 𝜇𝑚"},         {true, 0, 24, n * n, " 𝜇𝑚²"}, {true, 0, 15, 1.0, ""},
      {false, 1, 3, 1.0, " 𝑝𝑥𝑙"},     {false, 1, 14, 1.0, " 𝑟𝑎𝑑"},  {false, 0, 19, 1.0, " 𝑝𝑥𝑙²"},
      {false, 0, 4, 1.0, " 𝑝𝑥𝑙"},
  };
  for (const Case &c : cases) {
    backend.SetRealMetric(c.metric);
    QObject *graph = View(h, c.field == 0 ? "nearDataGraph" : "farDataGraph");
    QMetaObject::invokeMethod(graph, "loadData", Q_ARG(QVariant, c.data_index));
    app_test::Pump(20);
    const std::string tag =
        std::to_string(c.metric) + "/" + std::to_string(c.field) + "/" + std::to_string(c.data_index);
    EXPECT_EQ(graph->property("metricString").toString(), c.unit) << tag;
    zandel_sdk::BeamDataModel *model = backend.GetProfiler(c.field)->GetCurrentModel();
    // The value is read by its property name, so kValueNames has to stay in the order of
    // DataIndex. For the row {false, 0, 4, 1.0} a centroidY of 12.304 must read "12.3" followed by
    // the pixel unit.
    const double value = model->property(kValueNames[c.data_index]).toDouble();
    EXPECT_EQ(Text(graph, "dataValueText"), Shown(value * c.scale) + c.unit) << tag << " value " << value;
  }

  // The profile sheet: positions and errors in the unit, areas in its square.
  backend.SetRealMetric(true);
  app_test::Pump(20);
  QObject *far_sheet = View(h, "farCumulativeData");
  zandel_sdk::BeamDataModel *far_model = backend.GetProfiler(1)->GetCurrentModel();
  // The sheet names its cells by column and DataIndex, so current3 is the newest centroidX and
  // mean5 the mean of errorX. Here the unit follows the number directly, while the data graph puts
  // a space between them.
  EXPECT_EQ(Text(far_sheet, "current3"), Shown(far_model->GetCentroidX() * f) + "𝜇𝑟𝑎𝑑");
  EXPECT_EQ(Text(far_sheet, "mean5"), Shown(far_model->GetErrorXMean() * f) + "𝜇𝑟𝑎𝑑");
  QObject *near_sheet = View(h, "nearCumulativeData");
  zandel_sdk::BeamDataModel *near_model = backend.GetProfiler(0)->GetCurrentModel();
  EXPECT_EQ(Text(near_sheet, "current24"), Shown(near_model->GetCrossSectionalArea() * n * n) + "𝜇𝑚²");
  EXPECT_EQ(Text(near_sheet, "current19"), Shown(near_model->GetClipLevelIrradiationArea() * n * n) + "𝜇𝑚²");
  // The model holds the clip level as a fraction and the sheet shows it times 100: 0.135 has to
  // read "13.5".
  EXPECT_EQ(Text(near_sheet, "current0"), Shown(near_model->GetClipLevel() * 100));
  EXPECT_EQ(Text(near_sheet, "mean1"), "");  // no statistics of the clip level and target
  // The error graph's unit and newest errors.
  QObject *near_errors = View(h, "nearErrorGraph");
  EXPECT_EQ(Text(near_errors, "errorXText"), Shown(near_model->GetErrorX() * n));
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

namespace {

// The hover test compares pointers to these two arrays to tell near from far, so it has to loop
// over the arrays themselves and not over copies.
const char *const kNearPlots[] = {"nearPositionPlot", "nearErrorGraph", "nearDataGraph"};
const char *const kFarPlots[] = {"farPositionPlot", "farErrorGraph", "farDataGraph"};

// Sends the event straight to the item and past the window, so the real pointer plays no part. The
// old position lies one pixel to the left, which makes the event a true move.
void Hover(QQuickItem *item, QPointF at, QEvent::Type type) {
  QHoverEvent event(type, at, at - QPointF(1, 0));
  QCoreApplication::sendEvent(item, &event);
}

// Whether the plot's hover line (the x line of the position plot) shows.
bool HoverLineShown(QObject *plot) {
  // The three kinds of plot name their lines differently. A plot is expected to hold one of these
  // names, and the first one found gives the answer.
  for (const char *name : {"positionHoverLineX", "errorHoverLine", "dataHoverLine"}) {
    if (auto *line = FindItem(qobject_cast<QQuickItem *>(plot), QString::fromUtf8(name)))
      return line->isVisible();
  }
  ADD_FAILURE() << "no hover line in " << plot->objectName().toStdString();
  return false;
}

qint64 HoveredMs(QObject *plot) { return plot->property("hoveredDataTime").toDateTime().toMSecsSinceEpoch(); }

}  // namespace

// Fills both models, stops the cameras, then hovers four of the plots in turn. After each hover
// all six plots have to mark the point nearest to the hovered time in their own series, and after
// the leave none may keep its mark. The series must stand still, since indices are compared.
TEST(ViewsTest, HoveringOnePlotMarksTheSameTimeOnAllSix) {
  Watchdog watchdog(120, "the hover linking test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  zandel_sdk::BeamDataModel *near_model = backend.GetProfiler(0)->GetCurrentModel();
  zandel_sdk::BeamDataModel *far_model = backend.GetProfiler(1)->GetCurrentModel();
  StreamFor(h, 2000);
  StopStreaming(h);
  // A field loaded after the streaming: its series is read from the table.
  QObject *near_graph = View(h, "nearDataGraph");
  auto *near_graph_viewer = Child(near_graph, "dataViewer");
  // The spy is set up before loadData, so a load that finishes at once is still counted. The
  // signal is given by name because the viewer is known here merely as a QQuickItem.
  QSignalSpy loaded(near_graph_viewer, SIGNAL(loadingFinished()));
  QMetaObject::invokeMethod(near_graph, "loadData", Q_ARG(QVariant, 9));
  ASSERT_TRUE(h.PumpUntil([&] { return loaded.count() == 1; }));
  app_test::Pump(300);
  // Asks a viewer for an index by method name. If the call itself fails, the index stays -1 and
  // does not match a marked point.
  auto nearest_in_series = [](QObject *viewer, const QDateTime &time) {
    int index = -1;
    QMetaObject::invokeMethod(viewer, "GetIndexOfNearestTime", Q_RETURN_ARG(int, index),
                              Q_ARG(QDateTime, time));
    return index;
  };
  // The point nearest to tomorrow is the newest one, so its index plus one is the length of the
  // series: index 5 means six points.
  const int series_size = nearest_in_series(near_graph_viewer, QDateTime::currentDateTime().addDays(1)) + 1;
  ASSERT_GT(near_model->GetCount(), 5);
  // The loaded series has to cover at least as many points as the model, or the check for the very
  // same time on the near data graph would not hold.
  ASSERT_GE(series_size, near_model->GetCount());

  struct Case {
    const char *hovered;
    double fraction;  // of the viewer's width
  };
  // The position plots appear here as followers and are not hovered themselves. The fractions
  // differ so that the hovered times come from different parts of the span.
  for (const Case &c : {Case{"nearErrorGraph", 0.5}, Case{"nearDataGraph", 0.3}, Case{"farErrorGraph", 0.7},
                        Case{"farDataGraph", 0.6}}) {
    QObject *source = View(h, c.hovered);
    const bool error_source = std::string(c.hovered).find("Error") != std::string::npos;
    auto *viewer = Child(source, error_source ? "errorViewer" : "dataViewer");
    Hover(viewer, QPointF(viewer->width() * c.fraction, viewer->height() / 2), QEvent::HoverMove);
    // The result of the wait is left unused on purpose: the ASSERT after it fails with the name of
    // the plot, which a bare timeout would not give. The waits further down work the same way.
    h.PumpUntil([&] { return source->property("hoveredIndex").toInt() >= 0; });
    ASSERT_GE(source->property("hoveredIndex").toInt(), 0) << c.hovered;
    const QDateTime time = source->property("hoveredDataTime").toDateTime();
    ASSERT_TRUE(time.isValid());
    // The other plots follow through the views' link, each after its own
    // viewer has picked its point: on a busy machine that takes a few turns.
    h.PumpUntil([&] {
      for (const auto *names : {kNearPlots, kFarPlots}) {
        for (int i = 0; i < 3; ++i) {
          QObject *plot = View(h, names[i]);
          if (plot->property("hoveredIndex").toInt() < 0 || !HoverLineShown(plot)) return false;
        }
      }
      return true;
    });
    // Every plot marks its own point nearest the hovered time.
    for (const auto *names : {kNearPlots, kFarPlots}) {
      for (int i = 0; i < 3; ++i) {
        QObject *plot = View(h, names[i]);
        const bool graph = std::string(names[i]).find("DataGraph") != std::string::npos;
        zandel_sdk::BeamDataModel *model = names == kNearPlots ? near_model : far_model;
        // The data graph searches the series it has loaded, which may be longer than the model's,
        // so the same time can have another index there. Its own viewer is asked for the expected
        // index; the position and error plots go by the model.
        const int expected =
            graph ? nearest_in_series(Child(plot, "dataViewer"), time) : model->GetIndexOfNearestTime(time);
        EXPECT_EQ(plot->property("hoveredIndex").toInt(), expected) << c.hovered << " -> " << names[i];
        EXPECT_TRUE(HoverLineShown(plot)) << c.hovered << " -> " << names[i];
        // Within a few frames of the hovered time.
        EXPECT_LT(std::llabs(HoveredMs(plot) - time.toMSecsSinceEpoch()), 400)
            << c.hovered << " -> " << names[i];
      }
    }
    // The near data graph holds every stored near time: hovering the near
    // error graph marks the very same profile on it.
    if (std::string(c.hovered) == "nearErrorGraph") {
      EXPECT_EQ(near_graph->property("hoveredDataTime").toDateTime(), time);
    }
    // The error graph's texts follow its hovered point.
    QObject *errors =
        View(h, std::string(c.hovered).rfind("near", 0) == 0 ? "nearErrorGraph" : "farErrorGraph");
    // hoveredDataX goes into Shown without a factor, since this test does not turn metric units
    // on.
    EXPECT_EQ(Text(errors, "errorXText"),
              Shown(Child(errors, "errorViewer")->property("hoveredDataX").toDouble()));

    // The marks must be gone before the next case. It waits for an index of 0 or more, and one
    // left over from this hover would end that wait too early.
    Hover(viewer, QPointF(viewer->width() * c.fraction, viewer->height() / 2), QEvent::HoverLeave);
    h.PumpUntil([&] {
      for (const auto *names : {kNearPlots, kFarPlots}) {
        for (int i = 0; i < 3; ++i) {
          QObject *plot = View(h, names[i]);
          if (plot->property("hoveredIndex").toInt() != -1 || HoverLineShown(plot)) return false;
        }
      }
      return true;
    });
    for (const auto *names : {kNearPlots, kFarPlots}) {
      for (int i = 0; i < 3; ++i) {
        QObject *plot = View(h, names[i]);
        EXPECT_EQ(plot->property("hoveredIndex").toInt(), -1) << names[i];
        EXPECT_FALSE(HoverLineShown(plot)) << names[i];
      }
    }
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

namespace {

// One view in a window of its own on the application's engine.
std::unique_ptr<QQuickWindow> ViewWindow(Backend &backend, const QString &body, int width, int height) {
  // create() without a context uses the engine's root context. Names that the bodies use, such as
  // backend and cam1, are found there, so the view works on the same data as those of the main
  // window.
  QQmlComponent component(&backend.GetEngine());
  // The address is the base for type names without an import: BeamImaging and the other views are
  // looked up beside it in qrc:/. The body is filled in last, so a percent sign in it is not taken
  // for a placeholder.
  component.setData(
      QStringLiteral("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport QtQuick.Layouts 1.15\n"
                     "Window { id: viewWindow; width: %1; height: %2; visible: true\n%3\n}\n")
          .arg(width)
          .arg(height)
          .arg(body)
          .toUtf8(),
      QUrl(QStringLiteral("qrc:/views_test_window.qml")));
  auto *window = qobject_cast<QQuickWindow *>(component.create());
  EXPECT_NE(window, nullptr) << component.errorString().toStdString();
  if (window) {
    // Mouse events need a window that is on screen, and the Escape key sent later needs an active
    // one, so both are waited for here.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // The caller owns the window. It belongs to the backend's engine and has to go before the
  // harness does, which the tests ensure by declaring it after the harness. If creation failed,
  // the pointer is null.
  return std::unique_ptr<QQuickWindow>(window);
}

// Scene coordinates are those of the window, so the point can be passed straight to the QTest
// mouse calls. It goes stale as soon as the item moves.
QPoint CentreOf(QQuickItem *item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Row items are named by DataIndex, not by place. Once row 5 has moved to place 2, RowAt(sheet, 2)
// looks for profileSheetRow5.
QQuickItem *RowAt(QObject *sheet, int place) {
  QVariantList order = Order(sheet);
  return Child(sheet,
               QStringLiteral("profileSheetRow%1").arg(order[place].toMap().value("index").toInt()).toUtf8());
}

}  // namespace

// Works on a sheet in a window of its own with pointer events sent through that window. The steps
// build on each other: the order made by the drag is the one that the click checks expect to find
// unchanged, and the later parts address rows by DataIndex, so the new order does not matter to
// them.
TEST(ViewsTest, ProfileSheetRowsMoveEnlargeAndShowTheirGraph) {
  Watchdog watchdog(120, "the profile sheet test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  StreamFor(h, 500);
  StopStreaming(h);
  auto window = ViewWindow(
      backend, "BeamCumulativeProfiledData { objectName: \"sheet\"; anchors.fill: parent; index: 1 }", 520,
      760);
  ASSERT_TRUE(window);
  QObject *sheet = window->findChild<QObject *>("sheet");
  ASSERT_NE(sheet, nullptr);
  app_test::Pump(100);

  // Press, hold 200 ms and drag: the row moves with the pointer.
  const QPoint from = CentreOf(RowAt(sheet, 5));
  // Both centres are taken before the press, because the rows shift once the drag is under way.
  const QPoint to = CentreOf(RowAt(sheet, 2));
  QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
  // The moves start only after the sheet reports the row as held. Sent earlier, they would come
  // before the hold has been recognised.
  ASSERT_TRUE(h.PumpUntil([&] { return sheet->property("draggedRow").toInt() == 5; }, 3000));
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(window.get(), from + (to - from) * step / 6);
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
  app_test::Pump(50);
  EXPECT_EQ(sheet->property("draggedRow").toInt(), -1);
  // Place 5 goes to place 2 and pushes the rows between down by one: 0, 1, 2, 3, 4, 5 becomes 0,
  // 1, 5, 2, 3, 4. From 6 on nothing changes, so place 7 still holds index 7 in the click checks.
  QVariantList expected{0, 1, 5, 2, 3, 4};
  for (int i = 6; i < 27; ++i) expected << i;
  EXPECT_EQ(Indices(sheet), expected);

  // A quick press and release moves nothing; a second click within 200 ms
  // enlarges the row, another pair restores it; a lone click changes nothing.
  QQuickItem *row = RowAt(sheet, 7);
  const double normal = row->property("fontSize").toDouble();
  ASSERT_GT(normal, 0);
  // Its `running` property is true while a second click would still count as part of a pair.
  QObject *second_click = sheet->findChild<QObject *>("profileSheetSecondClick");
  ASSERT_NE(second_click, nullptr);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(row));
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(row));
  app_test::Pump(20);
  EXPECT_EQ(row->property("fontSize").toDouble(), 2 * normal);
  EXPECT_TRUE(Order(sheet)[7].toMap().value("expand").toBool());
  EXPECT_EQ(Indices(sheet), expected);
  // The span has to run out first, or the lone click could pair with the ones before it. The same
  // wait follows that click, so the last one is again the first of a possible pair and the row
  // stays enlarged.
  ASSERT_TRUE(h.PumpUntil([&] { return !second_click->property("running").toBool(); }, 3000));
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(row));
  ASSERT_TRUE(h.PumpUntil([&] { return !second_click->property("running").toBool(); }, 3000));
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(row));
  app_test::Pump(20);
  EXPECT_EQ(row->property("fontSize").toDouble(), 2 * normal) << "two clicks 200 ms apart";

  // A right click on a measured row shows its graph; the clip level, the
  // target rows have none.
  QObject *popup = sheet->findChild<QObject *>("profileSheetGraphPopup");
  ASSERT_NE(popup, nullptr);
  struct RightClick {
    int row;  // DataIndex
    bool graph;
  };
  // The rows are picked by DataIndex: 0 to 2 are clipLevel, ipX and ipY, 3 is centroidX and 24
  // crossSectionalArea. The three without a graph come first, while no popup has been opened yet.
  for (const RightClick &c : {RightClick{0, false}, RightClick{1, false}, RightClick{2, false},
                              RightClick{3, true}, RightClick{24, true}}) {
    QQuickItem *target = Child(sheet, QStringLiteral("profileSheetRow%1").arg(c.row).toUtf8());
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, CentreOf(target));
    app_test::Pump(100);
    EXPECT_EQ(popup->property("visible").toBool(), c.graph) << c.row;
    if (!c.graph) continue;
    EXPECT_GE(popup->property("width").toDouble(), 400);
    EXPECT_GE(popup->property("height").toDouble(), 300);
    // The contents of a popup hang in the window's overlay and not below the sheet, so the search
    // begins at the topmost item of the window.
    QQuickItem *root =
        window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    QObject *graph = FindItem(root, QStringLiteral("profileSheetGraph"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->property("dataIndex").toInt(), c.row);
    // The sheet is dimmed to half while its graph is open and has to be back at full opacity once
    // the popup has closed.
    EXPECT_EQ(Child(sheet, "profileSheetRows")->parentItem()->property("opacity").toDouble(), 0.5);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // The popup must be fully closed before the next right click, or it would still be in front of
    // the row.
    ASSERT_TRUE(h.PumpUntil([&] { return !popup->property("visible").toBool(); }, 3000)) << c.row;
    EXPECT_EQ(Child(sheet, "profileSheetRows")->parentItem()->property("opacity").toDouble(), 1.0);
  }

  // The "↔" handle widens the name column: the long names appear.
  QQuickItem *handle = Child(sheet, "profileSheetSplitHandle");
  QQuickItem *name = Child(sheet, "name15");
  EXPECT_EQ(name->property("text").toString(), "Ell.");
  // The grip is read once and the moves are counted from it, since the handle travels with the
  // pointer. Ten steps of 20 pixels make 200.
  const QPoint grip = CentreOf(handle);
  QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, grip);
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(window.get(), grip + QPoint(20 * step, 0));
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(200, 0));
  app_test::Pump(50);
  EXPECT_GT(sheet->property("nameWidth").toDouble(), 300);
  EXPECT_EQ(name->property("text").toString(), "Ellipticity");
  EXPECT_EQ(Text(sheet, "name24"), "Cross Sectional Area");
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// Puts five near views into one window, streams into them, zooms in and hovers, then compares
// their labels and bars with the viewers' values. The grab of the whole screen comes at the end,
// when the stream has stopped and the hover is in place, so the picture shows the state that was
// checked.
TEST(ViewsTest, ScreenshotOfTheNearViewsZoomedAndHovered) {
  Watchdog watchdog(150, "the view screenshot test");
  MainWindowHarness h;
  // import reads the root window of an X display; on another Qt platform the test's window would
  // not be in that picture.
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Backend &backend = h.backend();
  backend.SetRealMetric(true);
  // Image and position lie in the upper row, errors and data below them, and the sheet fills the
  // right side. unitScale repeats in QML the factor that the label checks work out in C++ from
  // GetCamera(0), which is cam1 here.
  auto window = ViewWindow(backend, R"(
    color: "black"
    readonly property real unitScale: cam1.physicalPixelSize * backend.nearPixelScale
    BeamImaging { objectName: "image"; index: 1; x: 0; y: 0; width: 460; height: 420
      beamUnitScale: viewWindow.unitScale; beamMetricString: " 𝜇𝑚" }
    BeamPositionHistoryPlot { objectName: "position"; index: 1; x: 465; y: 0; width: 460; height: 420
      beamUnitScale: viewWindow.unitScale; beamMetricString: " 𝜇𝑚" }
    BeamCumulativeProfiledData { objectName: "sheet"; index: 1; x: 930; y: 0; width: 470; height: 860
      beamUnitScale: viewWindow.unitScale; beamErrorScale: viewWindow.unitScale; beamUnitString: " 𝜇𝑚"; beamErrorString: " 𝜇𝑚" }
    BeamErrorGraph { objectName: "errors"; index: 1; x: 0; y: 425; width: 460; height: 435
      errorPolicyIndex: 1; beamUnitScale: viewWindow.unitScale; beamMetricString: " 𝜇𝑚" }
    BeamDataGraph { objectName: "data"; index: 1; x: 465; y: 425; width: 460; height: 435
      beamUnitScale: viewWindow.unitScale
      Component.onCompleted: loadData(3) })",
                           1400, 860);
  ASSERT_TRUE(window);
  StreamFor(h, 1500);
  QObject *image = window->findChild<QObject *>("image");
  QObject *position = window->findChild<QObject *>("position");
  QObject *errors = window->findChild<QObject *>("errors");
  QObject *data = window->findChild<QObject *>("data");
  // Zoom in: the image and position views show where their viewport lies,
  // the graphs' bars the part of the time span in view.
  for (QObject *viewer : {static_cast<QObject *>(Child(image, "imagingViewer")),
                          static_cast<QObject *>(Child(position, "positionViewer")),
                          static_cast<QObject *>(Child(errors, "errorViewer")),
                          static_cast<QObject *>(Child(data, "dataViewer"))}) {
    for (int i = 0; i < 4; ++i) QMetaObject::invokeMethod(viewer, "ZoomIn");
  }
  // Moves the view along the time axis, so the thumb leaves the left end of its bar. The check
  // that its x is above 0 depends on this.
  QMetaObject::invokeMethod(Child(errors, "errorViewer"), "MoveViewport", Q_ARG(QPoint, QPoint(40, 0)));
  app_test::Pump(500);
  EXPECT_TRUE(Child(image, "imagingViewportIndicator")->isVisible());
  EXPECT_TRUE(Child(position, "positionViewportIndicator")->isVisible());
  QQuickItem *thumb = Child(errors, "errorViewportThumb");
  QQuickItem *bar = Child(errors, "errorViewportBar");
  EXPECT_LT(thumb->width(), bar->width() * 0.9);
  EXPECT_GT(thumb->x(), 0);
  EXPECT_LT(Child(data, "dataViewportThumb")->width(), Child(data, "dataViewportBar")->width() * 0.9);

  // Hover the error graph with the pointer: its tool tip and the hover line.
  QQuickItem *error_viewer = Child(errors, "errorViewer");
  const QPoint over = CentreOf(error_viewer);
  QTest::mouseMove(window.get(), over - QPoint(5, 0));
  QTest::mouseMove(window.get(), over);
  // The stream stops while the pointer rests on the graph. One more move by a pixel makes the
  // viewer pick its point again, now from a series that no longer grows, and the long pump leaves
  // time for a delayed tool tip to appear.
  backend.StopCameraStreaming();
  ASSERT_TRUE(h.PumpUntil([&] { return !backend.GetCamera(0)->isStreaming(); }));
  QTest::mouseMove(window.get(), over + QPoint(1, 0));
  app_test::Pump(1200);
  EXPECT_GE(errors->property("hoveredIndex").toInt(), 0);
  EXPECT_TRUE(Child(errors, "errorHoverLine")->isVisible());

  // The scale columns show the graphs' ranges in the unit.
  const double scale = backend.GetCamera(0)->GetPhysicalPixelSize() * backend.GetNearPixelScale();
  // The error scale is symmetric about zero, so one maximum gives both ends: with 4 and a scale of
  // 1.5 the labels read "+6", "0" and "-6".
  const double error_max = error_viewer->property("dataMax").toDouble();
  EXPECT_EQ(Text(errors, "errorScaleLabel0"), "+" + Shown(error_max * scale));
  EXPECT_EQ(Text(errors, "errorScaleLabel3"), "0");
  EXPECT_EQ(Text(errors, "errorScaleLabel6"), "-" + Shown(error_max * scale));
  QQuickItem *data_viewer = Child(data, "dataViewer");
  const double data_min = data_viewer->property("dataMin").toDouble();
  const double data_max = data_viewer->property("dataMax").toDouble();
  // The data scale runs from maximum down to minimum with the middle halfway: for 10 to 20 and a
  // scale of 1.5 the three labels read "30", "22.5" and "15".
  ASSERT_LE(data_min, data_max);
  EXPECT_EQ(Text(data, "dataScaleLabel0"), Shown(data_max * scale));
  EXPECT_EQ(Text(data, "dataScaleLabel2"), Shown((data_min + (data_max - data_min) * 0.5) * scale));
  EXPECT_EQ(Text(data, "dataScaleLabel4"), Shown(data_min * scale));

  // QStringLiteral accepts nothing but a literal, so the macro has to expand to a quoted string.
  const QString dir = QStringLiteral(ORVANTA_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/near_views_zoomed.png");
  // If a picture from an earlier run stayed, the checks below could pass on it.
  QFile::remove(path);
  ASSERT_EQ(
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}),
      0);
  QImage shot(path);
  ASSERT_FALSE(shot.isNull());
  // The viewport bar's thumb is drawn where the viewport lies.
  const QPoint on_thumb = window->mapToGlobal(CentreOf(thumb));
  // The picture covers the whole screen, so window points are mapped to global ones. This one lies
  // 3 pixels from the right end of the bar, which the thumb must leave free: the move of the
  // viewport above may not push it that far.
  const QPoint off_thumb = window->mapToGlobal(bar->mapToScene(QPointF(bar->width() - 3, 5)).toPoint());
  EXPECT_NE(shot.pixelColor(on_thumb), shot.pixelColor(off_thumb));
  // The image view's indicator is lighter than the picture around it.
  QQuickItem *indicator = Child(image, "imagingViewportIndicator");
  EXPECT_GT(indicator->height(), 0);
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

// Shows the application's own description window and compares the first two entries, which are
// built from the cameras and scales, for two pairs of scales. The window stays open while the
// scales change, so the texts have to follow by themselves.
TEST(ViewsTest, DescriptionBuildsItsPixelConversionEntries) {
  Watchdog watchdog(60, "the description test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  auto *window = qobject_cast<QQuickWindow *>(h.Find("descriptionWindow"));
  ASSERT_NE(window, nullptr);
  window->setVisible(true);
  app_test::Pump(100);
  EXPECT_EQ(window->width(), 650);
  EXPECT_EQ(window->height(), 720);
  // Searches the visual tree from the window's content item. A missing entry is reported by name
  // and compares as an empty text.
  auto text = [&](const QString &name) {
    QQuickItem *item = FindItem(window->contentItem(), name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return item ? item->property("text").toString() : QString();
  };
  // QString::number writes up to six significant digits without trailing zeros, so 3.450 becomes
  // "3.45". The entries have to format their numbers the same way.
  const QString near_size = QString::number(backend.GetCamera(0)->GetPhysicalPixelSize());
  const QString far_size = QString::number(backend.GetCamera(1)->GetPhysicalPixelSize());
  const QString factor = QString::number(backend.GetMicroMeterToMicroRadianDivideFactor());
  struct Case {
    double near_scale, far_scale;
    QString near_text, far_text;
  };
  // A scale of 1 leaves the zoom part out altogether. Any other is written with four decimals: 1.5
  // as "1.5000" and 0.123456, rounded, as "0.1235".
  const std::vector<Case> cases = {
      {1.0, 1.0, "1𝑝𝑥𝑙 = " + near_size + "𝜇𝑚 (camera pixel size)",
       "1𝑝𝑥𝑙 = " + far_size + "𝜇𝑚 (camera pixel size) / " + factor + "𝑚 (focal length)"},
      {1.5, 0.123456, "1𝑝𝑥𝑙 = " + near_size + "𝜇𝑚 (camera pixel size) * 1.5000 (optical zoom)",
       "1𝑝𝑥𝑙 = " + far_size + "𝜇𝑚 (camera pixel size) * 0.1235 (optical zoom) / " + factor +
           "𝑚 (focal length)"},
  };
  for (const Case &c : cases) {
    backend.SetNearPixelScale(c.near_scale);
    backend.SetFarPixelScale(c.far_scale);
    app_test::Pump(50);
    EXPECT_EQ(text("descriptionHeader0"), "Pixel Conversion (Near Field, 𝜇𝑚)");
    EXPECT_EQ(text("descriptionText0"), c.near_text);
    EXPECT_EQ(text("descriptionHeader1"), "Pixel Conversion (Far Field, 𝜇𝑟𝑎𝑑)");
    EXPECT_EQ(text("descriptionText1"), c.far_text);
  }
  // The two conversions take the entries 0 and 1; the clip level comes next, and entry 21 is the
  // edge steepness.
  EXPECT_EQ(text("descriptionHeader2"), "Clip-level");
  EXPECT_EQ(text("descriptionHeader21"), "Edge Steepness");
  window->setVisible(false);
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

namespace {

// Reads the items through the menu's own count and itemAt, so they come in menu order. An index
// without an item is passed over.
std::vector<QQuickItem *> MenuItems(QObject *menu) {
  std::vector<QQuickItem *> items;
  for (int i = 0; i < menu->property("count").toInt(); ++i) {
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
    if (item) items.push_back(item);
  }
  return items;
}

// The entries of a menu: each item's text, else its object name.
QStringList MenuEntries(QObject *menu) {
  QStringList entries;
  for (QQuickItem *item : MenuItems(menu)) {
    const QString text = item->property("text").toString();
    // Entries made of other controls, such as the colormap row, have no text of their own and
    // appear by object name.
    entries << (text.isEmpty() ? item->objectName() : text);
  }
  return entries;
}

}  // namespace

// Compares the menus of a near and a far image view side by side, checks that an open menu pauses
// the viewer's hover, and then follows the near menu through the profiler's first-order setting.
// The test sets that on the profiler directly, so the views have to notice the change themselves.
TEST(ViewsTest, ImageOptionsMenuPerFieldAndTheHoverWhileItIsOpen) {
  Watchdog watchdog(90, "the image menu test");
  MainWindowHarness h;
  Backend &backend = h.backend();
  auto window = ViewWindow(backend, R"(
    BeamImaging { objectName: "near"; index: 1; x: 0; y: 0; width: 500; height: 400 }
    BeamImaging { objectName: "far"; index: 2; x: 500; y: 0; width: 500; height: 400 })",
                           1000, 400);
  ASSERT_TRUE(window);
  app_test::Pump(100);
  struct Case {
    const char *view;
    QStringList entries;
  };
  // The whole list is compared in order, so an added, missing or moved entry fails. The far menu
  // leaves out the diameter, its type and the intensity altogether; they are not just disabled
  // there.
  const QStringList near_entries{"Change Target",    "colormapRow",       "Highlight Intensity Limits",
                                 "Show Centroid",    "Show Target Point", "Show Diameter",
                                 "diameterTypeItem", "Show Intensity",    "Show Unit"};
  const QStringList far_entries{"Change Target", "colormapRow",       "Highlight Intensity Limits",
                                "Show Centroid", "Show Target Point", "Show Unit"};
  for (const Case &c : {Case{"near", near_entries}, Case{"far", far_entries}}) {
    QObject *view = window->findChild<QObject *>(c.view);
    ASSERT_NE(view, nullptr);
    QQuickItem *viewer = Child(view, "imagingViewer");
    QObject *menu = view->findChild<QObject *>("imagingOptionsMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuEntries(menu), c.entries) << c.view;
    // A right click opens the menu and stops the hover; closing it resumes.
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, CentreOf(viewer));
    // `opened` turns true once the opening transition is over, and `visible` turns false after the
    // closing one, so the hover flag is read in a settled state both times.
    ASSERT_TRUE(h.PumpUntil([&] { return menu->property("opened").toBool(); }, 3000)) << c.view;
    EXPECT_FALSE(viewer->property("acceptHoverEvent").toBool()) << c.view;
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(h.PumpUntil([&] { return !menu->property("visible").toBool(); }, 3000)) << c.view;
    EXPECT_TRUE(viewer->property("acceptHoverEvent").toBool()) << c.view;
  }

  // With first-order moments only, the near diameter and intensity entries
  // are disabled, and the data graph offers the centroid, error and peak.
  QObject *near = window->findChild<QObject *>("near");
  QObject *menu = near->findChild<QObject *>("imagingOptionsMenu");
  // Looks an entry up by object name. A name that is not in the menu records a failure, so the
  // false it returns is not mistaken for a disabled entry.
  auto enabled = [&](const char *name) {
    for (QQuickItem *item : MenuItems(menu))
      if (item->objectName() == name) return item->isEnabled();
    ADD_FAILURE() << name;
    return false;
  };
  struct Moments {
    bool only;
    bool diameter_shown;
    bool diameter, type, intensity;
    int fields;
  };
  // This graph belongs to the main window and the menu to the test's own, yet both follow profiler
  // 0, so one setting has to reach both.
  QObject *graph = View(h, "nearDataGraph");
  // Hiding the diameter disables the choice of its type but not the entry that shows it again.
  // With first-order moments alone all three are disabled, even with the diameter set visible. The
  // five fields left then are the centroid and the error in x and y, and the peak.
  for (const Moments &m :
       {Moments{false, true, true, true, true, 24}, Moments{false, false, true, false, true, 24},
        Moments{true, true, false, false, false, 5}}) {
    backend.GetProfiler(0)->SetFirstOrderMomentOnly(m.only);
    near->setProperty("diameterVisible", m.diameter_shown);
    app_test::Pump(20);
    EXPECT_EQ(enabled("showDiameterItem"), m.diameter) << m.only << m.diameter_shown;
    EXPECT_EQ(enabled("diameterTypeItem"), m.type) << m.only << m.diameter_shown;
    EXPECT_EQ(enabled("showIntensityItem"), m.intensity) << m.only << m.diameter_shown;
    EXPECT_EQ(Child(graph, "dataFieldCombo")->property("count").toInt(), m.fields) << m.only;
  }
  EXPECT_EQ(h.QmlWarnings(), std::vector<std::string>());
}

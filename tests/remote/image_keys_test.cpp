// The image keys on the application on the simulated bench with the main
// window loaded offscreen: one table of (state, key, value) -> (status,
// text, effect) over every key, its wrong alternatives and bounds, in the
// states the application reaches (idle, aligning, busy work, the profiles log
// view); the effects read back from the two beam image views, their viewers
// and the configuration preset they save; Debian's python3-grpcio for the
// first rows. Beside it: a missing view answers INTERNAL before the name is
// matched.
#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QUrl>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "bench_camera_layer.h"
#include "loopback_port.h"
#include "lucid_camera.h"
#include "python_client.h"
#include "queued_signal_spy.h"
#include "remote_test_support.h"

namespace {

using grpc::StatusCode;
using remote_test::Answer;
using remote_test::BoolValue;
using remote_test::FloatValue;
using remote_test::IntValue;
using remote_test::StringValue;

const char kNear[] = "nearImaging";
const char kFar[] = "farImaging";

// The keys of the group as the operator's controls name them: the view, the
// property behind the key, its type and, for the int keys, the upper bound.
struct ImageKey {
  std::string key;
  const char *view;
  const char *property;
  bool is_int;
  int max;
};
const std::vector<ImageKey> kKeys = {
    {"image.near.centroid", kNear, "centroidVisible", false, 0},
    {"image.near.targetPoint", kNear, "ipVisible", false, 0},
    {"image.near.diameter", kNear, "diameterVisible", false, 0},
    {"image.near.diameterType", kNear, "diameterTypeIndex", true, 2},
    {"image.near.intensity", kNear, "intensityVisible", false, 0},
    {"image.near.unit", kNear, "pixelUnitVisible", false, 0},
    {"image.near.intensityLimits", kNear, "highlightIntensityLimitsVisible", false, 0},
    {"image.near.colormap", kNear, "colormapIndex", true, 7},
    {"image.far.centroid", kFar, "centroidVisible", false, 0},
    {"image.far.targetPoint", kFar, "ipVisible", false, 0},
    {"image.far.unit", kFar, "pixelUnitVisible", false, 0},
    {"image.far.intensityLimits", kFar, "highlightIntensityLimitsVisible", false, 0},
    {"image.far.colormap", kFar, "colormapIndex", true, 7},
};
const char *const kProperties[] = {"centroidVisible",
                                   "ipVisible",
                                   "diameterVisible",
                                   "diameterTypeIndex",
                                   "intensityVisible",
                                   "pixelUnitVisible",
                                   "highlightIntensityLimitsVisible",
                                   "colormapIndex"};

const ImageKey &KeyOf(const std::string &key) {
  for (const ImageKey &k : kKeys) {
    if (k.key == key) return k;
  }
  ADD_FAILURE() << "no key " << key;
  return kKeys.front();
}

std::string Type(const std::string &key, const char *type) {
  return "the value of " + key + " must be of type " + type;
}
std::string Range(const std::string &key, int max, const std::string &yours) {
  return "the value of " + key + " must be within 0 and " + std::to_string(max) + " (yours: " + yours + ")";
}

// The application with the main window loaded as it loads it, its start-up
// job ended, and the server on a free 127.0.0.1 port.
struct MainWindowRig {
  MainWindowRig() : clock(std::make_shared<app_test::RecordingClock>()) {
    backend =
        std::make_unique<Backend>(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment(clock));
    app_test::QueuedSignalSpy end(backend.get(), &Backend::endBusyWork);
    backend->GetEngine().load(QUrl(QStringLiteral("qrc:/main.qml")));
    loaded = !backend->GetEngine().rootObjects().isEmpty();
    // The window starts the start-up job on the next turn of the loop.
    started =
        loaded && app_test::PumpUntil([&] { return end.count() >= 1 && !backend->IsBusyWorkRunning(); });
    backend->WaitForBusyWork();
    port = orvanta_test::FreeLoopbackPort();
    backend->GetServer().Start(QStringLiteral("127.0.0.1"), port);
  }
  ~MainWindowRig() {
    backend->GetServer().Stop();
    backend->WaitForBusyWork();
    backend->StopCameraStreaming();
  }
  QObject *View(const char *name) const { return backend->FindQmlObject(QString::fromUtf8(name)); }

  std::shared_ptr<app_test::RecordingClock> clock;
  std::unique_ptr<Backend> backend;
  bool loaded = false;
  bool started = false;
  int port = 0;
};

// The eight properties of both views.
using Snapshot = std::map<std::pair<std::string, std::string>, QVariant>;
Snapshot Take(const MainWindowRig &rig) {
  Snapshot s;
  for (const char *view : {kNear, kFar}) {
    for (const char *property : kProperties) s[{view, property}] = rig.View(view)->property(property);
  }
  return s;
}

QVariant AsVariant(const zandel::v4::Value &v) {
  return v.kind_case() == zandel::v4::Value::kBoolValue ? QVariant(v.bool_value()) : QVariant(v.int_value());
}

// Holds busy work running: a camera is lost, and the reconnection of both
// waits in its pause until Release, which plugs the camera back first.
class HeldBusyWork {
 public:
  explicit HeldBusyWork(MainWindowRig &rig) : rig_(rig) {
    rig_.clock->SetOnSleep([this](int) {
      std::unique_lock<std::mutex> lock(mutex_);
      entered_ = true;
      cv_.wait(lock, [this] { return released_; });
    });
    rig_.backend->GetBenchCameraLayer()->Camera(0).InjectDeviceLoss();
    rig_.backend->ReconnectAllCameras();
    held_ = app_test::PumpUntil([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return entered_ && rig_.backend->IsBusyWorkRunning();
    });
  }
  bool Held() const { return held_; }
  // Ends the job: true when it ended with both cameras connected again.
  bool Release() {
    rig_.backend->GetBenchCameraLayer()->Camera(0).Replug();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    const bool ended = app_test::PumpUntil([this] { return !rig_.backend->IsBusyWorkRunning(); });
    rig_.backend->WaitForBusyWork();
    rig_.clock->SetOnSleep(nullptr);
    return ended && rig_.backend->GetCamera(0)->connected() && rig_.backend->GetCamera(1)->connected();
  }
  ~HeldBusyWork() {
    if (!released_) Release();
  }

 private:
  MainWindowRig &rig_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool released_ = false;
  bool held_ = false;
};

enum class State { kIdle, kAligning, kBusy, kHistory };
const char *Name(State s) {
  switch (s) {
    case State::kIdle:
      return "idle";
    case State::kAligning:
      return "aligning";
    case State::kBusy:
      return "busy";
    case State::kHistory:
      return "history";
  }
  return "";
}

// One Set in a state: its status and text; the effect is the key's own
// property taking the value on OK, every other property unchanged.
struct SetRow {
  State state;
  std::string key;
  std::optional<zandel::v4::Value> value;
  StatusCode code;
  std::string message;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Per key: every alternative of the wrong type, no value, NaN and the
// infinities, just past each bound, each bound and inside; valid values that
// flip each bool key; all in `state`.
std::vector<SetRow> KeyRows(State state) {
  std::vector<SetRow> rows;
  for (const ImageKey &k : kKeys) {
    const char *type = k.is_int ? "int" : "bool";
    const std::string t = Type(k.key, type);
    rows.push_back({state, k.key, std::nullopt, StatusCode::INVALID_ARGUMENT, t});
    rows.push_back({state, k.key, StringValue("1"), StatusCode::INVALID_ARGUMENT, t});
    for (const float f : {1.0f, kNaN, kInf, -kInf})
      rows.push_back({state, k.key, FloatValue(f), StatusCode::INVALID_ARGUMENT, t});
    if (k.is_int) {
      rows.push_back({state, k.key, BoolValue(true), StatusCode::INVALID_ARGUMENT, t});
      rows.push_back({state, k.key, IntValue(-1), StatusCode::INVALID_ARGUMENT, Range(k.key, k.max, "-1")});
      rows.push_back({state, k.key, IntValue(k.max + 1), StatusCode::INVALID_ARGUMENT,
                      Range(k.key, k.max, std::to_string(k.max + 1))});
      rows.push_back({state, k.key, IntValue(std::numeric_limits<int32_t>::min()),
                      StatusCode::INVALID_ARGUMENT, Range(k.key, k.max, "-2147483648")});
      for (const int v : {k.max, 0, 1}) rows.push_back({state, k.key, IntValue(v), StatusCode::OK, ""});
    } else {
      rows.push_back({state, k.key, IntValue(1), StatusCode::INVALID_ARGUMENT, t});
      for (const bool b : {false, true, false})
        rows.push_back({state, k.key, BoolValue(b), StatusCode::OK, ""});
    }
  }
  return rows;
}

// Runs `rows` (all of one state) and checks each one's status, text and effect.
void RunRows(MainWindowRig &rig, const std::vector<SetRow> &rows) {
  for (const SetRow &row : rows) {
    const Snapshot before = Take(rig);
    const Answer got = row.value ? remote_test::Set(rig.port, row.key, *row.value)
                                 : remote_test::SetWithoutValue(rig.port, row.key);
    const std::string what = std::string(Name(row.state)) + " " + row.key + " " +
                             (row.value ? row.value->ShortDebugString() : std::string("(no value)"));
    EXPECT_EQ(got.code, row.code) << what;
    EXPECT_EQ(got.message, row.message) << what;
    Snapshot expected = before;
    if (row.code == StatusCode::OK) {
      const ImageKey &k = KeyOf(row.key);
      expected[{k.view, k.property}] = AsVariant(*row.value);
    }
    EXPECT_EQ(Take(rig), expected) << what;
  }
}

// Every Get answers its view's property in the key's type, the int keys
// with their bounds, no key with a step.
void ExpectGetsReadTheViews(MainWindowRig &rig) {
  for (const ImageKey &k : kKeys) {
    const Answer got = remote_test::Get(rig.port, k.key);
    ASSERT_EQ(got.code, StatusCode::OK) << k.key << " " << got.message;
    EXPECT_EQ(got.response.key(), k.key);
    EXPECT_FALSE(got.response.has_unit()) << k.key;
    const QVariant property = rig.View(k.view)->property(k.property);
    if (k.is_int) {
      EXPECT_EQ(got.response.value().int_value(), property.toInt()) << k.key;
      EXPECT_EQ(got.response.min().kind_case(), zandel::v4::Value::kIntValue) << k.key;
      EXPECT_EQ(got.response.min().int_value(), 0) << k.key;
      EXPECT_EQ(got.response.max().int_value(), k.max) << k.key;
    } else {
      EXPECT_EQ(got.response.value().kind_case(), zandel::v4::Value::kBoolValue) << k.key;
      EXPECT_EQ(got.response.value().bool_value(), property.toBool()) << k.key;
      EXPECT_FALSE(got.response.has_min() || got.response.has_max()) << k.key;
    }
  }
}

// The viewer inside each view draws with the view's options.
void ExpectViewersFollowTheViews(MainWindowRig &rig) {
  const std::pair<const char *, const char *> drawn[] = {
      {"centroidVisible", "drawCentroid"},
      {"ipVisible", "drawIp"},
      {"pixelUnitVisible", "drawPxUnit"},
      {"diameterVisible", "drawDiameter"},
      {"intensityVisible", "drawDistribution"},
      {"diameterTypeIndex", "diameterType"},
      {"highlightIntensityLimitsVisible", "highlightIntensityLimits"},
      {"colormapIndex", "colormap"},
  };
  for (const char *view : {kNear, kFar}) {
    QObject *viewer = rig.View(view)->findChild<QObject *>(QStringLiteral("imagingViewer"));
    ASSERT_NE(viewer, nullptr) << view;
    for (const auto &d : drawn) {
      EXPECT_EQ(viewer->property(d.second).toInt(), rig.View(view)->property(d.first).toInt())
          << view << " " << d.second;
    }
  }
}

TEST(ImageKeysTest, EveryKeyInEveryStateOnTheMainWindow) {
  MainWindowRig rig;
  ASSERT_TRUE(rig.loaded);
  ASSERT_TRUE(rig.started);
  ASSERT_TRUE(rig.backend->GetServer().IsRunning());
  remote_test::Watchdog watchdog("image keys", std::chrono::seconds(100));
  Backend &b = *rig.backend;
  ASSERT_NE(rig.View(kNear), nullptr);
  ASSERT_NE(rig.View(kFar), nullptr);
  for (const char *view : {kNear, kFar}) {
    for (const char *property : kProperties) {
      ASSERT_TRUE(rig.View(view)->property(property).isValid()) << view << " has no " << property;
    }
  }

  // The operator chooses "Jet" in the near view's colour map list.
  QObject *combo = rig.View(kNear)->findChild<QObject *>(QStringLiteral("colormapCombo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1)));
  ASSERT_EQ(rig.View(kNear)->property("colormapIndex").toInt(), 1);

  // The first rows through the second client.
  {
    using remote_test::Call;
    QJsonArray calls;
    calls.append(Call({{"op", "get"}, {"key", "image.near.colormap"}}));
    calls.append(Call({{"op", "set"}, {"key", "image.far.colormap"}, {"value", QJsonObject{{"int", 8}}}}));
    calls.append(Call({{"op", "set"}, {"key", "image.far.colormap"}, {"value", QJsonObject{{"int", 7}}}}));
    calls.append(Call({{"op", "set"}, {"key", "image.near.centroid"}, {"value", QJsonObject{{"int", 1}}}}));
    calls.append(Call({{"op", "get"}, {"key", "image.far.diameter"}}));
    calls.append(Call({{"op", "get"}, {"key", "image.near"}}));
    calls.append(Call({{"op", "get"}, {"key", "image.far.centroid"}}));
    const QJsonArray a = remote_test::PythonCalls(rig.port, calls);
    ASSERT_EQ(a.size(), calls.size());
    const QJsonObject jet = a[0].toObject();
    EXPECT_EQ(jet["code"].toInt(), 0);
    EXPECT_EQ(jet["value"].toObject()["int"].toInt(), 1);
    EXPECT_EQ(jet["min"].toObject()["int"].toInt(), 0);
    EXPECT_EQ(jet["max"].toObject()["int"].toInt(), 7);
    EXPECT_FALSE(jet["has_unit"].toBool());
    EXPECT_EQ(a[1].toObject()["code"].toInt(), 3);
    EXPECT_EQ(a[1].toObject()["message"].toString().toStdString(), Range("image.far.colormap", 7, "8"));
    EXPECT_EQ(a[2].toObject()["code"].toInt(), 0);
    EXPECT_EQ(a[3].toObject()["code"].toInt(), 3);
    EXPECT_EQ(a[3].toObject()["message"].toString().toStdString(), Type("image.near.centroid", "bool"));
    EXPECT_EQ(a[4].toObject()["code"].toInt(), 5);
    EXPECT_EQ(a[4].toObject()["message"].toString(), QStringLiteral("key image.far.diameter is not valid"));
    EXPECT_EQ(a[5].toObject()["code"].toInt(), 5);
    EXPECT_EQ(a[5].toObject()["message"].toString(), QStringLiteral("key image.near is not valid"));
    EXPECT_EQ(a[6].toObject()["value"].toObject()["bool"].toBool(),
              rig.View(kFar)->property("centroidVisible").toBool());
    EXPECT_FALSE(a[6].toObject()["has_unit"].toBool());
    EXPECT_TRUE(a[6].toObject()["min"].isNull());
    // Viridis in the far view and its viewer.
    EXPECT_EQ(rig.View(kFar)->property("colormapIndex").toInt(), 7);
    EXPECT_EQ(
        rig.View(kFar)->findChild<QObject *>(QStringLiteral("imagingViewer"))->property("colormap").toInt(),
        7);
  }

  // Names that do not match, under either view.
  for (const auto &[key, message] : std::vector<std::pair<std::string, std::string>>{
           {"image.far.diameter", "key image.far.diameter is not valid"},
           {"image.far.diameterType", "key image.far.diameterType is not valid"},
           {"image.far.intensity", "key image.far.intensity is not valid"},
           {"image.near", "key image.near is not valid"},
           {"image.centroid", "key image.centroid is not valid"},
           {"image.near.Centroid", "key image.near.Centroid is not valid"},
           {"image..centroid", "key image..centroid is not valid"},
           {"image.middle.colormap", "key image.middle.colormap is not valid"},
           {"image.near.colormap.x", "invalid key"},
       }) {
    for (const bool set : {false, true}) {
      const Answer got =
          set ? remote_test::Set(rig.port, key, BoolValue(true)) : remote_test::Get(rig.port, key);
      EXPECT_EQ(got.code, StatusCode::NOT_FOUND) << key;
      EXPECT_EQ(got.message, message) << key << (set ? " Set" : " Get");
    }
  }

  // Idle: every key's rows; the values are made without the allocation line.
  remote_test::LogCapture log;
  RunRows(rig, KeyRows(State::kIdle));
  RunRows(rig, {
                   {State::kIdle, "image.near.diameterType", IntValue(1), StatusCode::OK, ""},
                   {State::kIdle, "image.far.colormap", IntValue(7), StatusCode::OK, ""},
                   {State::kIdle, "image.near.intensityLimits", BoolValue(true), StatusCode::OK, ""},
               });
  ExpectGetsReadTheViews(rig);
  ExpectViewersFollowTheViews(rig);
  EXPECT_EQ(log.Count(QStringLiteral("Alloc called")), 0);
  ASSERT_EQ(remote_test::Get(rig.port, "noise.profilesToAverage").code, StatusCode::OK);
  EXPECT_GT(log.Count(QStringLiteral("Alloc called")), 0);  // the line a non-image Get writes

  // Aligning: accepted.
  ASSERT_TRUE(b.StartAutoAligning(QStringLiteral("image keys")));
  ASSERT_TRUE(b.IsAutoAligning());
  RunRows(rig, {
                   {State::kAligning, "image.near.centroid", BoolValue(true), StatusCode::OK, ""},
                   {State::kAligning, "image.far.colormap", IntValue(5), StatusCode::OK, ""},
                   {State::kAligning, "image.near.diameterType", IntValue(3), StatusCode::INVALID_ARGUMENT,
                    Range("image.near.diameterType", 2, "3")},
               });
  EXPECT_TRUE(b.IsAutoAligning());
  b.StopAutoAligning();
  b.StopCameraStreaming();
  ASSERT_FALSE(b.IsAutoAligning());

  // Busy work: refused after the type and range checks.
  {
    HeldBusyWork busy(rig);
    ASSERT_TRUE(busy.Held());
    std::vector<SetRow> rows;
    for (const ImageKey &k : kKeys) {
      rows.push_back({State::kBusy, k.key, k.is_int ? IntValue(1) : BoolValue(true),
                      StatusCode::FAILED_PRECONDITION, "app is busy"});
      rows.push_back({State::kBusy, k.key, FloatValue(1), StatusCode::INVALID_ARGUMENT,
                      Type(k.key, k.is_int ? "int" : "bool")});
      if (k.is_int) {
        rows.push_back({State::kBusy, k.key, IntValue(k.max + 1), StatusCode::INVALID_ARGUMENT,
                        Range(k.key, k.max, std::to_string(k.max + 1))});
      }
    }
    RunRows(rig, rows);
    // Gets check nothing.
    ExpectGetsReadTheViews(rig);
    ASSERT_TRUE(busy.Release());
  }
  RunRows(rig, {{State::kIdle, "image.near.centroid", BoolValue(false), StatusCode::OK, ""}});

  // The profiles log view (the devices disconnected): accepted.
  b.SwitchAppToAutoAlignHistoryViewer();
  ASSERT_TRUE(b.IsHistoryViewMode());
  ASSERT_FALSE(b.GetCamera(0)->connected());
  RunRows(rig, {
                   {State::kHistory, "image.far.unit", BoolValue(false), StatusCode::OK, ""},
                   {State::kHistory, "image.near.colormap", IntValue(6), StatusCode::OK, ""},
               });
  ExpectGetsReadTheViews(rig);
  ExpectViewersFollowTheViews(rig);

  // The views store what the keys set when the preset is next saved.
  const QString preset = b.GetLoadedSettingsName();
  b.SaveConfigSettings();
  QSettings conf(QString::fromStdString(app_test::AppDataDir() + "/conf.ini"), QSettings::IniFormat);
  const QString gui = QStringLiteral("config/%1/gui/BeamImaging/").arg(preset);
  const std::pair<const char *, const char *> stored[] = {
      {"centroidVisible", "/centroidVisible"},
      {"ipVisible", "/ipVisible"},
      {"pixelUnitVisible", "/pixelUnitVisible"},
      {"highlightIntensityLimitsVisible", "/highlightIntensityLimitsVisible"},
      {"colormapIndex", "/colormaptype"},
  };
  for (int index : {1, 2}) {
    QObject *view = rig.View(index == 1 ? kNear : kFar);
    for (const auto &s : stored) {
      EXPECT_EQ(conf.value(gui + QString::number(index) + s.second).toString(),
                view->property(s.first).toString())
          << index << s.second;
    }
  }
  EXPECT_EQ(conf.value(gui + "1/colormaptype").toInt(), 6);
  EXPECT_EQ(conf.value(gui + "2/colormaptype").toInt(), 5);
  EXPECT_EQ(conf.value(gui + "1/diameterType").toInt(),
            rig.View(kNear)->property("diameterTypeIndex").toInt());
  EXPECT_FALSE(conf.value(gui + "2/pixelUnitVisible").toBool());
  // The profile sheets' row order, a list from QML, is stored as plain
  // values: a script value would be converted off the GUI thread whenever the
  // file is next written (the busy work's camera connection writes it).
  const QVariant order =
      conf.value(QStringLiteral("config/%1/gui/BeamCumulativeProfiledData/1/order").arg(preset));
  EXPECT_NE(order.userType(), qMetaTypeId<QJSValue>());
  const QVariantList rows = order.toList();
  ASSERT_EQ(rows.size(), 27);
  EXPECT_EQ(rows.front().userType(), QMetaType::QVariantMap);
  EXPECT_TRUE(rows.front().toMap().contains(QStringLiteral("index")));
}

// A small root with the near view only, its properties as the window's.
const char kNearViewOnly[] = R"(
import QtQuick 2.14
Item {
  objectName: "root"
  Item {
    objectName: "nearImaging"
    property bool centroidVisible: true
    property bool diameterVisible: true
    property int diameterTypeIndex: 0
    property bool intensityVisible: true
    property bool pixelUnitVisible: true
    property bool highlightIntensityLimitsVisible: true
    property int colormapIndex: 2
  }
}
)";

TEST(ImageKeysTest, AMissingViewAnswersInternalBeforeTheNameIsMatched) {
  Backend backend(app_test::Argc(), app_test::Argv(), app_test::FastBenchEnvironment());
  const int port = orvanta_test::FreeLoopbackPort();
  backend.GetServer().Start(QStringLiteral("127.0.0.1"), port);
  ASSERT_TRUE(backend.GetServer().IsRunning());
  remote_test::Watchdog watchdog("missing views", std::chrono::seconds(60));
  remote_test::LogCapture log;
  struct Row {
    bool set;
    std::string key;
    std::optional<zandel::v4::Value> value;
    StatusCode code;
    std::string message;
  };
  const std::string internal = "internal error";
  const auto run = [&](const std::vector<Row> &rows) {
    for (const Row &row : rows) {
      const Answer got = !row.set    ? remote_test::Get(port, row.key)
                         : row.value ? remote_test::Set(port, row.key, *row.value)
                                     : remote_test::SetWithoutValue(port, row.key);
      EXPECT_EQ(got.code, row.code) << row.key;
      EXPECT_EQ(got.message, row.message) << row.key;
    }
  };
  // No window at all: after the group and the field, before the name, the
  // type and the range.
  run({
      {false, "image.near.centroid", {}, StatusCode::INTERNAL, internal},
      {false, "image.far.nothing", {}, StatusCode::INTERNAL, internal},
      {false, "image.far.diameter", {}, StatusCode::INTERNAL, internal},
      {true, "image.near.bogus", BoolValue(true), StatusCode::INTERNAL, internal},
      {true, "image.far.colormap", IntValue(99), StatusCode::INTERNAL, internal},
      {true, "image.near.centroid", std::nullopt, StatusCode::INTERNAL, internal},
      {false, "image.near", {}, StatusCode::NOT_FOUND, "key image.near is not valid"},
      {false, "image.middle.centroid", {}, StatusCode::NOT_FOUND, "key image.middle.centroid is not valid"},
      {true, "image.near.centroid.x", BoolValue(true), StatusCode::NOT_FOUND, "invalid key"},
  });
  EXPECT_EQ(log.Count(QStringLiteral(
                "gRPC Get \"image.near.centroid\" error: unable to find 'nearImaging' in QML")),
            1);
  EXPECT_EQ(
      log.Count(QStringLiteral("gRPC Get \"image.far.nothing\" error: unable to find 'farImaging' in QML")),
      1);
  EXPECT_EQ(
      log.Count(QStringLiteral("gRPC Set \"image.far.colormap\" error: unable to find 'farImaging' in QML")),
      1);
  EXPECT_EQ(log.Count(QStringLiteral("unable to find")), 6);
  // The critical lines reach the application's log file too.
  EXPECT_NE(app_test::LogText().find(
                "ERROR: gRPC Set \"image.near.bogus\" error: unable to find 'nearImaging' in QML"),
            std::string::npos);

  // The near view alone, lacking the target-point property: the far keys
  // still answer INTERNAL; a near key without its property refuses without
  // making one, told once.
  backend.GetEngine().loadData(QByteArray(kNearViewOnly));
  ASSERT_EQ(backend.GetEngine().rootObjects().size(), 1);
  QObject *near = backend.FindQmlObject(QStringLiteral("nearImaging"));
  ASSERT_NE(near, nullptr);
  run({
      {true, "image.near.colormap", IntValue(7), StatusCode::OK, ""},
      {false, "image.far.colormap", {}, StatusCode::INTERNAL, internal},
      {true, "image.far.centroid", BoolValue(false), StatusCode::INTERNAL, internal},
      {true, "image.near.targetPoint", BoolValue(false), StatusCode::INTERNAL, internal},
      {true, "image.near.targetPoint", BoolValue(true), StatusCode::INTERNAL, internal},
      {false, "image.near.targetPoint", {}, StatusCode::OK, ""},
  });
  EXPECT_EQ(near->property("colormapIndex").toInt(), 7);
  EXPECT_FALSE(near->property("ipVisible").isValid());
  EXPECT_TRUE(near->dynamicPropertyNames().isEmpty());
  EXPECT_EQ(log.Count(QStringLiteral("'nearImaging' has no property 'ipVisible'")), 1);
  const Answer colormap = remote_test::Get(port, "image.near.colormap");
  EXPECT_EQ(colormap.response.value().int_value(), 7);
  EXPECT_EQ(colormap.response.max().int_value(), 7);
  const Answer none = remote_test::Get(port, "image.near.targetPoint");
  EXPECT_FALSE(none.response.has_value());

  // The view found once is kept only while it is the window's view of that
  // name: renamed, moved out of the window or destroyed, it is looked up
  // again and missing.
  const auto code = [&] { return remote_test::Get(port, "image.near.colormap").code; };
  near->setObjectName(QStringLiteral("renamed"));
  EXPECT_EQ(code(), StatusCode::INTERNAL);
  near->setObjectName(QStringLiteral("nearImaging"));
  EXPECT_EQ(code(), StatusCode::OK);
  QObject *root = backend.GetEngine().rootObjects().first();
  {
    QObject elsewhere;
    near->setParent(&elsewhere);
    EXPECT_EQ(code(), StatusCode::INTERNAL);
    near->setParent(root);
  }
  EXPECT_EQ(code(), StatusCode::OK);
  delete root;
  EXPECT_EQ(code(), StatusCode::INTERNAL);
  backend.GetEngine().loadData(QByteArray(kNearViewOnly));
  const Answer fresh = remote_test::Get(port, "image.near.colormap");
  EXPECT_EQ(fresh.code, StatusCode::OK);
  EXPECT_EQ(fresh.response.value().int_value(), 2);
  backend.GetServer().Stop();
}

}  // namespace

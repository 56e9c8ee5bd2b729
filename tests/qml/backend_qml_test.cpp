// The QML interface of the real Backend on the fast bench: the registered
// metatypes and types, the members this build declares without their
// subsystem, the model reset and the setters' change rule as QML writes them.
#include <gtest/gtest.h>

#include <QJSValue>
#include <QMetaType>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>
#include <cmath>
#include <memory>
#include <string>

#include "backend.h"
#include "backend_bench.h"
#include "beam_data_container.h"
#include "beam_data_model.h"
#include "beam_image_profiler.h"
#include "meta_image.h"

using namespace app_test;

namespace {

// Receives a profiling result through a queued call by the metatype's name.
class ResultReceiver : public QObject {
  Q_OBJECT

 public:
  int received = 0;
  int64_t last_time = 0;

 public slots:
  // A null result is recorded as -1, which no awaited time equals, so a pointer lost in the queue
  // makes the wait fail instead of crashing the slot.
  void Take(std::shared_ptr<zandel_sdk::MetaImage> image) {
    ++received;
    last_time = image ? image->time : -1;
  }
};

zandel_sdk::BeamDataModel *Model(const char *table) {
  return BeamDataContainer::GetDataModel(QString::fromUtf8(table));
}

}  // namespace

// Both spellings must resolve to one metatype id, since a queued call finds its slot and copies
// its argument through the id behind the name it is given.
TEST(BackendQmlTest, QueuedSharedResultUnderBothNames) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  const int full = QMetaType::type("std::shared_ptr<zandel_sdk::MetaImage>");
  const int alias = QMetaType::type("std::shared_ptr<MetaImage>");
  ASSERT_NE(full, QMetaType::UnknownType);
  EXPECT_EQ(alias, full);
  // Two pointers on a 64-bit platform. The sizes catch a name registered for a different type than
  // the one it spells.
  EXPECT_EQ(QMetaType::sizeOf(full), 16);
  EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("cv::Point2d")), 16);
  EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("EventCondition")), 16);
  EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("cv::Mat")), 96);

  ResultReceiver receiver;
  int64_t time = 1000;
  for (const char *name : {"std::shared_ptr<MetaImage>", "std::shared_ptr<zandel_sdk::MetaImage>"}) {
    // The times are 1001 and then 1002, so the second wait cannot be satisfied by the first
    // delivery.
    auto image = MakeProfile(++time);
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&receiver, "Take", Qt::QueuedConnection, QGenericArgument(name, &image)))
        << name;
    image.reset();  // the queued copy keeps the result alive
    ASSERT_TRUE(PumpUntil([&] { return receiver.last_time == time; })) << name;
  }
  EXPECT_EQ(receiver.received, 2);
}

TEST(BackendQmlTest, RegisteredModulesImportInQml) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // A second registration (the Backend's own call) changes nothing.
  zandel_sdk::BeamImageProfiler::RegisterQmlTypes();
  QQmlComponent component(&backend.GetEngine());
  component.setData(
      "import QtQuick 2.15\n"
      "import BeamDataModel 1.0\n"
      "import BeamImageProfiler 1.0\n"
      "QtObject { property int index: BeamDataModel.INDEX_CENTROID_X;\n"
      "           property int range: BeamDataModel.TIMERANGE_LAST5MINS }\n",
      QUrl("qrc:/registration_check.qml"));
  // create() returns null if an import or an enum name does not resolve, and errorString() then
  // says which.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_EQ(object->property("index").toInt(), zandel_sdk::INDEX_CENTROID_X);
  EXPECT_EQ(object->property("range").toInt(), zandel_sdk::BeamDataModel::TIMERANGE_LAST5MINS);
}

TEST(BackendQmlTest, ResetAllModelDataEmptiesBothModels) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.StartCameraStreaming();
  // Both models need points first, or the reset would have nothing to empty and no count change to
  // signal.
  ASSERT_TRUE(PumpUntil([] {
    return Model(BeamDataContainer::kNearTable)->GetCount() > 2 &&
           Model(BeamDataContainer::kFarTable)->GetCount() > 2;
  }));
  backend.StopCameraStreaming();
  // Lets results still queued from the cameras arrive before the spies exist; a late one would
  // refill a model or add to its signal count.
  Pump(50);
  QSignalSpy near_count(Model(BeamDataContainer::kNearTable), &zandel_sdk::BeamDataModel::countChanged);
  QSignalSpy far_count(Model(BeamDataContainer::kFarTable), &zandel_sdk::BeamDataModel::countChanged);
  ASSERT_TRUE(QMetaObject::invokeMethod(&backend, "ResetAllModelData"));
  EXPECT_EQ(Model(BeamDataContainer::kNearTable)->GetCount(), 0);
  EXPECT_EQ(Model(BeamDataContainer::kFarTable)->GetCount(), 0);
  // One signal per model shows that the rows go in a single step, not one by one.
  EXPECT_EQ(near_count.count(), 1);
  EXPECT_EQ(far_count.count(), 1);
  EXPECT_EQ(Occurrences(LogText(), "Reset model data"), 1);
}

TEST(BackendQmlTest, RoutineSlotsRefuseWithoutDevicesAndTheRemoteMembersExist) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The zero-pointing and brightness slots are built: called from QML
  // without cameras or mount, they refuse as their own rules say.
  QSignalSpy finished(&backend, &Backend::mountZeroPointingFinished);
  QSignalSpy info(&backend, &Backend::infoMessageInvoked);
  QSignalSpy end(&backend, &Backend::endExposureOptimization);
  struct Case {
    const char *slot;
    bool returns_int;
  };
  for (const Case &c : {Case{"SetMountZeroPoint", false}, Case{"StopMountZeroPointing", false},
                        Case{"StartExposureOptimized", true}, Case{"StartGainOptimized", true},
                        Case{"StopBrightnessOptimized", false}}) {
    // Starts at 0 so that the expected 1 can only come from the slot's own return value.
    int result = 0;
    if (c.returns_int) {
      ASSERT_TRUE(QMetaObject::invokeMethod(&backend, c.slot, Q_RETURN_ARG(int, result))) << c.slot;
      EXPECT_EQ(result, 1) << c.slot;  // the near camera is not connected
    } else {
      ASSERT_TRUE(QMetaObject::invokeMethod(&backend, c.slot)) << c.slot;
    }
    if (std::string(c.slot) == "SetMountZeroPoint") {
      // No mount: the routine fails at its first check instead of waiting out its limits.
      ASSERT_TRUE(PumpUntil([&] { return finished.count() == 1; }));
      EXPECT_FALSE(finished.first().at(0).toBool());
      // The finished signal can arrive while the routine still counts as running, so the next slot
      // waits until that flag has cleared too.
      ASSERT_TRUE(PumpUntil([&] { return !backend.IsMountZeroPointing(); }));
    }
    EXPECT_EQ(Occurrences(LogText(), std::string("Backend::") + c.slot + " error: not available"), 0)
        << c.slot;
  }
  // These counts are totals over all five calls, taken after the loop, so a second message or end
  // signal from any slot would fail them.
  EXPECT_EQ(Occurrences(LogText(), "Near field's horizontal axis time out."), 1);
  EXPECT_EQ(Occurrences(LogText(), " > Mirror-Mount connection lost."), 1);
  EXPECT_EQ(info.count(), 1);
  EXPECT_EQ(end.count(), 1);
  EXPECT_FALSE(backend.IsMountZeroPointing());
  EXPECT_FALSE(backend.IsOptimizingCameraBrightness());
  EXPECT_EQ(backend.GetAutoExposureTargetPower(), -1.0);
  // Declared for the remote keys: they exist with their final signatures.
  const QMetaObject *meta = backend.metaObject();
  // indexOfMethod() compares text, so the signatures must be in Qt's normalized form: no spaces,
  // and const references written as plain types. It covers signals as well as slots and gives -1
  // for a miss.
  for (const char *signature :
       {"infoMessageInvoked(QString)", "openExternalUrl(QUrl)", "autoAlignFailedLostConnection()",
        "mountZeroPointingFinished(bool)", "ExportAlignInfoToTxt(int,QUrl)", "ResetAllModelData()",
        "ExportHistoryToCsv(QDateTime,QDateTime,QUrl)", "CopyDatabaseFileAs(QUrl)",
        "LoadDatabaseFile(QUrl)"}) {
    EXPECT_GE(meta->indexOfMethod(signature), 0) << signature;
  }
}

TEST(BackendQmlTest, DoubleSettersAsQmlWritesThem) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  struct Case {
    const char *property;
    const char *notify;
    double value;
  };
  // Each value must differ from the property's value at start, or the first write would rightly
  // signal nothing.
  for (const Case &c : {Case{"nearPixelScale", SIGNAL(nearPixelScaleChanged(double)), 3.5},
                        Case{"farPixelScale", SIGNAL(farPixelScaleChanged(double)), 4.5},
                        Case{"microMeterToMicroRadianDivideFactor",
                             SIGNAL(microMeterToMicroRadianDivideFactorChanged()), 0.25},
                        Case{"autoAlignErrorScaling", SIGNAL(autoAlignErrorScalingChanged()), 1.5},
                        Case{"autoAlignNearStepScaling", SIGNAL(autoAlignNearStepScalingChanged()), 2.5},
                        Case{"autoAlignFarStepScaling", SIGNAL(autoAlignFarStepScalingChanged()), 0.5},
                        Case{"k12", SIGNAL(kConstantChanged()), 12.25}}) {
    // A new spy for each case starts at 0. For nearPixelScale it reads 0 after NaN, 1 after 3.5
    // and still 1 after 3.5 again.
    QSignalSpy spy(&backend, c.notify);
    const double before = backend.property(c.property).toDouble();
    // setProperty() returns true although the NaN is dropped: it reports that the property was
    // found and written to, not that the setter kept the value. The unchanged count and value show
    // the refusal.
    ASSERT_TRUE(backend.setProperty(c.property, std::nan(""))) << c.property;
    EXPECT_EQ(spy.count(), 0) << c.property << " NaN";
    EXPECT_EQ(backend.property(c.property).toDouble(), before) << c.property;
    ASSERT_TRUE(backend.setProperty(c.property, c.value));
    EXPECT_EQ(spy.count(), 1) << c.property;
    EXPECT_EQ(backend.property(c.property).toDouble(), c.value) << c.property;
    ASSERT_TRUE(backend.setProperty(c.property, c.value));
    EXPECT_EQ(spy.count(), 1) << c.property << " same value";
  }
}

#include "backend_qml_test.moc"

TEST(BackendQmlTest, AJavaScriptArrayStoredInAPresetIsAPlainListThatOtherThreadsCanWrite) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  QQmlComponent component(&backend.GetEngine());
  component.setData(
      "import QtQuick 2.15\n"
      "QtObject { Component.onCompleted: backend.AddConfigSettingsGUIKeyValue("
      "backend.loadedSettingsName, \"sheet/order\", [3, 1, 2]) }\n",
      QUrl("qrc:/gui_value_check.qml"));
  // Component.onCompleted runs inside create(), so the array is already stored when this returns.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  const QVariant stored = backend.GetConfigSettingsGUIValue(backend.GetLoadedSettingsName(), QString(),
                                                            QStringLiteral("sheet/order"));
  // Held as the engine's own value it could be read on the GUI thread only.
  EXPECT_NE(stored.userType(), qMetaTypeId<QJSValue>());
  // The order 3, 1, 2 is unsorted on purpose: the list must come back in the order it was written.
  EXPECT_EQ(stored.toList(), QVariantList({3, 1, 2}));
  // A camera reconnection writes the settings file on the busy-work thread.
  QSignalSpy end(&backend, &Backend::endBusyWork);
  backend.ReconnectAllCameras();
  // Waits for the idle flag as well as the signal, so the backend is not torn down while the busy
  // work still runs.
  ASSERT_TRUE(PumpUntil([&] { return end.count() >= 1 && !backend.IsBusyWorkRunning(); }));
  EXPECT_TRUE(end.first().at(0).toBool());
}

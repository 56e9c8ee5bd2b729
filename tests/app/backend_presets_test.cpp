// Configuration presets on the live Backend: the fast bench with the mount
// emulator, the real "conf.ini" of this test's HOME and a real database file.
// Every key through save, reset and apply; the apply rules; the resets; the
// refused names; rename; the "gui" keys; the auto-save; the first start; the
// announcements of InitQml; the log texts; and the presets and settings locks
// under signals and threads.
#include <gtest/gtest.h>

#include <QDir>
#include <QJSEngine>
#include <QPoint>
#include <QPointF>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QSizeF>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"
#include "beam_image_profiler.h"
#include "config_preset.h"
#include "config_preset_file.h"
#include "lucid_camera.h"
#include "mount_controller.h"
#include "preset_test_values.h"

using namespace app_test;
using config_preset::Values;

namespace {

QString ConfPath() { return QString::fromStdString(AppDataDir() + "/conf.ini"); }

// A second view of "conf.ini" (in this process QSettings objects on one file
// share its pending changes, so it sees every write of the Backend).
std::unique_ptr<QSettings> Conf() { return std::make_unique<QSettings>(ConfPath(), QSettings::IniFormat); }

// Writes "conf.ini" before the Backend opens it.
void WriteConf(const std::vector<std::pair<QString, QVariant>> &values) {
  QDir().mkpath(QString::fromStdString(AppDataDir()));
  // The local object writes its values to the file when the function returns, so the constructor
  // of a Backend made afterwards finds them.
  QSettings settings(ConfPath(), QSettings::IniFormat);
  for (const auto &kv : values) settings.setValue(kv.first, kv.second);
}

// Every key and value of the file.
std::map<QString, QVariant> FileContents() {
  // Covers the whole file, top-level keys included, so equality of two snapshots means that no
  // preset, layout or remembered name changed in between.
  std::map<QString, QVariant> contents;
  auto conf = Conf();
  for (const QString &key : conf->allKeys()) contents[key] = conf->value(key);
  return contents;
}

// The stored preset `name` as values (absent keys as Values()).
Values StoredPreset(const QString &name) { return ReadConfigPreset(*Conf(), "config", name, Values()); }

// The live values a save takes, read through the public getters (a second
// reading beside the Backend's own collection).
Values LiveValues(Backend &b) {
  Values v;
  for (int i = 0; i < 2; ++i) {
    auto camera = b.GetCamera(i);
    if (camera->connected()) {
      v.cameras[i] = {camera->GetExposure(), camera->GetGain()};
    } else {
      // A default Values already holds camera numbers, so a disconnected camera has to be cleared
      // explicitly. Otherwise the comparison would see values that no camera supplied.
      v.cameras[i] = {std::nullopt, std::nullopt};
    }
  }
  v.fps = b.GetCameraHz();
  v.user_trigger = b.GetUserTrigger();
  v.trigger_activation = b.GetTriggerActivation();
  v.ptp = b.GetCameraPtpEnabled();
  v.manual_speed = b.GetMountManualSpeed();
  for (int i = 0; i < 2; ++i) {
    auto p = b.GetProfiler(i);
    config_preset::ProfilerValues &q = v.profilers[i];
    q.clip_level = p->GetClipLevel();
    q.first_order_moment_only = p->GetFirstOrderMomentOnly();
    q.ip_x = p->GetIpX();
    q.ip_y = p->GetIpY();
    q.lowpass_filter_enabled = p->GetLowpassFilterEnabled();
    q.background_removal_enabled = p->GetBackgroundRemovalEnabled();
    q.median_filter_enabled = p->GetMedianFilterEnabled();
    q.threshold_enabled = p->GetThresholdEnabled();
    q.background_removal_factor = p->GetBackgroundRemovalFactor();
    q.median_filter_kernel_size = p->GetMedianFilterKernelSize();
    q.threshold_gaussian_sigma = p->GetThresholdGaussianSigma();
    q.sensor_threshold = p->GetSensorThreshold();
  }
  v.profiling_average_count = b.GetProfilingAverageCount();
  v.real_metric = b.GetRealMetric();
  v.model_time_range_index = b.GetModelTimeRangeIndex();
  v.near_margin_of_error = b.GetAutoAlignNearMarginOfError();
  v.far_margin_of_error = b.GetAutoAlignFarMarginOfError();
  v.near_step_scaling = b.GetAutoAlignNearStepScaling();
  v.far_step_scaling = b.GetAutoAlignFarStepScaling();
  v.error_scaling = b.GetAutoAlignErrorScaling();
  return v;
}

// Waits for a model job the time-range setter may have started and for its
// signals.
void SettleJobs(Backend &b) {
  // The order matters: the wait lets the worker finish, and only then does running the event loop
  // deliver the signals the worker queued. Pumping first could miss them.
  b.WaitForBusyWork();
  Pump(20);
}

// Puts `v` into the live objects through the public setters.
void SetLive(Backend &b, const Values &v) {
  // The numeric optionals of `v` are dereferenced without a check, so the caller must pass a set
  // of values that is filled in. The camera numbers are needed only for connected cameras.
  for (int i = 0; i < 2; ++i) {
    auto camera = b.GetCamera(i);
    // Several tests never run the start-up and so have no connected camera; for them the camera
    // part of `v` is left out.
    if (!camera->connected()) continue;
    camera->SetExposure(*v.cameras[i].exposure);
    camera->SetGain(*v.cameras[i].gain);
  }
  b.SetCameraHz(*v.fps);
  b.SetUserTrigger(v.user_trigger);
  b.SetTriggerActivation(*v.trigger_activation);
  b.SetCameraPtpEnabled(v.ptp);
  b.SetMountManualSpeed(*v.manual_speed);
  for (int i = 0; i < 2; ++i) {
    auto p = b.GetProfiler(i);
    const config_preset::ProfilerValues &q = v.profilers[i];
    p->SetClipLevel(*q.clip_level);
    p->SetFirstOrderMomentOnly(q.first_order_moment_only);
    p->SetIpX(*q.ip_x);
    p->SetIpY(*q.ip_y);
    p->SetLowpassFilterEnabled(q.lowpass_filter_enabled);
    p->SetBackgroundRemovalEnabled(q.background_removal_enabled);
    p->SetMedianFilterEnabled(q.median_filter_enabled);
    p->SetThresholdEnabled(q.threshold_enabled);
    p->SetBackgroundRemovalFactor(*q.background_removal_factor);
    p->SetMedianFilterKernelSize(*q.median_filter_kernel_size);
    p->SetThresholdGaussianSigma(*q.threshold_gaussian_sigma);
    p->SetSensorThreshold(*q.sensor_threshold);
  }
  b.SetProfilingAverageCount(*v.profiling_average_count);
  b.SetRealMetric(v.real_metric);
  b.SetModelTimeRangeIndex(*v.model_time_range_index);
  // The time range just set may have started a model job. Waiting here keeps it from overlapping
  // the remaining setters and whatever the test does next.
  SettleJobs(b);
  b.SetAutoAlignNearMarginOfError(*v.near_margin_of_error);
  b.SetAutoAlignFarMarginOfError(*v.far_margin_of_error);
  b.SetAutoAlignNearStepScaling(*v.near_step_scaling);
  b.SetAutoAlignFarStepScaling(*v.far_step_scaling);
  b.SetAutoAlignErrorScaling(*v.error_scaling);
}

void Load(Backend &b, const QString &name) {
  // The load may change the time range and start a job, so the tests that check live values go
  // through this helper instead of calling the slot directly.
  b.LoadConfigSettings(name);
  SettleJobs(b);
}

}  // namespace

TEST(BackendPresetsTest, EveryKeyRoundTripsThroughSaveResetAndApply) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  const Values want = DistinctPresetValues();
  SetLive(backend, want);
  // Checks the starting point: if a setter had clamped or refused one of the values, the
  // comparisons after saving and loading would test something other than the intended set.
  ASSERT_TRUE(LiveValues(backend) == want) << PresetDifferences(LiveValues(backend), want);

  QSignalSpy saved(&backend, &Backend::settingsSaved);
  QSignalSpy names(&backend, &Backend::availableSettingsNameListChanged);
  backend.SaveConfigSettings("round");
  // The file is read back with the preset reader and not through the Backend, so a mistake in the
  // save cannot be hidden by a matching one in the load.
  EXPECT_TRUE(StoredPreset("round") == want) << PresetDifferences(StoredPreset("round"), want);
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.first().at(0).toString(), "round");
  ASSERT_EQ(names.count(), 1);
  EXPECT_TRUE(names.first().at(0).toStringList().contains("round"));
  EXPECT_EQ(backend.GetLoadedSettingsName(), "default");  // a save as another name loads nothing

  // A preset without a group applies every default ...
  Load(backend, "nowhere");
  // This step also moves the live values away from the distinct ones, so the later load of "round"
  // cannot pass on what was left over.
  Values defaults = config_preset::Applicable(config_preset::Defaults(5));
  EXPECT_TRUE(LiveValues(backend) == defaults) << PresetDifferences(LiveValues(backend), defaults);
  // ... and the saved one every value it holds.
  QSignalSpy loaded(&backend, &Backend::settingsLoaded);
  QSignalSpy time(&backend, &Backend::loadedPresetLastSavedTimeChanged);
  // Taken after the save and before the load. The time reported below must not be earlier than
  // this, so it was set by loading "round" and is not the moment of its save.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  Load(backend, "round");
  EXPECT_TRUE(LiveValues(backend) == want) << PresetDifferences(LiveValues(backend), want);
  EXPECT_EQ(backend.GetLoadedSettingsName(), "round");
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_EQ(loaded.first().at(0).toString(), "round");
  EXPECT_EQ(time.count(), 1);
  EXPECT_GE(backend.GetLoadedPresetLastSavedTime().toMSecsSinceEpoch(), before);
  EXPECT_LE(backend.GetLoadedPresetLastSavedTime().toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
  EXPECT_EQ(Conf()->value("lastConfigName").toString(), "round");
}

TEST(BackendPresetsTest, ApplyRulesOnTheLiveObjects) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  // The getters count from 0 and the stored groups from 1: index 0, the near side, belongs to
  // "profiler/1" and "camera/1", index 1, the far side, to "profiler/2" and "camera/2".
  zandel_sdk::BeamImageProfiler &near_profiler = *backend.GetProfiler(0);
  zandel_sdk::BeamImageProfiler &far_profiler = *backend.GetProfiler(1);
  zandel_sdk::LucidCamera &near_camera = *backend.GetCamera(0);
  zandel_sdk::LucidCamera &far_camera = *backend.GetCamera(1);
  // The loop further down writes `keys`, runs `before` to set the live state, loads the preset and
  // then runs `check`. Keys not listed are absent from the file, so the preset's rules for missing
  // values apply to them.
  struct Case {
    const char *what;
    std::vector<std::pair<QString, QVariant>> keys;  // under "config/rules/"
    std::function<void()> before;
    std::function<void()> check;
  };
  int user_trigger_signals = 0;
  int ptp_signals = 0;
  QObject::connect(&backend, &Backend::userTriggerChanged, [&] { ++user_trigger_signals; });
  QObject::connect(&backend, &Backend::cameraPtpEnabledChanged, [&] { ++ptp_signals; });
  // The cases share one Backend and depend on their order. Some have an empty `before` and build
  // on the state left by the case above, such as the average count of 4 and the two signal
  // counters.
  const std::vector<Case> cases = {
      {"a clip level outside 0..1 keeps the current one",
       {{"profiler/1/clipLevel", 1.5}, {"profiler/2/clipLevel", -0.5}},
       [&] {
         // Two different current values show that each profiler keeps its own and does not fall
         // back to a common default.
         near_profiler.SetClipLevel(0.3);
         far_profiler.SetClipLevel(0.4);
       },
       [&] {
         EXPECT_EQ(near_profiler.GetClipLevel(), 0.3);
         EXPECT_EQ(far_profiler.GetClipLevel(), 0.4);
       }},
      {"a clip level inside 0..1 is used",
       {{"profiler/1/clipLevel", 1.0}, {"profiler/2/clipLevel", 0.0}},
       [] {},
       [&] {
         // Both ends of the range are accepted: 1.0 and 0.0 are values in their own right, not out
         // of range.
         EXPECT_EQ(near_profiler.GetClipLevel(), 1.0);
         EXPECT_EQ(far_profiler.GetClipLevel(), 0.0);
       }},
      {"an even kernel size moves towards the request and stays odd",
       {{"profiler/1/medianFilterKernelSize", 4}, {"profiler/2/medianFilterKernelSize", 4}},
       [&] {
         // Both profilers get the request 4 from opposite sides. Coming from 5 the size goes down
         // to 3, coming from 3 it goes up to 5, so the result depends on the current size as well
         // as on the file.
         near_profiler.SetMedianFilterKernelSize(5);
         far_profiler.SetMedianFilterKernelSize(3);
       },
       [&] {
         EXPECT_EQ(near_profiler.GetMedianFilterKernelSize(), 3);
         EXPECT_EQ(far_profiler.GetMedianFilterKernelSize(), 5);
       }},
      {"an average count outside 1..10 keeps the current one",
       {{"profiler/profilingAverageCount", 11}},
       [&] { backend.SetProfilingAverageCount(4); },
       [&] {
         EXPECT_EQ(backend.GetProfilingAverageCount(), 4);
         // The rejected 11 must not reach the profilers either: the Backend and the profiler agree
         // on 4.
         EXPECT_EQ(near_profiler.GetAverageCount(), 4);
       }},
      {"an average count of 0 keeps the current one",
       {{"profiler/profilingAverageCount", 0}},
       [] {},
       [&] { EXPECT_EQ(backend.GetProfilingAverageCount(), 4); }},
      {"an average count inside 1..10 reaches both profilers",
       {{"profiler/profilingAverageCount", 10}},
       [] {},
       [&] {
         EXPECT_EQ(backend.GetProfilingAverageCount(), 10);
         EXPECT_EQ(far_profiler.GetAverageCount(), 10);
       }},
      {"the far profiler uses first-order moments whatever the file says",
       {{"profiler/1/firstOrderMomentOnly", true}, {"profiler/2/firstOrderMomentOnly", false}},
       [&] { far_profiler.SetFirstOrderMomentOnly(false); },
       [&] {
         // The near profiler follows its key. The far one was switched off just before and its key
         // says false as well, yet the apply turns it on.
         EXPECT_TRUE(near_profiler.GetFirstOrderMomentOnly());
         EXPECT_TRUE(far_profiler.GetFirstOrderMomentOnly());
       }},
      {"no time-range key while the window is all history gives the last day",
       {},
       [&] {
         // The result for a missing key depends on the current index: from 9 it becomes 8, from
         // any other index, such as 3 in the next case, it becomes 0.
         backend.SetModelTimeRangeIndex(9);
         SettleJobs(backend);
       },
       [&] { EXPECT_EQ(backend.GetModelTimeRangeIndex(), 8); }},
      {"no time-range key while the window is another gives 0",
       {},
       [&] {
         backend.SetModelTimeRangeIndex(3);
         SettleJobs(backend);
       },
       [&] { EXPECT_EQ(backend.GetModelTimeRangeIndex(), 0); }},
      {"an exposure and gain above the range give its maximum with automatic control off",
       {{"camera/1/exposure", 1.0e9}, {"camera/1/gain", 1000.0}, {"camera/2/exposure", 1.0}},
       [&] {
         // Both cameras start with automatic control on, which would otherwise go on changing
         // exposure and gain by itself. The apply has to switch it off on both, also where the
         // file gives no gain.
         for (auto *camera : {&near_camera, &far_camera}) {
           camera->GetDevice()->NodeMap().SetString("ExposureAuto", "Continuous");
           camera->GetDevice()->NodeMap().SetString("GainAuto", "Continuous");
         }
       },
       [&] {
         EXPECT_EQ(near_camera.GetExposure(), near_camera.GetMaxExposure());
         EXPECT_EQ(near_camera.GetGain(), near_camera.GetMaxGain());
         // The request of 1.0 lies below the range of the far camera, so it is raised to the
         // minimum. With no gain key the gain becomes 0.
         EXPECT_EQ(far_camera.GetExposure(), far_camera.GetMinExposure());
         EXPECT_EQ(far_camera.GetGain(), 0.0);
         for (auto *camera : {&near_camera, &far_camera}) {
           EXPECT_EQ(camera->GetDevice()->NodeMap().GetString("ExposureAuto"), "Off");
           EXPECT_EQ(camera->GetDevice()->NodeMap().GetString("GainAuto"), "Off");
         }
       }},
      {"the trigger and PTP equal to the live ones announce nothing",
       {{"camera/userTrigger", false}, {"camera/ptp", false}},
       [&] {
         // The earlier loads may already have raised the counters, so they start from zero here.
         user_trigger_signals = 0;
         ptp_signals = 0;
       },
       [&] {
         EXPECT_EQ(user_trigger_signals, 0);
         EXPECT_EQ(ptp_signals, 0);
       }},
      {"the trigger and PTP that differ are set on both cameras and announced once",
       {{"camera/userTrigger", true}, {"camera/ptp", true}},
       [] {},
       [&] {
         // The counters were last cleared in the case above and stayed at zero there, so the
         // single count belongs to this load. A case inserted between the two would have to keep
         // that.
         EXPECT_EQ(user_trigger_signals, 1);
         EXPECT_EQ(ptp_signals, 1);
         EXPECT_TRUE(near_camera.GetTriggerMode() && far_camera.GetTriggerMode());
         EXPECT_TRUE(near_camera.GetPtpEnable() && far_camera.GetPtpEnable());
       }},
      {"every apply sets the mount's command interval to 10",
       {{"mount/manualSpeed", 7}},
       [&] { backend.GetMount()->SetCommandInterval(55); },
       [&] {
         // The interval was 55 before the load and no key mentions it: applying any preset puts it
         // back to 10, while the manual speed comes from the file.
         EXPECT_EQ(backend.GetMount()->GetCommandInterval(), 10);
         EXPECT_EQ(backend.GetMountManualSpeed(), 7);
       }},
      {"numbers that are no finite number keep the live values",
       {{"camera/fps", "nan"}, {"control/errorScaling", "inf"}, {"profiler/1/ipX", "abc"}},
       [&] {
         // These values differ from the defaults, so the check can tell keeping the live value
         // from falling back to the default.
         backend.SetCameraHz(6.0);
         backend.SetAutoAlignErrorScaling(0.4);
         near_profiler.SetIpX(12.0);
       },
       [&] {
         EXPECT_EQ(backend.GetCameraHz(), 6.0);
         EXPECT_EQ(backend.GetAutoAlignErrorScaling(), 0.4);
         EXPECT_EQ(near_profiler.GetIpX(), 12.0);
         // The rest of the preset is applied after them.
         EXPECT_EQ(backend.GetAutoAlignNearMarginOfError(), 1);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto conf = Conf();
      // Removing the group first keeps the keys of one case from leaking into the next.
      conf->remove("config/rules");
      for (const auto &kv : c.keys) conf->setValue("config/rules/" + kv.first, kv.second);
      // A different name is stored so that finding "rules" after the load proves that this load
      // wrote it, and not one of an earlier case.
      conf->setValue("lastConfigName", "elsewhere");
    }
    c.before();
    Load(backend, "rules");
    c.check();
    EXPECT_EQ(Conf()->value("lastConfigName").toString(), "rules");
  }
  // A bad value is told once, however often it is applied.
  Load(backend, "rules");
  // The keys of the last case are still in the file, so this is their second apply. The message
  // must nevertheless be in the log only once.
  EXPECT_EQ(Occurrences(LogText(), "\"control/errorScaling\" of preset \"rules\" is not a finite number"), 1);
}

TEST(BackendPresetsTest, ResetsPutBackThePresetDefaultsAnnouncedOnChangeOnly) {
  // The top-level "ipX" and "ipY" are where the reset takes the profilers' targets from, in place
  // of the zeros used without them.
  WriteConf({{"ipX", 12.5}, {"ipY", -3.0}});
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  SetLive(backend, DistinctPresetValues());
  // Every value of both profilers away from its default.
  for (int i = 0; i < 2; ++i) {
    backend.GetProfiler(i)->SetLowpassFilterEnabled(true);
    backend.GetProfiler(i)->SetBackgroundRemovalEnabled(true);
    // The default differs between the two: off for the near profiler and on for the far one.
    // Setting on for index 0 and off for index 1 moves both away from it, so both resets have
    // something to announce.
    backend.GetProfiler(i)->SetFirstOrderMomentOnly(i == 0);
  }
  const std::map<QString, QVariant> file = FileContents();

  std::vector<std::unique_ptr<QSignalSpy>> spies;
  // The vector owns the spies and the callers get plain pointers. These stay valid while the
  // vector grows, because only the unique_ptr objects move, not the spies.
  const auto spy = [&spies](QObject *o, const char *signal) {
    spies.push_back(std::make_unique<QSignalSpy>(o, signal));
    return spies.back().get();
  };
  std::vector<QSignalSpy *> changes;
  for (int i = 0; i < 2; ++i) {
    QObject *p = backend.GetProfiler(i).get();
    // The string form of the signals lets one loop cover signals with different parameters. The
    // texts are matched at run time, so a changed signature in the profiler shows up here only
    // when the test runs.
    for (const char *s : {SIGNAL(clipLevelChanged(double)), SIGNAL(firstOrderMomentOnlyChanged(bool)),
                          SIGNAL(ipXChanged(double)), SIGNAL(ipYChanged(double)),
                          SIGNAL(lowpassFilterEnabledChanged()), SIGNAL(backgroundRemovalEnabledChanged()),
                          SIGNAL(medianFilterEnabledChanged()), SIGNAL(thresholdEnabledChanged()),
                          SIGNAL(backgroundRemovalFactorChanged()), SIGNAL(medianFilterKernelSizeChanged()),
                          SIGNAL(thresholdGaussianSigmaChanged()), SIGNAL(sensorThresholdChanged(double))}) {
      changes.push_back(spy(p, s));
    }
  }
  for (const char *s :
       {SIGNAL(profilingAverageCountChanged(int)), SIGNAL(autoAlignNearMarginOfErrorChanged(int)),
        SIGNAL(autoAlignFarMarginOfErrorChanged(int)), SIGNAL(autoAlignNearStepScalingChanged()),
        SIGNAL(autoAlignFarStepScalingChanged()), SIGNAL(autoAlignErrorScalingChanged())}) {
    changes.push_back(spy(&backend, s));
  }

  backend.ResetNoiseReductionSettings();
  backend.ResetBeamControlSettings();
  Values want = config_preset::Applicable(Values());
  const Values live = LiveValues(backend);
  for (int i = 0; i < 2; ++i) {
    // The expected targets are the ones in the file, while the remaining profiler values are the
    // preset defaults.
    want.profilers[i].ip_x = 12.5;
    want.profilers[i].ip_y = -3.0;
    EXPECT_TRUE(live.profilers[i] == want.profilers[i]) << i;
  }
  EXPECT_EQ(live.profiling_average_count, 1);
  EXPECT_EQ(live.near_margin_of_error, 1);
  EXPECT_EQ(live.far_margin_of_error, 1);
  EXPECT_EQ(live.near_step_scaling, 1.0);
  EXPECT_EQ(live.far_step_scaling, 1.0);
  EXPECT_EQ(live.error_scaling, 0.8);
  // The rest stays; every value that changed was announced once.
  EXPECT_EQ(live.manual_speed, DistinctPresetValues().manual_speed);
  // One signal for each value, not one for each call: a reset that passed through an intermediate
  // value would announce it twice.
  for (QSignalSpy *s : changes) EXPECT_EQ(s->count(), 1) << s->signal().toStdString();
  // Nothing reaches the file before the next save.
  EXPECT_EQ(FileContents(), file);

  // Again: nothing changes, nothing is announced. Without the top-level
  // targets they are (0, 0).
  for (QSignalSpy *s : changes) s->clear();
  backend.ResetNoiseReductionSettings();
  backend.ResetBeamControlSettings();
  for (QSignalSpy *s : changes) EXPECT_EQ(s->count(), 0) << s->signal().toStdString();
  // With the keys gone the next reset falls back to 0 for both coordinates, although the profilers
  // still hold 12.5 and -3.
  Conf()->remove("ipX");
  Conf()->remove("ipY");
  backend.ResetBeamControlSettings();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(backend.GetProfiler(i)->GetIpX(), 0.0);
    EXPECT_EQ(backend.GetProfiler(i)->GetIpY(), 0.0);
    EXPECT_EQ(backend.GetProfiler(i)->GetFirstOrderMomentOnly(), i == 1);
  }
}

TEST(BackendPresetsTest, ASaveWithTheFarCameraDisconnectedKeepsItsKeys) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.GetCamera(0)->SetExposure(3000);
  backend.GetCamera(1)->SetExposure(4000);
  backend.GetCamera(1)->SetGain(5);
  backend.SaveConfigSettings("p");
  // Cameras are numbered from 1 in this call and from 0 in GetCamera, so 2 means the far camera,
  // the one at index 1.
  ASSERT_TRUE(backend.DisconnectCamera(2));
  // The near exposure changes between the two saves. Finding 3500 beside the far camera's old 4000
  // proves that the second save did run and left only the far keys alone.
  backend.GetCamera(0)->SetExposure(3500);
  backend.SaveConfigSettings("p");
  const Values stored = StoredPreset("p");
  EXPECT_EQ(stored.cameras[0].exposure, 3500.0);
  EXPECT_EQ(stored.cameras[1].exposure, 4000.0);
  EXPECT_EQ(stored.cameras[1].gain, 5.0);
  // A preset saved with no camera has no camera groups at all.
  backend.DisconnectCamera(1);
  backend.SaveConfigSettings("none");
  auto conf = Conf();
  EXPECT_FALSE(conf->contains("config/none/camera/1/exposure"));
  EXPECT_FALSE(conf->contains("config/none/camera/2/gain"));
  // The frame rate is not a value of a single camera, so it is stored even when none is connected.
  EXPECT_TRUE(conf->contains("config/none/camera/fps"));
}

TEST(BackendPresetsTest, GuiKeysConvertByTypeAndAbsentOnesAreUndefined) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  struct Case {
    const char *key;
    QVariant stored;
    const char *type;
    QVariant expected;
  };
  // The type name given by the reader selects the conversion, not the type that was stored.
  // "double" and "real" mean the same. List elements come back as text, so 1 becomes "1", and an
  // unknown type name gives text as well, so 7 becomes "7".
  const Case cases[] = {
      {"BeamImaging/1/centroidVisible", true, "bool", true},
      {"BeamImaging/2/colormaptype", 3, "int", 3},
      {"BeamCumulativeProfiledData/1/mean", 0.25, "double", 0.25},
      {"BeamCumulativeProfiledData/2/stdev", 0.5, "real", 0.5},
      {"BeamDataGraph/1/dataIndex", QPoint(2, -1), "pointi", QPoint(2, -1)},
      {"BeamErrorGraph/2/errorGraphType", QPointF(0.5, 1.5), "pointf", QPointF(0.5, 1.5)},
      {"BeamImaging/1/diameterType", QSize(4, 5), "sizei", QSize(4, 5)},
      {"BeamImaging/2/diameterVisible", QSizeF(0.5, 2), "sizef", QSizeF(0.5, 2)},
      {"BeamPositionHistoryPlot/1/positionColormapType", QVariantList{1, "a"}, "list",
       QVariantList{"1", "a"}},
      {"BeamImaging/1/ipVisible", "text", "string", "text"},
      {"BeamImaging/2/intensityVisible", 7, "anything", "7"},
  };
  for (const Case &c : cases) backend.AddConfigSettingsGUIKeyValue("views", c.key, c.stored);
  auto conf = Conf();
  conf->sync();
  for (const Case &c : cases) {
    EXPECT_EQ(backend.GetConfigSettingsGUIValue("views", c.type, c.key), c.expected) << c.key;
    EXPECT_TRUE(conf->contains(QStringLiteral("config/views/gui/") + c.key)) << c.key;
  }
  // An invalid QVariant reaches QML as undefined, so a window can tell an absent key from a stored
  // false or 0. The second call asks for an existing key in a preset that does not exist.
  EXPECT_FALSE(backend.GetConfigSettingsGUIValue("views", "bool", "BeamImaging/1/missing").isValid());
  EXPECT_FALSE(backend.GetConfigSettingsGUIValue("other", "string", "BeamImaging/1/ipVisible").isValid());
}

TEST(BackendPresetsTest, AScriptValueFromTheWindowsIsStoredAsPlainListsAndMaps) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  const char *key = "BeamCumulativeProfiledData/1/order";
  {
    // The engine that made the value is gone before the file is written.
    QJSEngine engine;
    const QJSValue order = engine.evaluate("[{index: 2, expand: true}, {index: 0, expand: false}]");
    ASSERT_TRUE(order.isArray());
    backend.AddConfigSettingsGUIKeyValue("default", key, QVariant::fromValue(order));
  }
  // Written off the GUI thread, as the busy work writes the file.
  std::thread([&] { backend.SaveConfigSettings(); }).join();
  // The value is read twice, here through the Backend and below directly from the file, so a form
  // that only survives in memory would be noticed.
  const QVariantList stored = backend.GetConfigSettingsGUIValue("default", "list", key).toList();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].toMap().value("index").toInt(), 2);
  EXPECT_EQ(stored[0].toMap().value("expand").toBool(), true);
  EXPECT_EQ(stored[1].toMap().value("index").toInt(), 0);
  EXPECT_EQ(stored[1].toMap().value("expand").toBool(), false);
  const QVariantList in_file = Conf()->value(QStringLiteral("config/default/gui/") + key).toList();
  ASSERT_EQ(in_file.size(), 2);
  EXPECT_EQ(in_file[0].toMap().value("index").toInt(), 2);
}

TEST(BackendPresetsTest, TheLoadedPresetCannotBeRemovedAndAnEmptyNameAddsNothing) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SaveConfigSettings("other");
  QSignalSpy names(&backend, &Backend::availableSettingsNameListChanged);
  QSignalSpy saved(&backend, &Backend::settingsSaved);
  const std::map<QString, QVariant> file = FileContents();
  // "default" is the loaded preset of a new Backend, so this call and the unnamed save after it
  // must leave the file and both signals untouched.
  backend.RemoveConfigSetting("default");
  backend.SaveConfigSettings(QString());
  EXPECT_EQ(FileContents(), file);
  EXPECT_EQ(names.count(), 0);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(backend.GetAvailableSettingsNameList(), (QStringList{"default", "other"}));

  backend.RemoveConfigSetting("other");
  ASSERT_EQ(names.count(), 1);
  EXPECT_EQ(names.first().at(0).toStringList(), QStringList{"default"});
  // Being gone from the name list is not enough; the stored keys must be gone as well.
  EXPECT_FALSE(Conf()->contains("config/other/camera/fps"));
}

TEST(BackendPresetsTest, RenameMovesTheWholePresetAndTheLoadedNameFollows) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // An unusual value to recognise the preset by after the rename.
  backend.SetAutoAlignErrorScaling(0.3);
  backend.SaveConfigSettings("a");
  backend.SaveConfigSettings("b");
  // This key goes to "a" only. It is not among the values a preset read returns, so it shows
  // whether the rename moves the whole group or just the known values.
  backend.AddConfigSettingsGUIKeyValue("a", "BeamImaging/1/colormaptype", 5);
  Load(backend, "a");
  struct Case {
    QString before;
    QString after;
    bool renamed;
    QStringList names;  // afterwards
  };
  // The expected names build up from row to row: after "b" has become "B" the last row still lists
  // "B". Names that differ only in case count as different, so that rename is allowed. "a" is the
  // loaded preset and moves last, since the refused rows need it in place.
  const Case cases[] = {
      {"", "x", false, {"a", "b", "default"}},         {"a", "", false, {"a", "b", "default"}},
      {"missing", "x", false, {"a", "b", "default"}},  {"a", "b", false, {"a", "b", "default"}},
      {"a", "a", false, {"a", "b", "default"}},        {"a/x", "y", false, {"a", "b", "default"}},
      {"b", "q\\r", false, {"a", "b", "default"}},     {"b", "B", true, {"B", "a", "default"}},
      {"a", "Ünï z", true, {"B", "default", "Ünï z"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((c.before + " -> " + c.after).toStdString());
    EXPECT_EQ(backend.RenameSettingsPreset(c.before, c.after), c.renamed);
    QStringList names = backend.GetAvailableSettingsNameList();
    QStringList want = c.names;
    // Both lists are sorted because the position of upper-case and non-ASCII names is not what
    // this test is about.
    names.sort();
    want.sort();
    EXPECT_EQ(names, want);
  }
  // The loaded preset moved with its "gui" keys; the loaded name and
  // "lastConfigName" followed, so the next save writes the new name only.
  EXPECT_EQ(backend.GetLoadedSettingsName(), "Ünï z");
  EXPECT_EQ(Conf()->value("lastConfigName").toString(), "Ünï z");
  EXPECT_EQ(backend.GetConfigSettingsGUIValue("Ünï z", "int", "BeamImaging/1/colormaptype"), 5);
  EXPECT_EQ(StoredPreset("Ünï z").error_scaling, 0.3);
  backend.SaveConfigSettings();
  EXPECT_FALSE(backend.GetAvailableSettingsNameList().contains("a"));
}

TEST(BackendPresetsTest, RefusedNamesLeaveEveryPresetIntactAndOtherNamesRoundTripExactly) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SaveConfigSettings("keep");
  // The layout store gets a preset of its own, so the refused layout calls below also have
  // something they could damage.
  backend.SaveLayoutPreset("wide", {"Near"}, {QPointF(0.5, 0.5)}, {QSizeF(0.5, 0.5)});
  const std::map<QString, QVariant> file = FileContents();
  const QString loaded = backend.GetLoadedSettingsName();
  const std::string log_before = LogText();
  int calls = 0;
  // A slash separates groups in QSettings keys, so "keep/" could end up at the existing preset
  // "keep" and "/" at the level above all presets. The names with a backslash are refused in the
  // same way.
  for (const QString &bad : {QString(), QString("/"), QString("a/b"), QString("default/"), QString("keep/"),
                             QString("\\"), QString("keep\\x")}) {
    SCOPED_TRACE(bad.toStdString());
    backend.LoadConfigSettings(bad);
    backend.SaveConfigSettings(bad);
    backend.RemoveConfigSetting(bad);
    EXPECT_FALSE(backend.RenameSettingsPreset(bad, "n"));
    // Here the source exists and only the new name is bad, so the refusal must come from checking
    // the target.
    EXPECT_FALSE(backend.RenameSettingsPreset("keep", bad));
    backend.AddConfigSettingsGUIKeyValue(bad, "BeamImaging/1/ipVisible", true);
    EXPECT_FALSE(backend.GetConfigSettingsGUIValue(bad, "bool", "BeamImaging/1/ipVisible").isValid());
    backend.LoadLayoutPreset(bad);
    backend.SaveLayoutPreset(bad, {"Far"}, {QPointF(0.1, 0.1)}, {QSizeF(0.1, 0.1)});
    backend.RemoveLayoutPreset(bad);
    EXPECT_FALSE(backend.RenameLayoutPreset(bad, "n"));
    EXPECT_FALSE(backend.RenameLayoutPreset("wide", bad));
    // Twelve calls get the bad name in each round, so the seven names give 84 expected error
    // lines. A call added to this loop has to be added to the number too.
    calls += 12;
    EXPECT_EQ(FileContents(), file);
    EXPECT_EQ(backend.GetLoadedSettingsName(), loaded);
    EXPECT_EQ(backend.GetLoadedLayoutPreset(), "default");
  }
  // Each refusal is one critical line.
  const std::string log = LogText().substr(log_before.size());
  // An exact count catches both a refusal that stays silent and one that is reported twice.
  EXPECT_EQ(Occurrences(log, "ERROR: "), calls);

  // Names that a careless store would alter: spaces at both ends, two that differ only in case,
  // letters outside Latin-1, characters with a meaning in INI files, and "%41", which looks like
  // the escape QSettings uses for "A" in keys.
  for (const QString &name : {QString(" a b "), QString("Case"), QString("case"), QString("Ünï 名前"),
                              QString("x=y;#z"), QString("%41")}) {
    SCOPED_TRACE(name.toStdString());
    backend.SaveConfigSettings(name);
    EXPECT_TRUE(backend.GetAvailableSettingsNameList().contains(name));
    Load(backend, name);
    EXPECT_EQ(backend.GetLoadedSettingsName(), name);
    EXPECT_EQ(Conf()->value("lastConfigName").toString(), name);
    backend.SaveLayoutPreset(name, {"Near"});
    EXPECT_TRUE(backend.GetAvailableLayoutPresetList().contains(name));
  }
}

TEST(BackendPresetsTest, AutoSaveSwitchedOffAndOnThreeTimesStillSavesOncePerTick) {
  BackendEnvironment environment = FastBenchEnvironment();
  environment.auto_save_interval_ms = 20;
  Backend backend(Argc(), Argv(), environment);
  QSignalSpy saved(&backend, &Backend::settingsSaved);
  // Counting the timer's own ticks beside the saves makes the test independent of how many ticks
  // fit into the time it runs.
  QSignalSpy ticks(&backend.GetAutoSaveTimer(), &QTimer::timeout);
  const QTimer &timer = backend.GetAutoSaveTimer();
  backend.SetAutoSavePreset(true);
  // The switch takes effect through the event loop, so the timer has to be waited for and cannot
  // be checked right after the call.
  ASSERT_TRUE(PumpUntil([&] { return timer.isActive(); }));
  EXPECT_EQ(timer.interval(), 20);
  for (int i = 0; i < 3; ++i) {
    backend.SetAutoSavePreset(false);
    ASSERT_TRUE(PumpUntil([&] { return !timer.isActive(); }));
    backend.SetAutoSavePreset(true);
    ASSERT_TRUE(PumpUntil([&] { return timer.isActive(); }));
  }
  // Switched without the handler running in between, too.
  backend.SetAutoSavePreset(false);
  backend.SetAutoSavePreset(true);
  ASSERT_TRUE(PumpUntil([&] { return ticks.count() >= 6; }));
  backend.SetAutoSavePreset(false);
  ASSERT_TRUE(PumpUntil([&] { return !timer.isActive(); }));
  Pump(50);  // the ticks already queued
  // If switching on again connected the timer once more, a single tick would save several times
  // and the saves would outnumber the ticks.
  EXPECT_EQ(saved.count(), ticks.count());
  for (const auto &call : saved) EXPECT_EQ(call.at(0).toString(), "default");
  EXPECT_TRUE(backend.GetLoadedPresetLastSavedTime().isValid());
  const int after = saved.count();
  // Five intervals of 20 ms pass after the timer has stopped; a save in that time would mean that
  // it was still running.
  Pump(100);
  EXPECT_EQ(saved.count(), after);
}

TEST(BackendPresetsTest, TheFirstStartWritesDefaultFromTheStartValues) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // No start-up is run: constructing the Backend on an empty HOME is enough to write the preset.
  auto conf = Conf();
  // The start value 1.0 is expected, not the preset default 0.8 that a reset gives, so "default"
  // is taken from the live objects and not from the default table.
  EXPECT_EQ(conf->value("config/default/control/errorScaling").toDouble(), 1.0);
  EXPECT_EQ(conf->value("config/default/mount/manualSpeed").toInt(), 2);
  EXPECT_EQ(conf->value("config/default/camera/triggerActivation").toInt(), 2);
  // Groups below "camera" exist only for the single cameras, so an empty list means that no camera
  // values were stored.
  conf->beginGroup("config/default/camera");
  EXPECT_EQ(conf->childGroups(), QStringList());  // no camera was connected
  conf->endGroup();
  EXPECT_EQ(backend.GetLoadedSettingsName(), "default");
}

TEST(BackendPresetsTest, AFileWithoutLastConfigNameKeepsTheDefaultItHas) {
  WriteConf(
      {{"config/default/control/errorScaling", 0.3}, {"config/default/gui/BeamImaging/1/ipVisible", true}});
  const std::map<QString, QVariant> file = FileContents();
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The missing "lastConfigName" alone does not make this a first start: the existing "default"
  // must not be overwritten with the start values.
  EXPECT_EQ(FileContents(), file);
  EXPECT_EQ(backend.GetLoadedSettingsName(), "default");
}

TEST(BackendPresetsTest, AStoredNameThatCannotBeAPresetLoadsDefaultToldOnce) {
  // The file even has keys below "config/a/b", so the name is rejected for its slash and not
  // because nothing is stored there.
  WriteConf({{"lastConfigName", "a/b"}, {"config/a/b/control/errorScaling", 0.3}});
  BackendEnvironment environment = FastBenchEnvironment();
  environment.auto_save_interval_ms = 10;
  Backend backend(Argc(), Argv(), environment);
  EXPECT_EQ(backend.GetLoadedSettingsName(), "default");
  QSignalSpy saved(&backend, &Backend::settingsSaved);
  backend.SetAutoSavePreset(true);
  // Three automatic saves give the Backend repeated chances to use the bad name or to complain
  // again. They go to "default", and the message stays single.
  ASSERT_TRUE(PumpUntil([&] { return saved.count() >= 3; }));
  EXPECT_EQ(saved.last().at(0).toString(), "default");
  // The keys under the unusable name are left as they were, neither removed nor moved.
  EXPECT_EQ(Conf()->value("config/a/b/control/errorScaling").toDouble(), 0.3);
  EXPECT_EQ(Occurrences(LogText(), "cannot be a preset name"), 1);
}

TEST(BackendPresetsTest, InitQmlAnnouncesTheRootBothListsAndTheLastLayoutOnce) {
  WriteConf({{"lastConfigName", "a"},
             {"config/a/control/errorScaling", 0.5},
             {"config/b/control/errorScaling", 0.6},
             {"lastLayoutPreset", "wide"}});
  {
    // The block ends the QSettings object, which writes the layouts out before the Backend is
    // constructed.
    QSettings conf(ConfPath(), QSettings::IniFormat);
    // "wide" has positions but no sizes and "tall" has no windows at all; both must still appear
    // among the names.
    WriteLayoutPreset(conf, "layout", "wide", {{"Near", "Far"}, {QPointF(0, 0), QPointF(0.5, 0)}, {}});
    WriteLayoutPreset(conf, "layout", "tall", {});
  }
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The spies are connected after the constructor and before the start-up, so they count what the
  // start-up announces.
  QSignalSpy root(&backend, &Backend::settingsRootChanged);
  QSignalSpy names(&backend, &Backend::availableSettingsNameListChanged);
  QSignalSpy layouts(&backend, &Backend::availableLayoutPresetListChanged);
  QSignalSpy layout(&backend, &Backend::layoutPresetLoaded);
  QSignalSpy loaded(&backend, &Backend::settingsLoaded);
  ASSERT_TRUE(RunStartUp(backend));
  ASSERT_EQ(root.count(), 1);
  EXPECT_EQ(root.first().at(0).toString(), "config");
  ASSERT_EQ(names.count(), 1);
  EXPECT_EQ(names.first().at(0).toStringList(), (QStringList{"a", "b"}));
  ASSERT_EQ(layouts.count(), 1);
  // The names arrive sorted, although "wide" was written first.
  EXPECT_EQ(layouts.first().at(0).toStringList(), (QStringList{"tall", "wide"}));
  ASSERT_EQ(layout.count(), 1);
  EXPECT_EQ(layout.first().at(0).toString(), "wide");
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList(), (QStringList{"Near", "Far"}));
  EXPECT_EQ(backend.GetLoadedLayoutPresetPositionList(), (QVariantList{QPointF(0, 0), QPointF(0.5, 0)}));
  // The start-up job applies the loaded preset before and after connecting.
  EXPECT_EQ(loaded.count(), 2);
  // The 0.5 belongs to "a", the preset named in the file; "b" would have given 0.6.
  EXPECT_EQ(backend.GetAutoAlignErrorScaling(), 0.5);
  EXPECT_EQ(backend.GetSettingsRoot(), "config");
}

TEST(BackendPresetsTest, TheLogTextsOfThePresetSlots) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  backend.SetCameraHz(20);
  backend.LoadConfigSettings("plain");
  // The attempt is logged before the name is checked, so an empty name gives the line with nothing
  // after "named" as well as the error.
  backend.LoadConfigSettings(QString());
  backend.SaveConfigSettings("kept");
  backend.RemoveConfigSetting("kept");
  backend.RemoveLayoutPreset("gone");
  backend.RenameLayoutPreset(QString(), "x");
  // Aligning has to be running for the next load to be refused, hence the assertion. The refused
  // name must not become the loaded one.
  ASSERT_TRUE(backend.StartAutoAligning(""));
  backend.LoadConfigSettings("during");
  EXPECT_EQ(backend.GetLoadedSettingsName(), "plain");
  backend.StopAutoAligning();
  // The stopped alignment may still be finishing its work; waiting here keeps the log complete
  // before it is read.
  SettleJobs(backend);
  const std::string log = LogText();
  struct Case {
    const char *line;
    int count;
  };
  // The expected texts end with the line break, so the line with the empty name does not match the
  // one for "plain" as well.
  const Case cases[] = {
      {"INFO: Trying to load preset named plain\n", 1},
      {"INFO: Trying to load preset named \n", 1},
      {"ERROR: Failed to load empty preset.\n", 1},
      {"INFO: Trying to load preset named during\n", 1},
      {"ERROR: Failed to load preset since auto-aligning is running.\n", 1},
      {"INFO: Save preset as kept\n", 1},
      {"INFO: Remove config setting kept\n", 1},
      {"INFO: Remove layout preset gone\n", 1},
      {"ERROR: Cannot rename layout preset since name is empty.\n", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(Occurrences(log, c.line), c.count) << c.line;
}

TEST(BackendPresetsTest, AnApplyWhoseDirectReceiversReadSettingsFinishes) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  ASSERT_TRUE(RunStartUp(backend));
  SetLive(backend, DistinctPresetValues());
  backend.SaveConfigSettings("distinct");
  backend.AddConfigSettingsGUIKeyValue("distinct", "BeamImaging/1/ipVisible", true);
  // Moves the live values away from the distinct ones. Without this the load below would change
  // nothing, the setters would stay quiet and the receivers would not run.
  Load(backend, "nowhere");
  // Receivers on the applying thread that read settings and save while the
  // apply runs: with a lock held across the signals they would never return.
  int reads = 0;
  // Calls the getters that a window may call in answer to a signal, covering the root keys, the
  // preset names, the "gui" keys, the loaded name, the save time and the layout names.
  const auto read = [&] {
    backend.GetConfigSettingsRootValue("string", "lastConfigName");
    backend.GetAvailableSettingsNameList();
    backend.GetConfigSettingsGUIValue("distinct", "bool", "BeamImaging/1/ipVisible");
    backend.GetLoadedSettingsName();
    backend.GetLoadedPresetLastSavedTime();
    backend.GetAvailableLayoutPresetList();
    ++reads;
  };
  // A direct connection runs the receiver inside the emission on the applying thread, which is the
  // situation under test. A queued one would run after the apply and prove nothing.
  QObject::connect(backend.GetCamera(0).get(), &zandel_sdk::LucidCamera::exposureChanged, &backend, read,
                   Qt::DirectConnection);
  QObject::connect(backend.GetProfiler(1).get(), &zandel_sdk::BeamImageProfiler::clipLevelChanged, &backend,
                   read, Qt::DirectConnection);
  QObject::connect(&backend, &Backend::realMetricChanged, &backend, read, Qt::DirectConnection);
  QObject::connect(
      &backend, &Backend::autoAlignErrorScalingChanged, &backend,
      [&] {
        read();
        // A save from within an apply needs the locks for writing too, which is a harder case than
        // the reads.
        backend.SaveConfigSettings("nested");
      },
      Qt::DirectConnection);
  QObject::connect(&backend, &Backend::settingsLoaded, &backend, read, Qt::DirectConnection);
  {
    Watchdog watchdog("an apply with reading receivers");
    Load(backend, "distinct");
  }
  // One read for each connected signal: the near exposure, the far clip level, the real metric,
  // the error scaling and the loaded announcement. A different number means that a value was
  // announced more than once or not at all.
  EXPECT_EQ(reads, 5);
  EXPECT_TRUE(LiveValues(backend) == DistinctPresetValues())
      << PresetDifferences(LiveValues(backend), DistinctPresetValues());
  EXPECT_TRUE(backend.GetAvailableSettingsNameList().contains("nested"));
}

TEST(BackendPresetsTest, SavesRacingAppliesLeaveEachPresetWholeOneOrTheOther) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // Two presets that differ in every value that is not the cameras' or the
  // statistics window's.
  Values a = DistinctPresetValues();
  Values b = config_preset::Applicable(Values());
  // No camera is connected: the stored camera values are the defaults.
  for (Values *v : {&a, &b}) {
    v->cameras = Values().cameras;
    v->model_time_range_index = 0;
  }
  // These set "B" apart from the distinct values where the plain defaults might leave it equal or
  // unset; the signal of the manual speed, for one, must fire on each switch between the two.
  b.fps = 3.0;
  b.trigger_activation = 1;
  b.manual_speed = 9;
  b.profilers[0].median_filter_kernel_size = 9;
  // An apply turns this flag on for the far profiler whatever the file says. Stored as false, "B"
  // would differ from a save taken after its own apply.
  b.profilers[1].first_order_moment_only = true;
  SetLive(backend, a);
  backend.SaveConfigSettings("A");
  SetLive(backend, b);
  backend.SaveConfigSettings("B");
  // Both presets are checked before the race, since the final comparison measures the raced saves
  // against these two sets.
  ASSERT_TRUE(StoredPreset("A") == a) << PresetDifferences(StoredPreset("A"), a);
  ASSERT_TRUE(StoredPreset("B") == b) << PresetDifferences(StoredPreset("B"), b);

  // A worker saves whenever an apply on the GUI thread is half-way (its
  // mount step, before the profilers): the applying thread offers the worker
  // the moment and gives it up to 20 ms to finish. A save that is not kept
  // out of the apply finishes inside it and stores half of each preset.
  constexpr int kSaves = 12;
  // Guards the two counters and the stop flag. `requested` is raised by the applying thread and
  // `completed` by the worker, so a save is outstanding while `requested` is the larger one.
  std::mutex mutex;
  std::condition_variable cv;
  int requested = 0;
  int completed = 0;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      cv.wait(lock, [&] { return stop || requested > completed; });
      // The wait ended and nothing is outstanding, so it was the stop flag that ended it. Requests
      // still open when the flag is set are served first.
      if (requested == completed) return;
      const int i = completed;
      // The save must run without this mutex. A save that waits for the running apply would
      // otherwise block the receiver below, which needs the mutex on the applying thread, and
      // neither could go on.
      lock.unlock();
      backend.SaveConfigSettings(QStringLiteral("C%1").arg(i));
      lock.lock();
      ++completed;
      cv.notify_all();
    }
  });
  QObject::connect(
      &backend, &Backend::mountManualSpeedChanged, &backend,
      [&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Caps the requests, so that the saves C0 to C11 are the only ones.
        if (requested == kSaves) return;
        ++requested;
        cv.notify_all();
        // The wait must have a limit: a save that is properly kept out cannot finish before this
        // receiver returns and the apply ends. Waiting also releases the mutex, so the worker can
        // take the request.
        cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return completed == requested; });
      },
      Qt::DirectConnection);
  {
    Watchdog watchdog("saves racing applies");
    // The live values are those of "B" at the start, so the first load of "A" already changes the
    // speed. The twelve loads alternate and give one request each.
    for (int i = 0; i < kSaves; ++i) backend.LoadConfigSettings(i % 2 ? "B" : "A");
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      cv.notify_all();
    }
    // Joined before the results are read, so no save is still running when the stored presets are
    // compared. The worker also refers to local variables of this test.
    worker.join();
  }
  ASSERT_EQ(completed, kSaves);
  for (int i = 0; i < kSaves; ++i) {
    const Values c = StoredPreset(QStringLiteral("C%1").arg(i));
    // Either set is acceptable, because the order of a save and an apply is open. Only a mixture,
    // such as the speed of one with the profilers of the other, is a failure.
    EXPECT_TRUE(c == a || c == b) << i << ": differs from A in " << PresetDifferences(c, a)
                                  << "and from B in " << PresetDifferences(c, b);
  }
}

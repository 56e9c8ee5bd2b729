// The profiler object: frame intake, signals and flags, averaging, the ring
// of 50, the centred frame, settings, the store hand-over and the table
// switches (with a recording store and with the real SQLite container).
#include "beam_image_profiler.h"

#include <gtest/gtest.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "beam_data_container.h"
#include "beam_frame_processor.h"
#include "synthetic_beam.h"

using namespace zandel_sdk;

namespace {
// Collects the log lines of the process while it lives.
class LogCapture {
 public:
  // Starts from an empty list, because the lines are static and would otherwise still hold what an
  // earlier test logged.
  LogCapture() {
    Lines().clear();
    // Qt takes a plain function pointer here, so the lambda can capture nothing and has to reach
    // the list through the static Lines(). The handler it replaces is kept and put back by the
    // destructor.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
      Lines().push_back(msg.toStdString());
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static std::vector<std::string> &Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Contains(const std::string &text) const {
    for (const auto &l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  QtMessageHandler previous_;
};

// A store that records what reaches it.
class RecordingStore : public ProfileStore {
 public:
  bool create_ok = true;
  bool insert_ok = true;
  BeamDataModel *model = nullptr;  // what GetDataModel answers
  // Holds the very pointers the profiler handed over, so a test can check that the stored result
  // is the same object as the newest one. It also keeps those results alive after the ring has let
  // them go.
  std::vector<std::shared_ptr<MetaImage>> inserted;
  std::vector<bool> stored_flags;
  // One list for creates, inserts and drops together, so that their order relative to each other,
  // and to the profiler's signals, can be checked.
  std::vector<std::string> calls;
  bool CreateDataTable(const QString &t) override {
    calls.push_back("create " + t.toStdString());
    return create_ok;
  }
  BeamDataModel *GetDataModel(const QString &) override { return model; }
  // Records the call even when it is set to fail, so a test can look at the flag and the table of
  // a refused insert. The error is filled in only on failure and only if the caller passed
  // somewhere to put it.
  bool Insert(std::shared_ptr<MetaImage> r, const QString &t, bool store, QSqlError *error) override {
    calls.push_back("insert " + t.toStdString());
    inserted.push_back(r);
    stored_flags.push_back(store);
    if (!insert_ok && error) *error = QSqlError("driver", "database full", QSqlError::StatementError);
    return insert_ok;
  }
  void DropTable(const QString &t) override { calls.push_back("drop " + t.toStdString()); }
};

// Draws a tilted beam on a 320 x 240 image. The default centre lies between pixels and away from
// the middle, so a lost sub-pixel part, a swapped axis or a wrong sign would show up in the
// centroid. The angle is in radians, measured in image coordinates with y pointing down.
cv::Mat BeamFrame(double cx = 150.3, double cy = 100.6, double peak = 240, double angle = 0.5) {
  beam_test::GaussianBeam b;
  b.cols = 320;
  b.rows = 240;
  b.cx = cx;
  b.cy = cy;
  b.sigma_major = 14;
  b.sigma_minor = 8;
  b.angle = angle;
  b.peak = peak;
  return beam_test::Render(b);
}

// An even grey level of 2 has no spot that stands out, so the profiler reports no beam. The size
// matches BeamFrame, which lets the two be mixed within one test.
cv::Mat DarkFrame() { return cv::Mat(240, 320, CV_8UC1, cv::Scalar(2)); }

// Member order matters: the profiler is built last from the store, and it is destroyed first, so
// the clock it was given is still there during its destruction.
struct Fixture {
  std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
  SimulatedClock clock;
  BeamImageProfiler profiler{store};
  Fixture() { profiler.SetClock(clock); }
  int64_t Wall() const { return clock.WallMs(); }
  // Moves the clock before handing over the frame, so each fed frame has its own time, 10 ms after
  // the one before, and Wall() afterwards equals the time of the frame just fed. The last argument
  // is the pixel format, 0 for 8-bit.
  void Feed(const cv::Mat &f, double exposure = 100, double gain = 2) {
    clock.AdvanceMs(10);
    profiler.SetRawImage(f, exposure, gain, 0);
  }
};

// What the pure core makes of a frame, for comparison with the object.
MetaImage ProcessAlone(const cv::Mat &f, double ip_x = 0, double ip_y = 0) {
  MetaImage m;
  // Works on a copy, so the same frame can still be fed to the profiler unchanged.
  m.image = f.clone();
  // Apart from the target, the settings stay at their defaults. A comparison with the profiler
  // therefore holds only while the test has not changed its clip level, filters or position-only
  // mode.
  ProfilingSettings s;
  s.ipX = ip_x;
  s.ipY = ip_y;
  BeamFrameProcessor p;
  p.Process(m, s);
  return m;
}
}  // namespace

// A parent is told of a new child while the child's QObject part is being
// built, before the profiler's own constructor runs; a connection made then
// (by the profiler's meta-object: the child is not yet a profiler) sees the
// signals the construction emits.
class ConstructionWatcher : public QObject {
 public:
  int model_changed = 0;
  BeamDataModel *model_seen = nullptr;

 protected:
  void childEvent(QChildEvent *e) override {
    if (e->type() != QEvent::ChildAdded) return;
    auto *child = reinterpret_cast<BeamImageProfiler *>(e->child());
    QObject::connect(
        child, &BeamImageProfiler::modelChanged, this,
        [this, child] {
          ++model_changed;
          model_seen = child->GetCurrentModel();
        },
        Qt::DirectConnection);
  }
};

TEST(BeamImageProfiler, ModelChangedOnceAtTheEndOfConstruction) {
  ConstructionWatcher parent;
  // The parent owns the profiler and deletes it when it goes out of scope, so the test has no
  // delete of its own.
  auto *p = new BeamImageProfiler(std::make_shared<RecordingStore>(), &parent);
  EXPECT_EQ(parent.model_changed, 1);
  // Emitted once the own model is in place.
  ASSERT_NE(parent.model_seen, nullptr);
  EXPECT_EQ(parent.model_seen, p->GetCurrentModel());
  p->SetModel(nullptr);  // already the own model: no signal
  EXPECT_EQ(parent.model_changed, 1);
}

TEST(BeamImageProfiler, Defaults) {
  Fixture fx;
  auto &p = fx.profiler;
  EXPECT_DOUBLE_EQ(p.GetClipLevel(), 0.135);
  EXPECT_EQ(p.GetSensorThreshold(), 0);
  EXPECT_FALSE(p.GetFirstOrderMomentOnly());
  EXPECT_EQ(p.GetAverageCount(), 1);
  EXPECT_EQ(p.GetBeamSensorWidth(), 2440);
  EXPECT_EQ(p.GetBeamSensorHeight(), 2048);
  EXPECT_TRUE(p.GetThresholdEnabled());
  EXPECT_DOUBLE_EQ(p.GetThresholdGaussianSigma(), 0.5);
  EXPECT_DOUBLE_EQ(p.GetBackgroundRemovalFactor(), 0.01);
  EXPECT_EQ(p.GetMedianFilterKernelSize(), 5);
  EXPECT_FALSE(p.frameProcessed);
  EXPECT_FALSE(p.profileReady);
  EXPECT_TRUE(p.recordingEnabled);
  EXPECT_TRUE(p.insertDb);
  ASSERT_NE(p.GetCurrentModel(), nullptr);
  EXPECT_EQ(p.dbGetTargetTableName(), "");
  // Properties are reachable through the meta-object (QML, presets).
  EXPECT_DOUBLE_EQ(p.property("clipLevel").toDouble(), 0.135);
  // setProperty returns true only for a property declared in the class. For an unknown name Qt
  // would add a dynamic property and return false, so this also proves that the name exists.
  EXPECT_TRUE(p.setProperty("averageCount", 4));
  EXPECT_EQ(p.GetAverageCount(), 4);
  // Before the first frame there is already a result to read: an empty one without a beam, not a
  // null pointer. Callers can use it without a null check.
  const auto recent = p.GetRecentMetaImage();
  ASSERT_TRUE(recent);
  EXPECT_FALSE(recent->beamFound);
}

TEST(BeamImageProfiler, BadFramesAreDroppedWithTheirMessages) {
  LogCapture log;
  Fixture fx;
  QSignalSpy image(&fx.profiler, &BeamImageProfiler::imageChanged);
  auto expect_logged = [&](const cv::Mat &img, int format, const char *text) {
    // Clears what the previous case logged, since several cases expect the same text and an old
    // line would let a later case pass.
    LogCapture::Lines().clear();
    fx.clock.AdvanceMs(1000);  // each message is logged at most once a second
    fx.profiler.SetRawImage(img, 1, 1, format);
    EXPECT_TRUE(log.Contains(std::string("BeamImageProfiler::SetRawImage error: ") + text)) << text;
  };
  expect_logged(cv::Mat(), 0, "Image is empty");
  // Format 0 goes with 8-bit pixels and format 1 with 16-bit ones. This case and the next mix them
  // up in both directions, and the mismatch is reported as a type error, not as an unsupported
  // depth.
  expect_logged(cv::Mat(10, 10, CV_16UC1, cv::Scalar(7)), 0, "Image type is not compatible");
  expect_logged(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), 1, "Image type is not compatible");
  // 12-bit frames in 16-bit words are refused: profiling is 8-bit only.
  expect_logged(cv::Mat(10, 10, CV_16UC1, cv::Scalar(7)), 1, "Unsupported image depth");
  // A format number the profiler does not know ends in the depth message, even though the pixels
  // themselves are 8-bit.
  expect_logged(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), 7, "Unsupported image depth");
  EXPECT_EQ(image.count(), 0);
  EXPECT_FALSE(fx.profiler.frameProcessed);
  EXPECT_TRUE(fx.profiler.GetRecentMetaImage()->image.empty());
}

TEST(BeamImageProfiler, RepeatedBadFramesAreNotLoggedAtFrameRate) {
  LogCapture log;
  Fixture fx;
  // The bad frames come at 33, 66, ... 990 ms. The last is 957 ms after the first, still inside
  // the second in which a message is not repeated, so a single line is logged. The extra frame
  // after the loop comes at 1990 ms and is logged again.
  for (int k = 0; k < 30; ++k) {
    fx.clock.AdvanceMs(33);
    fx.profiler.SetRawImage(cv::Mat());
  }
  EXPECT_EQ(LogCapture::Lines().size(), 1u);
  fx.clock.AdvanceMs(1000);
  fx.profiler.SetRawImage(cv::Mat());
  EXPECT_EQ(LogCapture::Lines().size(), 2u);
}

TEST(BeamImageProfiler, ResultsHeldElsewhereKeepTheirPixels) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetFirstOrderMomentOnly(true);
  fx.Feed(BeamFrame(100, 100));
  const auto held = p.GetRecentMetaImage();
  // A deep copy to compare with later. The plain cv::Mat assignment on the next line shares the
  // pixels with the result, and that sharing is what the test puts under strain.
  const cv::Mat held_copy = held->image.clone();
  const cv::Mat shared_pixels = p.GetRecentMetaImage()->image;  // a viewer keeping only the picture
  fx.Feed(BeamFrame(101, 100));
  const cv::Mat second = p.GetRecentMetaImage()->image;
  const cv::Mat second_copy = second.clone();
  // 120 frames are more than twice the ring's 50 places, so the first two results have long left
  // it. If the profiler reused their pixel buffers for new frames while somebody still held them,
  // the comparisons below would find a difference.
  for (int k = 0; k < 120; ++k) fx.Feed(BeamFrame(200 + k % 3, 150));
  EXPECT_FALSE(held->valid);
  EXPECT_EQ(cv::norm(held->image, held_copy, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(second, second_copy, cv::NORM_INF), 0);
  EXPECT_EQ(shared_pixels.data, held->image.data);
  // Every result in the ring shows its own frame.
  EXPECT_NEAR(p.GetRecentMetaImage()->data[INDEX_CENTROID_X], 200 + 119 % 3 - 160, 0.05);
}

TEST(BeamImageProfiler, FrameWithBeamBecomesACompleteResultInTheRing) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetIpX(12.5);
  p.SetIpY(-7.25);
  // The spies are connected before the frame is fed, because a QSignalSpy counts only what is
  // emitted after it was created.
  QSignalSpy image(&p, &BeamImageProfiler::imageChanged);
  QSignalSpy done(&p, &BeamImageProfiler::newProfilingCompleted);
  QSignalSpy lost(&p, &BeamImageProfiler::beamNotFound);
  QSignalSpy width(&p, &BeamImageProfiler::beamSensorWidthChanged);
  QSignalSpy height(&p, &BeamImageProfiler::beamSensorHeightChanged);
  ASSERT_TRUE(p.dbSetTargetTable("near"));
  cv::Mat frame = BeamFrame();
  const cv::Mat original = frame.clone();
  fx.Feed(frame, 123, 4.5);
  EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0);  // the camera buffer is not touched
  EXPECT_EQ(image.count(), 1);
  EXPECT_EQ(done.count(), 1);
  EXPECT_EQ(lost.count(), 0);
  ASSERT_EQ(width.count(), 1);
  // The sensor size follows the frame. It starts at 2440 x 2048, so the first 320 x 240 frame
  // changes both sides and each change signal is sent once with the new value.
  EXPECT_EQ(width.at(0).at(0).toInt(), 320);
  EXPECT_EQ(height.at(0).at(0).toInt(), 240);
  EXPECT_TRUE(p.frameProcessed);
  EXPECT_TRUE(p.profileReady);
  const auto r = p.GetRecentMetaImage();
  EXPECT_TRUE(r->beamFound);
  EXPECT_TRUE(r->valid);
  EXPECT_EQ(r->time, fx.Wall());
  EXPECT_EQ(r->exposure, 123);
  EXPECT_EQ(r->gain, 4.5);
  EXPECT_NE(r->image.data, frame.data);  // owns a copy
  ASSERT_EQ(r->data.size(), 27u);
  for (double v : r->data) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(r->horizontalProfile.size(), 320u);
  EXPECT_EQ(r->verticalProfile.size(), 240u);
  // Centred, y-up frame: column c at c - W/2, row r at H/2 - r.
  EXPECT_NEAR(r->data[INDEX_CENTROID_X], 150.3 - 160, 0.05);
  EXPECT_NEAR(r->data[INDEX_CENTROID_Y], 120 - 100.6, 0.05);
  EXPECT_EQ(r->data[INDEX_TARGET_POSITION_X], 12.5);
  EXPECT_EQ(r->data[INDEX_TARGET_POSITION_Y], -7.25);
  // The two errors have opposite signs: x is target minus centroid, y is centroid minus target.
  // With the centroid near (-9.7, 19.4) and the target at (12.5, -7.25), they come out near 22.2
  // and 26.65.
  EXPECT_NEAR(r->data[INDEX_ERROR_X], 12.5 - r->data[INDEX_CENTROID_X], 1e-9);
  EXPECT_NEAR(r->data[INDEX_ERROR_Y], r->data[INDEX_CENTROID_Y] - (-7.25), 1e-9);
  // The beam's major axis runs down-right in the image (0.5 rad): in the
  // y-up frame that is clockwise, a negative angle.
  EXPECT_NEAR(r->data[INDEX_ELLIPSE], -0.5, 0.01);
  // The axis is given by its two end points in the same centred frame as the centroid, so their
  // midpoint has to be the centroid.
  const cv::Point2d mid = (r->majorAxis[0] + r->majorAxis[1]) * 0.5;
  EXPECT_NEAR(mid.x, r->data[INDEX_CENTROID_X], 1e-6);
  EXPECT_NEAR(mid.y, r->data[INDEX_CENTROID_Y], 1e-6);
  const cv::Point2d axis = r->majorAxis[1] - r->majorAxis[0];
  // The end points may come in either order, which turns the direction by half a circle. The
  // remainder by pi removes that: directions of -0.5 and of pi - 0.5 both give 0 after 0.5 is
  // added.
  EXPECT_NEAR(std::remainder(std::atan2(axis.y, axis.x) + 0.5, M_PI), 0, 0.01);
  // The store got the result itself, for the table, with insertDb.
  ASSERT_EQ(fx.store->inserted.size(), 1u);
  EXPECT_EQ(fx.store->inserted[0], r);
  EXPECT_EQ(fx.store->calls.back(), "insert near");
  EXPECT_TRUE(fx.store->stored_flags[0]);
}

TEST(BeamImageProfiler, WithoutATableNothingIsStored) {
  Fixture fx;
  QSignalSpy done(&fx.profiler, &BeamImageProfiler::newProfilingCompleted);
  fx.Feed(BeamFrame());
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(fx.store->inserted.empty());
}

TEST(BeamImageProfiler, FrameWithoutBeamReportsItAndKeepsTheTarget) {
  Fixture fx;
  auto &p = fx.profiler;
  p.setInterestPoint(3, 4);
  QSignalSpy lost(&p, &BeamImageProfiler::beamNotFound);
  QSignalSpy image(&p, &BeamImageProfiler::imageChanged);
  QSignalSpy done(&p, &BeamImageProfiler::newProfilingCompleted);
  // A frame without a beam still counts as a new picture: it sends imageChanged, sets
  // frameProcessed and becomes the newest result. Only the profiling part is left out, so
  // newProfilingCompleted stays silent and profileReady stays false.
  fx.Feed(DarkFrame());
  EXPECT_EQ(lost.count(), 1);
  EXPECT_EQ(image.count(), 1);
  EXPECT_EQ(done.count(), 0);
  EXPECT_TRUE(p.frameProcessed);
  EXPECT_FALSE(p.profileReady);
  const auto r = p.GetRecentMetaImage();
  EXPECT_FALSE(r->beamFound);
  EXPECT_EQ(r->data[INDEX_TARGET_POSITION_X], 3);
  EXPECT_EQ(r->data[INDEX_TARGET_POSITION_Y], 4);
  EXPECT_DOUBLE_EQ(r->data[INDEX_CLIP_LEVEL], 0.135);
  // The target and the clip level are settings and are filled in without a beam. They lie before
  // INDEX_CENTROID_X, so from there on each value is a measurement and has to be zero.
  for (int i = INDEX_CENTROID_X; i < kDataCount; ++i) EXPECT_EQ(r->data[i], 0) << kDataColumnNames[i];
  // Without a beam the end points keep their raw (-1, -1). They are not moved into the centred
  // frame, unlike the unmeasured points of a position-only result.
  EXPECT_EQ(r->majorAxis[0], cv::Point2d(-1, -1));
  EXPECT_TRUE(r->horizontalProfile.empty());
}

TEST(BeamImageProfiler, AveragingOverThreeFrames) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(3);
  QSignalSpy done(&p, &BeamImageProfiler::newProfilingCompleted);
  const std::vector<cv::Mat> frames = {BeamFrame(150, 100), BeamFrame(152, 101), BeamFrame(157, 96)};
  fx.Feed(frames[0]);
  // While the average is incomplete, the newest result has its own time and beam flag but not its
  // own measurements. A viewer sees the last finished average until the next one is done.
  auto r1 = p.GetRecentMetaImage();
  EXPECT_EQ(done.count(), 0);
  EXPECT_FALSE(p.profileReady);
  EXPECT_EQ(r1->time, fx.Wall());             // the current time ...
  for (double v : r1->data) EXPECT_EQ(v, 0);  // ... with the previous average (none yet)
  EXPECT_TRUE(r1->beamFound);
  fx.Feed(frames[1]);
  EXPECT_EQ(done.count(), 0);
  p.SetIpX(5);  // the third frame's target is the one kept
  fx.Feed(frames[2]);
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(p.profileReady);
  const auto avg = p.GetRecentMetaImage();
  EXPECT_EQ(avg->time, fx.Wall());
  EXPECT_EQ(avg->data[INDEX_TARGET_POSITION_X], 5);
  // Each frame is measured on its own by the plain processor, so the expected average is computed
  // without the profiler's averaging code. Only the third frame gets the target 5, as in the
  // profiler.
  const MetaImage a = ProcessAlone(frames[0]), b = ProcessAlone(frames[1]), c = ProcessAlone(frames[2], 5);
  for (int i = INDEX_CENTROID_X; i < kDataCount; ++i) {
    if (i == INDEX_ERROR_X) continue;  // the target changed between frames
    // The tolerance grows with the size of the value, because rounding errors of large quantities
    // are larger too.
    EXPECT_NEAR(avg->data[i], (a.data[i] + b.data[i] + c.data[i]) / 3, 1e-9 * (1 + std::fabs(a.data[i])))
        << kDataColumnNames[i];
  }
  EXPECT_NEAR(avg->majorAxis[0].x, (a.majorAxis[0].x + b.majorAxis[0].x + c.majorAxis[0].x) / 3, 1e-9);
  // The signal carries the same object that GetRecentMetaImage returns, not a copy of it.
  EXPECT_EQ(done.at(0).at(0).value<std::shared_ptr<MetaImage>>(), avg);
}

TEST(BeamImageProfiler, LoweredCountDividesByTheProfilesHeld) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(10);
  std::vector<MetaImage> alone;
  for (int k = 0; k < 7; ++k) {
    const cv::Mat f = BeamFrame(140 + 3 * k, 100 + k);
    alone.push_back(ProcessAlone(f));
    fx.Feed(f);
  }
  EXPECT_FALSE(p.profileReady);
  // Seven profiles are already held when the count drops to 5. The next frame makes eight, which
  // is enough to finish, and the sum has to be divided by 8. Dividing by the new count of 5 would
  // give a centroid far too large.
  p.SetAverageCount(5);
  const cv::Mat f = BeamFrame(170, 90);
  alone.push_back(ProcessAlone(f));
  fx.Feed(f);
  EXPECT_TRUE(p.profileReady);
  const auto avg = p.GetRecentMetaImage();
  double mean = 0;
  // The centres are at columns 140, 143, ... 158 and then 170, which add up to 1213. Divided by 8
  // that is 151.625, or about -8.375 in the centred frame.
  for (const auto &m : alone) mean += m.data[INDEX_CENTROID_X];
  mean /= 8;
  EXPECT_NEAR(avg->data[INDEX_CENTROID_X], mean, 1e-9);
  // The next average starts afresh.
  p.profileReady = false;
  // The count is still 5, so four frames must not be enough. If any of the eight earlier profiles
  // had been carried over, the flag would be set too early.
  for (int k = 0; k < 4; ++k) fx.Feed(BeamFrame());
  EXPECT_FALSE(p.profileReady);
  fx.Feed(BeamFrame());
  EXPECT_TRUE(p.profileReady);
}

TEST(BeamImageProfiler, FrameWithoutBeamDoesNotAdvanceTheAverage) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(2);
  fx.Feed(BeamFrame());
  // The dark frame neither fills the second place nor throws away the first profile, so the next
  // frame with a beam completes the average of two.
  fx.Feed(DarkFrame());
  EXPECT_FALSE(p.profileReady);
  fx.Feed(BeamFrame());
  EXPECT_TRUE(p.profileReady);
}

TEST(BeamImageProfiler, AveragingResetStartsANewAverage) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(3);
  fx.Feed(BeamFrame(100, 100));
  fx.Feed(BeamFrame(100, 100));
  p.profileReady = true;  // a flag left from before the request
  // The request only leaves a mark. The next frame carries it out: it drops the two profiles held,
  // clears the old profileReady flag and then counts as the first of the new average.
  p.RequestAveragingReset();
  EXPECT_TRUE(p.IsAveragingResetPending());
  const std::vector<cv::Mat> after = {BeamFrame(200, 150), BeamFrame(202, 150), BeamFrame(204, 150)};
  fx.Feed(after[0]);
  EXPECT_FALSE(p.IsAveragingResetPending());
  EXPECT_FALSE(p.profileReady);
  fx.Feed(after[1]);
  EXPECT_FALSE(p.profileReady);
  fx.Feed(after[2]);
  ASSERT_TRUE(p.profileReady);
  // The mean of 200, 202 and 204 is 202, so the centroid is 42. A profile left over from column
  // 100 would pull it far below that.
  EXPECT_NEAR(p.GetRecentMetaImage()->data[INDEX_CENTROID_X], 202 - 160, 0.05);
}

TEST(BeamImageProfiler, RingKeepsFiftyAndInvalidatesWhatLeaves) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetFirstOrderMomentOnly(true);
  const cv::Mat f = BeamFrame();
  fx.Feed(f);
  const auto first = p.GetRecentMetaImage();
  // With the first frame this makes exactly 50, so nothing has been pushed out yet. The 51st frame
  // below pushes out the oldest result and only that one.
  for (int k = 1; k < 50; ++k) fx.Feed(f);
  EXPECT_TRUE(first->valid);
  const auto fiftieth = p.GetRecentMetaImage();
  fx.Feed(f);
  EXPECT_FALSE(first->valid);
  EXPECT_TRUE(fiftieth->valid);
  // Flushing marks the results in the ring as no longer valid, also for those who still hold one.
  // Afterwards the newest result is a fresh, empty and valid one, so readers never get a null
  // pointer.
  p.FlushImage();
  EXPECT_FALSE(fiftieth->valid);
  const auto after = p.GetRecentMetaImage();
  EXPECT_TRUE(after->image.empty());
  EXPECT_FALSE(after->beamFound);
  EXPECT_TRUE(after->valid);
}

TEST(BeamImageProfiler, PositionOnlyFillsPeakCentroidAndErrors) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetFirstOrderMomentOnly(true);
  fx.Feed(BeamFrame());
  const auto r = p.GetRecentMetaImage();
  EXPECT_TRUE(r->beamFound);
  EXPECT_NEAR(r->data[INDEX_CENTROID_X], 150.3 - 160, 0.05);
  // Zero here means not measured: position-only mode leaves out the second moments and the power
  // to save their cost.
  EXPECT_EQ(r->data[INDEX_D4SIG_MAJOR], 0);
  EXPECT_EQ(r->data[INDEX_POWER], 0);
  EXPECT_GT(r->data[INDEX_PEAK], 0.9);
  // The unmeasured axis points (-1, -1) are converted like every point:
  // converted back they lie off the 320 x 240 image again.
  for (const auto *axis : {&r->majorAxis, &r->minorAxis})
    for (const cv::Point2d &pt : *axis) EXPECT_EQ(pt, cv::Point2d(-1 - 160, 120 + 1));
}

TEST(BeamImageProfiler, SettersNotifyOnlyOnChange) {
  Fixture fx;
  auto &p = fx.profiler;
  QSignalSpy clip(&p, &BeamImageProfiler::clipLevelChanged);
  // Values outside the range, and NaN, are ignored without a signal and the old level stays. NaN
  // needs care in such a check, because every ordered comparison with it is false.
  p.SetClipLevel(1.5);
  p.SetClipLevel(-0.1);
  p.SetClipLevel(std::nan(""));
  EXPECT_EQ(clip.count(), 0);
  EXPECT_DOUBLE_EQ(p.GetClipLevel(), 0.135);
  p.SetClipLevel(0.2);
  p.SetClipLevel(0.2);
  EXPECT_EQ(clip.count(), 1);
  QSignalSpy x(&p, &BeamImageProfiler::ipXChanged);
  QSignalSpy y(&p, &BeamImageProfiler::ipYChanged);
  // This setter always sends both signals, while SetIpX below stays silent when the value is
  // unchanged. Code that listens to them cannot take a signal as proof of a change.
  p.setInterestPoint(0, 0);  // unchanged, still both signals
  EXPECT_EQ(x.count(), 1);
  EXPECT_EQ(y.count(), 1);
  p.SetIpX(0);
  EXPECT_EQ(x.count(), 1);
  QSignalSpy kernel(&p, &BeamImageProfiler::medianFilterKernelSizeChanged);
  // The kernel size has to be odd. An even value moves on in the direction of the change: from 5,
  // a request for 4 gives 3, and from 3 the same request gives 5. Stepping by one therefore never
  // gets stuck on an odd size.
  p.SetMedianFilterKernelSize(4);
  EXPECT_EQ(p.GetMedianFilterKernelSize(), 3);
  p.SetMedianFilterKernelSize(4);
  EXPECT_EQ(p.GetMedianFilterKernelSize(), 5);
  EXPECT_EQ(kernel.count(), 2);
  QSignalSpy sigma(&p, &BeamImageProfiler::thresholdGaussianSigmaChanged);
  p.SetThresholdGaussianSigma(0.5);
  EXPECT_EQ(sigma.count(), 0);
  p.SetThresholdGaussianSigma(1.0);
  EXPECT_EQ(sigma.count(), 1);
}

TEST(BeamImageProfiler, RecordingDisabledStillProfilesButStoresNothing) {
  Fixture fx;
  auto &p = fx.profiler;
  ASSERT_TRUE(p.dbSetTargetTable("near"));
  // Switching recording off silences newProfilingCompleted as well as the store, although the
  // profile is computed and profileReady is set. Whoever needs each profile in this state has to
  // use imageChanged or the flags.
  p.recordingEnabled = false;
  QSignalSpy done(&p, &BeamImageProfiler::newProfilingCompleted);
  QSignalSpy image(&p, &BeamImageProfiler::imageChanged);
  fx.Feed(BeamFrame());
  EXPECT_EQ(image.count(), 1);
  EXPECT_TRUE(p.profileReady);
  EXPECT_TRUE(p.GetRecentMetaImage()->beamFound);
  EXPECT_EQ(done.count(), 0);
  EXPECT_TRUE(fx.store->inserted.empty());
  p.recordingEnabled = true;
  fx.Feed(BeamFrame());
  ASSERT_EQ(fx.store->inserted.size(), 1u);
  EXPECT_EQ(fx.store->inserted[0], p.GetRecentMetaImage());
  EXPECT_TRUE(fx.store->stored_flags[0]);
}

TEST(BeamImageProfiler, FailedInsertIsReportedAndTheResultStays) {
  Fixture fx;
  auto &p = fx.profiler;
  // The second argument ends up in insertDb. Even when it is false the store still receives each
  // result, with the flag passed along, and decides itself what to do with it.
  ASSERT_TRUE(p.dbSetTargetTable("far", false));
  EXPECT_FALSE(p.insertDb);
  fx.store->insert_ok = false;
  QSignalSpy failed(&p, &BeamImageProfiler::dbInsertFailed);
  fx.Feed(BeamFrame());
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).value<QSqlError>().databaseText(), "database full");
  EXPECT_FALSE(fx.store->stored_flags[0]);
  EXPECT_TRUE(p.GetRecentMetaImage()->beamFound);
}

TEST(BeamImageProfiler, TableWithoutModelKeepsTheOwnModel) {
  Fixture fx;
  auto &p = fx.profiler;
  BeamDataModel *own = p.GetCurrentModel();
  QSignalSpy table(&p, &BeamImageProfiler::databaseTableChanged);
  fx.store->model = nullptr;
  // The store creates the table but has no model for it. The switch still succeeds, and the
  // profiler goes on with its own model, so GetCurrentModel does not become null.
  EXPECT_TRUE(p.dbSetTargetTable("near"));
  EXPECT_EQ(p.GetCurrentModel(), own);
  EXPECT_EQ(p.dbGetTargetTableName(), "near");
  EXPECT_EQ(table.count(), 1);
  // A failed create keeps the table name as it was.
  fx.store->create_ok = false;
  EXPECT_FALSE(p.dbSetTargetTable("bad name"));
  EXPECT_EQ(p.dbGetTargetTableName(), "near");
  EXPECT_NE(p.GetCurrentModel(), nullptr);
}

// Setting a table tells of the model, then of the table; leaving it tells of
// the table, then of the model, and only then drops the table.
TEST(BeamImageProfiler, TableSwitchSignalOrder) {
  Fixture fx;
  auto &p = fx.profiler;
  BeamDataModel table_model;
  fx.store->model = &table_model;
  std::vector<std::string> order;
  QObject::connect(&p, &BeamImageProfiler::modelChanged, [&] {
    order.push_back("model " + std::string(p.GetCurrentModel() == &table_model ? "table" : "own"));
  });
  QObject::connect(&p, &BeamImageProfiler::databaseTableChanged, [&] {
    order.push_back("table '" + p.dbGetTargetTableName().toStdString() + "'");
    // The two suffixes record the state at the moment of the signal. The frame fed before the
    // switch fills the ring, so "ring empty" can appear only once the drop has flushed it, and
    // "dropped" would appear if the table went before its listeners were told.
    if (p.GetRecentMetaImage()->image.empty()) order.back() += " ring empty";
    if (!fx.store->calls.empty() && fx.store->calls.back() == "drop near") order.back() += " dropped";
  });
  fx.Feed(BeamFrame());
  ASSERT_TRUE(p.dbSetTargetTable("near"));
  p.dbDropTargetTable(true);
  const std::vector<std::string> expected = {"model table", "table 'near'", "table '' ring empty",
                                             "model own"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(fx.store->calls.back(), "drop near");
}

TEST(BeamImageProfiler, DropSwitchesTheModelAwayBeforeTheTableGoes) {
  Fixture fx;
  auto &p = fx.profiler;
  BeamDataModel *own = p.GetCurrentModel();
  BeamDataModel table_model;
  fx.store->model = &table_model;
  QSignalSpy model(&p, &BeamImageProfiler::modelChanged);
  ASSERT_TRUE(p.dbSetTargetTable("near"));
  EXPECT_EQ(p.GetCurrentModel(), &table_model);
  EXPECT_EQ(model.count(), 1);
  fx.Feed(BeamFrame());
  const auto kept = p.GetRecentMetaImage();
  std::vector<std::string> seen_at_model_change;
  // Connected after the table was set, so it sees only the change made by the drop. It copies the
  // store's calls as they stand at that moment.
  QObject::connect(&p, &BeamImageProfiler::modelChanged, [&] { seen_at_model_change = fx.store->calls; });
  p.dbDropTargetTable(true);
  EXPECT_EQ(p.GetCurrentModel(), own);
  EXPECT_EQ(p.dbGetTargetTableName(), "");
  ASSERT_FALSE(seen_at_model_change.empty());
  EXPECT_NE(seen_at_model_change.back(), "drop near");  // not yet dropped when told
  EXPECT_EQ(fx.store->calls.back(), "drop near");
  EXPECT_FALSE(kept->valid);
  EXPECT_TRUE(p.GetRecentMetaImage()->image.empty());
}

TEST(BeamImageProfiler, RealContainerStoresRowsAndDropsSafely) {
  QCoreApplication::setOrganizationName("Zandel. Inc");
  QCoreApplication::setApplicationName("Orvanta System");
  BeamDataContainer::Initialize(BeamDataContainer::kDatabaseFileName);
  ASSERT_TRUE(BeamDataContainer::IsOpen());
  BeamImageProfiler p;
  BeamDataModel *own = p.GetCurrentModel();
  ASSERT_TRUE(p.dbSetTargetTable("near"));
  // A QPointer turns null when its object is deleted, so it can tell whether the table's model is
  // still alive without touching freed memory.
  QPointer<BeamDataModel> table_model = p.GetCurrentModel();
  ASSERT_TRUE(table_model);
  EXPECT_NE(table_model.data(), own);
  SimulatedClock clock;
  p.SetClock(clock);
  for (int k = 0; k < 3; ++k) {
    clock.AdvanceMs(100);  // rows are keyed by their time
    p.SetRawImage(BeamFrame(150 + k, 100), 10, 1);
  }
  {
    // The query lives only inside this block, so it is gone before the table it reads is dropped.
    DatabaseQueryGuard q;
    ASSERT_TRUE(q->exec("SELECT COUNT(*) FROM \"near\""));
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->value(0).toInt(), 3);
  }
  bool alive_at_switch = false;
  QObject::connect(&p, &BeamImageProfiler::modelChanged, [&] { alive_at_switch = !table_model.isNull(); });
  p.dbDropTargetTable(true);
  // The test runs no event loop, so deletions posted with deleteLater would stay pending. This
  // carries them out now, before the container is closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive_at_switch);
  EXPECT_EQ(p.GetCurrentModel(), own);
  EXPECT_FALSE(BeamDataContainer::ListTables().contains("near"));
  BeamDataContainer::Close();
}

TEST(BeamImageProfiler, FrameRateOverTheMeasuringWindow) {
  Fixture fx;
  auto &p = fx.profiler;
  QSignalSpy fps(&p, &BeamImageProfiler::realFpsChanged);
  p.SetFirstOrderMomentOnly(true);
  const cv::Mat f = BeamFrame();
  // The first frame comes at 10 ms and the 102nd at 1020 ms, so 102 frames are counted over 1010
  // ms, which gives about 100.99 frames per second. At frame 101 exactly 1000 ms have passed,
  // which is not yet enough.
  for (int k = 0; k < 102; ++k) fx.Feed(f);  // 10 ms apart: the window passes 1000 ms at frame 102
  ASSERT_EQ(fps.count(), 1);
  EXPECT_NEAR(p.GetRealFps(), 102 / 1.01, 1e-9);
  p.resetRealFps();
  EXPECT_EQ(p.GetRealFps(), 0);
  EXPECT_EQ(fps.count(), 2);
}

TEST(BeamImageProfiler, NewestResultReadFromOtherThreadsWhileFramesArrive) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(2);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        // The shared pointer keeps this result alive while it is being read, even if the flusher
        // or a new frame takes it out of the ring meanwhile.
        const auto r = p.GetRecentMetaImage();
        if (r->beamFound) {
          EXPECT_EQ(r->data.size(), 27u);
        }
        p.SetClipLevel(0.1 + 0.01 * (reads++ % 5));
        // The exchange reads and clears the flag in one step, so only one of the three readers
        // reacts to a finished profile. Its reset request then races with the arriving frames.
        if (p.profileReady.exchange(false)) p.RequestAveragingReset();
      }
    });
  std::thread flusher([&] {
    for (int k = 0; k < 20 && !stop; ++k) {
      p.FlushImage();
      std::this_thread::yield();
    }
  });
  const cv::Mat f = BeamFrame();
  // Calls the profiler directly and not through Feed, so the simulated clock is not moved while
  // the other threads run.
  for (int k = 0; k < 80; ++k) p.SetRawImage(f, 1, 1);
  stop = true;
  // All threads have to be joined before the test returns, since they use its local variables by
  // reference and destroying a joinable std::thread ends the program.
  flusher.join();
  for (auto &t : readers) t.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_TRUE(p.frameProcessed);
}

// Single frames in between drop a partial average: it is never completed
// later with frames from long before.
TEST(BeamImageProfiler, SingleFrameProfilesDropAPartialAverage) {
  Fixture fx;
  auto &p = fx.profiler;
  p.SetAverageCount(3);
  fx.Feed(BeamFrame());
  fx.Feed(BeamFrame());
  p.SetAverageCount(1);
  fx.Feed(BeamFrame());
  EXPECT_TRUE(p.profileReady);
  p.profileReady = false;
  p.SetAverageCount(3);
  // Two profiles were held before the single-frame profile in between. Had they survived, the
  // first of these frames would already complete an average of three. The flag stays clear until
  // the third new frame.
  fx.Feed(BeamFrame());
  fx.Feed(BeamFrame());
  EXPECT_FALSE(p.profileReady);
  fx.Feed(BeamFrame());
  EXPECT_TRUE(p.profileReady);
}

// The three plot viewers on a live BeamDataModel, prepared through their own
// Prepare and checked by their pixels and hover rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app_test_support.h"
#include "beam_data_model.h"
#include "centroid_history_viewer.h"
#include "colormap.h"
#include "data_graph_viewer.h"
#include "error_graph_viewer.h"
#include "image_decorator.h"
#include "plot_drawing.h"

namespace zandel_sdk {
namespace {

// The fields are filled by position in brace lists, and three neighbours share the type
// cv::Point2d, so swapping their order would still compile and quietly mix centroid, error and
// target. Lists that stop before power leave it 0.
struct Entry {
  int64_t time;
  cv::Point2d centroid;
  cv::Point2d error;
  cv::Point2d target;
  double power = 0;
};

// Fields the entry doesn't carry stay at 0.0, because the data vector is first sized to kDataCount
// and zeroed. The indexed writes below need that size.
std::shared_ptr<MetaImage> Profile(const Entry &e) {
  auto r = std::make_shared<MetaImage>();
  r->time = e.time;
  r->data.assign(kDataCount, 0.0);
  r->data[INDEX_CENTROID_X] = e.centroid.x;
  r->data[INDEX_CENTROID_Y] = e.centroid.y;
  r->data[INDEX_ERROR_X] = e.error.x;
  r->data[INDEX_ERROR_Y] = e.error.y;
  r->data[INDEX_TARGET_POSITION_X] = e.target.x;
  r->data[INDEX_TARGET_POSITION_Y] = e.target.y;
  r->data[INDEX_POWER] = e.power;
  return r;
}

// A model without a table that keeps every entry it is given.
std::unique_ptr<BeamDataModel> MakeModel(const std::vector<Entry> &entries) {
  auto model = std::make_unique<BeamDataModel>();
  model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return void and don't compile in a
  // function that returns a value.
  for (const Entry &e : entries) EXPECT_TRUE(model->Append(Profile(e)));
  return model;
}

// Hidden, so that only the tests' PrepareNow draws.
template <typename Viewer>
std::unique_ptr<Viewer> MakeViewer(double w, double h) {
  auto v = std::make_unique<Viewer>();
  v->setVisible(false);
  v->setSize(QSizeF(w, h));
  return v;
}

// sendEvent delivers the event before it returns, so a test can read the hovered index on the next
// line without running an event loop.
void Hover(QQuickItem *item, QPointF p) {
  QHoverEvent e(QEvent::HoverMove, p, p);
  QCoreApplication::sendEvent(item, &e);
}

// Takes x before y, whereas cv::Mat::at takes the row first. The coordinates aren't range-checked
// here.
cv::Vec3b At(const cv::Mat &m, int x, int y) { return m.at<cv::Vec3b>(y, x); }
// Pictures hold blue, green, red, so a QColor must be reordered before it is compared with a
// pixel.
cv::Vec3b Bgr(const QColor &c) { return cv::Vec3b(c.blue(), c.green(), c.red()); }
// Allows for anti-aliasing: a half-covered red pixel on black, about (0, 0, 128), still passes,
// while white and grey fail because red must lead both other channels by more than 60.
bool Reddish(const cv::Vec3b &p) { return p[2] > 120 && p[2] > p[0] + 60 && p[2] > p[1] + 60; }

// The folder is created under the working directory, since cv::imwrite doesn't create folders
// itself. mkpath also succeeds when the folder already exists.
std::string ScreenshotDir() {
  QDir().mkpath("screenshots");
  return QDir("screenshots").absolutePath().toStdString();
}

// --- Centroid history -------------------------------------------------------

TEST(CentroidHistoryViewer, OneCentroidOnTargetIsTheCentreOfATwentyPixelSquare) {
  auto model = MakeModel({{1000, {10, -20}, {0, 0}, {10, -20}}});
  auto v = MakeViewer<QmltypeBeamCentroidHistoryViewer>(600, 600);
  v->SetModel(model.get());
  ASSERT_TRUE(v->PrepareNow());
  // One dot has no span and lies on the target, so only the margin of 10 is left. The 20-unit
  // square fills 600 pixels, 30 to a unit.
  EXPECT_DOUBLE_EQ(v->HalfRange(), 10);
  const cv::Mat p = v->FrontPicture();
  ASSERT_EQ(p.size(), cv::Size(600, 600));
  const cv::Mat jet = ColormapTable(ColormapCode(COLORMAP_JET), false);
  // With a single dot the age ramp is just {255}, the last entry of the colour table.
  EXPECT_EQ(At(p, 300, 300), jet.at<cv::Vec3b>(255));  // the newest dot
  // Dashed target lines in the primary colour through the centre.
  int column = 0, row = 0;
  const auto light = [](const cv::Vec3b &c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  // 280 samples from one edge towards the centre, stopping 10 pixels short of it so that the dot
  // isn't counted. The first sum runs down column 300, the second along row 300.
  for (int k = 10; k < 290; ++k) {
    column += light(At(p, 300, k));
    row += light(At(p, k, 300));
  }
  // Dashes of two pixels: about a quarter of the line is fully lit.
  EXPECT_GT(column, 280 / 5);
  // The integer bounds are 56 and 186. A solid line would count about 280 and fail here, a missing
  // one would count 0 and fail above.
  EXPECT_LT(column, 280 * 2 / 3);
  EXPECT_GT(row, 280 / 5);
  EXPECT_EQ(At(p, 150, 150), cv::Vec3b(0, 0, 0));
  cv::imwrite(ScreenshotDir() + "/centroid_history_one.png", p);
}

// A 10 x 10 grid of centroids, oldest at (0, 0), newest at (90, 90), target
// at the middle: dots 6.7 canvas pixels apart.
std::vector<Entry> Grid() {
  // Integer division gives x and the remainder gives y: k = 37 is the dot (30, 70) at time 8400.
  // The half range is five times the span, 450, so 900 units fill 600 pixels and 10 units make
  // 6.7.
  std::vector<Entry> entries;
  for (int k = 0; k < 100; ++k) {
    entries.push_back({1000 + 200 * k, {10.0 * (k / 10), 10.0 * (k % 10)}, {0, 0}, {45, 45}});
  }
  return entries;
}

// Dot i of n takes the colour 255 (i + 1) / n, rounded: 2.55 gives 3 for dot 0, 127.5 gives 128
// for dot 49, and dot 99 gets 255. The ramp is the same for both maps; the table it indexes
// differs.
TEST(CentroidHistoryViewer, HundredDotsRampFromThreeTo255InTheMapsColours) {
  auto model = MakeModel(Grid());
  for (int colormap : {COLORMAP_JET, COLORMAP_VIRIDIS}) {
    auto v = MakeViewer<QmltypeBeamCentroidHistoryViewer>(600, 600);
    v->SetModel(model.get());
    v->SetColormap(colormap);
    ASSERT_TRUE(v->PrepareNow());
    const cv::Mat p = v->FrontPicture();
    const cv::Mat table = ColormapTable(ColormapCode(colormap), false);
    const struct { int index, ramp; } dots[] = {{0, 3}, {49, 128}, {99, 255}};
    for (const auto &d : dots) {
      // Hovering a dot by index is how the test learns where it was drawn, so the mapping from
      // centroid to pixel needn't be repeated here.
      v->SetHoveredIndex(d.index);
      const QPoint at = v->GetHoveredPosition();
      // A position of -1 means there is none. The test must stop then, as the pixel read below
      // would fall outside the picture.
      ASSERT_GE(at.x(), 0);
      EXPECT_EQ(At(p, at.x(), at.y()), table.at<cv::Vec3b>(d.ramp)) << "dot " << d.index;
    }
    if (colormap == COLORMAP_JET) cv::imwrite(ScreenshotDir() + "/centroid_history_grid.png", p);
  }
}

TEST(CentroidHistoryViewer, HoverPicksTheNearestDotAndTheGettersFollowTheRules) {
  auto v = MakeViewer<QmltypeBeamCentroidHistoryViewer>(600, 600);
  // No model: every hovered value says so, the index stays.
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), -1.0);
  EXPECT_DOUBLE_EQ(v->GetHoveredDataY(), -1.0);
  EXPECT_FALSE(v->GetHoveredDataTime().isValid());
  EXPECT_EQ(v->GetHoveredPosition(), QPoint(-1, -1));
  // Without a model there is no entry 0 to point at, so the index is refused and stays at -1.
  v->SetHoveredIndex(0);
  EXPECT_EQ(v->GetHoveredIndex(), -1);
  auto empty = MakeModel({});
  v->SetModel(empty.get());
  EXPECT_FALSE(v->GetHoveredDataTime().isValid());

  auto model = MakeModel(Grid());
  v->SetModel(model.get());
  ASSERT_TRUE(v->PrepareNow());
  EXPECT_EQ(v->GetHoveredDataTime().toMSecsSinceEpoch(), 1000 + 200 * 99);  // newest without an index
  QSignalSpy spy(v.get(), &QmltypeBeamCentroidHistoryViewer::hoveredIdxChanged);
  v->SetHoveredIndex(37);
  const QPoint dot = v->GetHoveredPosition();
  // Cleared first, so that the index 37 checked below can come only from the hover search.
  v->SetHoveredIndex(-1);
  // The offset is about 2.1 pixels, while the neighbouring dots are 6.7 away, so dot 37 remains
  // the nearest.
  Hover(v.get(), QPointF(dot.x() + 1.5, dot.y() - 1.5));
  EXPECT_EQ(v->GetHoveredIndex(), 37);
  // Three changes were signalled: 37 set by index, -1 on clearing, and 37 again from the hover.
  // The signal's first argument is the new index.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy.at(2).at(0).toInt(), 37);
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), 30);
  EXPECT_DOUBLE_EQ(v->GetHoveredDataY(), 70);
  EXPECT_EQ(v->GetHoveredDataTime().toMSecsSinceEpoch(), 1000 + 200 * 37);
  // With 100 entries the last valid index is 99. An index past the end leaves the current one
  // alone instead of clearing it, unlike -1, which is accepted as "none".
  v->SetHoveredIndex(100);  // beyond the stored count
  EXPECT_EQ(v->GetHoveredIndex(), 37);
  v->SetHoveredIndex(99);
  EXPECT_EQ(v->GetHoveredIndex(), 99);
  QHoverEvent leave(QEvent::HoverLeave, QPointF(-5, -5), QPointF(1, 1));
  QCoreApplication::sendEvent(v.get(), &leave);
  EXPECT_EQ(v->GetHoveredIndex(), -1);
}

TEST(CentroidHistoryViewer, AReplacedModelLosesTheReaderAndAnUpdatingModelIsNotRead) {
  auto first = MakeModel(Grid());
  auto second = MakeModel({{1000, {1, 1}, {0, 0}, {1, 1}}});
  auto v = MakeViewer<QmltypeBeamCentroidHistoryViewer>(600, 600);
  v->SetModel(first.get());
  v->SetModel(second.get());
  // The viewer's ids on the first model (its first two) are gone there.
  EXPECT_FALSE(first->SetReaderBusy(0, true));
  // SetReaderBusy returns false for an id the model doesn't know, which is how the test sees that
  // the viewer has been unregistered.
  EXPECT_FALSE(first->SetReaderBusy(1, true));
  // The second model does know a reader 0, so the viewer registered there when it was swapped in.
  ASSERT_TRUE(second->SetReaderBusy(0, false));

  v->SetModel(first.get());
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat before = v->FrontPicture();
  v->SetHoveredIndex(5);
  // Between BeginUpdate and EndUpdate the viewer must leave the model's data alone. PrepareNow
  // still reports success but keeps the last picture, and the hover getters answer as if nothing
  // were hovered.
  first->BeginUpdate();
  EXPECT_TRUE(v->PrepareNow());
  EXPECT_EQ(cv::norm(v->FrontPicture(), before, cv::NORM_INF), 0);  // the old picture stays
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), -1.0);
  EXPECT_EQ(v->GetHoveredPosition(), QPoint(-1, -1));
  first->EndUpdate();
  // The index 5 survived the update, so the value returns by itself: entry 5 of the grid is (0,
  // 50).
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), 0);
}

TEST(CentroidHistoryViewer, ZoomedAwayFromTheTargetAndTheDotsStillDraws) {
  auto model = MakeModel(Grid());
  auto v = MakeViewer<QmltypeBeamCentroidHistoryViewer>(600, 600);
  v->SetModel(model.get());
  // The canvas corner: the target lines lie wholly outside the drawn picture.
  v->SetViewport(QPoint(0, 0), QSize(50, 50));
  // The dots cover canvas pixels 270 to 330 and the target lines cross at 300, so the corner from
  // 0 to 50 holds neither and the clipping has nothing to draw.
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat p = v->FrontPicture();
  // The viewport is magnified to the item's size; the picture doesn't shrink to 50 x 50.
  ASSERT_EQ(p.size(), cv::Size(600, 600));
  EXPECT_EQ(At(p, 300, 300), cv::Vec3b(0, 0, 0));
  // A dashed line outside a picture draws nothing.
  cv::Mat small(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
  DrawDashedLine(small, cv::Point(-5, -5), cv::Point(-1, -20), 2, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
  EXPECT_EQ(cv::countNonZero(small.reshape(1)), 0);
}

// --- Error graph -------------------------------------------------------------

std::vector<Entry> Errors(const std::vector<cv::Point2d> &errors) {
  // Entries are one second apart, starting at 1000, which spreads them evenly over the columns.
  // The cast to int64_t is needed because a size_t result would be a narrowing conversion inside
  // the braces.
  std::vector<Entry> entries;
  for (size_t i = 0; i < errors.size(); ++i)
    entries.push_back({1000 + 1000 * int64_t(i), {0, 0}, errors[i], {0, 0}});
  return entries;
}

TEST(ErrorGraphViewer, SignedOneAxisPutsTheLargestNegativeErrorOnTheBottomRow) {
  auto model = MakeModel(Errors({{1, 0}, {-3, 0}, {2, 0}}));
  auto v = MakeViewer<QmltypeBeamErrorGraphViewer>(300, 200);
  v->SetModel(model.get());
  v->SetType(ERRORGRAPH_SIGNED_ONE_AXIS);
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat p = v->FrontPicture();
  ASSERT_EQ(p.size(), cv::Size(300, 200));
  // Times at columns 1, 150, 299; -3 on row 199, +1 on row 1 + 198 / 3 = 67.
  EXPECT_TRUE(Reddish(At(p, 150, 199)));
  // The frame's left side also runs down column 1 and may cover the curve there, so column 2 is
  // accepted as well.
  EXPECT_TRUE(Reddish(At(p, 1, 67)) || Reddish(At(p, 2, 67)));
  // The spy starts after PrepareNow on purpose: the new maximum is announced by paint, together
  // with the picture it belongs to.
  QSignalSpy spy(v.get(), &QmltypeBeamErrorGraphViewer::dataMaxChanged);
  QImage canvas(300, 200, QImage::Format_RGB32);
  {
    // The inner scope ends the painter before the canvas is saved.
    QPainter painter(&canvas);
    v->paint(&painter);
  }
  EXPECT_EQ(spy.count(), 1);
  // The scale follows the largest magnitude, so -3 gives 3.
  EXPECT_DOUBLE_EQ(v->GetDataMax(), 3);
  canvas.save(QString::fromStdString(ScreenshotDir() + "/error_graph_signed.png"));
}

TEST(ErrorGraphViewer, ZoomToPointsTenToTwentyDrawsNineToTwentyOneScaledToThem) {
  // Point 21 lies just right of the viewport but is drawn so that the curve reaches the edge, and
  // therefore counts for the scale. A maximum of 1 would mean it was left out, 50 that the whole
  // series was used.
  std::vector<cv::Point2d> errors(40, {1, 1});
  errors[21] = {0, -7};  // the largest inside the drawn range
  errors[30] = {50, 0};  // outside it
  auto model = MakeModel(Errors(errors));
  auto v = MakeViewer<QmltypeBeamErrorGraphViewer>(391, 200);
  v->SetModel(model.get());
  ASSERT_TRUE(v->PrepareNow());
  // Times at 1 + 10 i: the viewport [95, 205] holds points 10 to 20.
  v->SetViewport(QPoint(95, 0), QSize(110, 200));
  ASSERT_TRUE(v->PrepareNow());
  // The range is half open: 9 to 22 draws the points 9 to 21.
  const IndexRange r = v->VisibleIndices();
  EXPECT_EQ(r.first, 9);
  EXPECT_EQ(r.last, 22);
  QImage canvas(391, 200, QImage::Format_RGB32);
  QPainter painter(&canvas);
  v->paint(&painter);
  EXPECT_DOUBLE_EQ(v->GetDataMax(), 7);
}

TEST(ErrorGraphViewer, OneEntryIsTwoDotsAndTheHoverRunsFromZeroToN) {
  auto model = MakeModel(Errors({{1, -1}}));
  auto v = MakeViewer<QmltypeBeamErrorGraphViewer>(300, 200);
  // No type is set, so this also relies on the absolute layout being the viewer's default.
  v->SetModel(model.get());
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat p = v->FrontPicture();
  // Absolute layout: |x| = m on row 1, |y| = m on the bottom row, at column 1.
  EXPECT_EQ(At(p, 1, 1), Bgr(QColor(255, 0, 0)));
  EXPECT_EQ(At(p, 1, 199), Bgr(QColor(0, 0, 255)));
  EXPECT_EQ(At(p, 150, 50), Bgr(QColor(0, 0, 0)));  // no line

  auto three = MakeModel(Errors({{1, 0}, {-3, 0}, {2, 0}}));
  v->SetModel(three.get());
  ASSERT_TRUE(v->PrepareNow());
  // The entries stand at columns 1, 150 and 299, with boundaries at 75.5, 224.5 and 299. Column 0
  // falls to entry 0, and 299.5 is past the last boundary, giving 3, the number of entries.
  Hover(v.get(), QPointF(0, 100));
  EXPECT_EQ(v->GetHoveredIndex(), 0);
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), 1);
  EXPECT_EQ(v->GetHoveredPosition(), 1);
  Hover(v.get(), QPointF(299.5, 100));  // right of the last boundary
  EXPECT_EQ(v->GetHoveredIndex(), 3);
  // Index n is a valid hover result but names no entry, so the values and the position fall back
  // to -1.
  EXPECT_DOUBLE_EQ(v->GetHoveredDataX(), -1.0);
  EXPECT_DOUBLE_EQ(v->GetHoveredDataY(), -1.0);
  EXPECT_EQ(v->GetHoveredPosition(), -1);
}

TEST(ErrorGraphViewer, AResizeGivesAPictureOfTheNewSize) {
  auto model = MakeModel(Errors({{1, 0}, {-3, 0}, {2, 0}}));
  auto v = MakeViewer<QmltypeBeamErrorGraphViewer>(300, 200);
  v->SetModel(model.get());
  v->setSize(QSizeF(800, 300));
  // The drawing size follows the item at once; the picture takes it on at the next PrepareNow.
  EXPECT_EQ(v->DrawingSize(), cv::Size(800, 300));
  ASSERT_TRUE(v->PrepareNow());
  EXPECT_EQ(v->FrontPicture().size(), cv::Size(800, 300));
  EXPECT_EQ(v->GetImageWidth(), 800);
  EXPECT_EQ(v->GetImageHeight(), 300);
}

// Fraction of the pixels between the frame's sides on row y in the primary colour.
double WhiteFraction(const cv::Mat &p, int y) {
  // Two columns are skipped at both ends to keep the frame's sides out of the count, hence the
  // divisor cols - 4. Only fully white pixels count, not anti-aliased ones.
  int white = 0;
  for (int x = 2; x < p.cols - 2; ++x) white += At(p, x, y) == cv::Vec3b(255, 255, 255);
  return static_cast<double>(white) / (p.cols - 4);
}

TEST(ErrorGraphViewer, EachLayoutDrawsItsFrameLines) {
  // Rows of a 200-row picture: top 1, middle 100, bottom 199.
  const PlotRows rows = ErrorRows(200);
  // With two axes, x uses the upper half and y the lower. Rows 50 and 149 are their zero lines,
  // and the edges 99 and 101 leave row 100 dark between them. With one signed axis the zero line
  // is row 100, and the dashed rows stand at thirds of the range, 33 rows apart.
  const struct {
    int type;
    std::vector<int> solid, dashed, none;
  } layouts[] = {
      {ERRORGRAPH_ABSOLUTE, {1, 199}, {100}, {34, 67, 99, 101}},
      {ERRORGRAPH_SIGNED_ONE_AXIS, {100}, {1, 34, 67, 133, 166, 199}, {50, 99, 101}},
      {ERRORGRAPH_SIGNED_TWO_AXES, {1, 199, 99, 101, 50, 149}, {}, {34, 100, 166}},
  };
  for (const auto &l : layouts) {
    cv::Mat p(200, 301, CV_8UC3, cv::Scalar(0, 0, 0));
    DrawErrorFrame(p, l.type, cv::Scalar(255, 255, 255), 1, 299, 1, 100, 199, rows);
    for (int y : l.solid) EXPECT_GT(WhiteFraction(p, y), 0.99) << "layout " << l.type << " row " << y;
    for (int y : l.dashed) {
      // Dashes and gaps are equally long, so about half the row is white. The two bounds tell a
      // dashed row from a solid one and from an empty one.
      EXPECT_GT(WhiteFraction(p, y), 0.4) << "layout " << l.type << " row " << y;
      EXPECT_LT(WhiteFraction(p, y), 0.65) << "layout " << l.type << " row " << y;
    }
    for (int y : l.none) EXPECT_EQ(WhiteFraction(p, y), 0) << "layout " << l.type << " row " << y;
    // Row 120 is on none of the listed lines, so white here comes from the frame's sides.
    EXPECT_EQ(At(p, 1, 120), cv::Vec3b(255, 255, 255)) << "layout " << l.type;
    EXPECT_EQ(At(p, 299, 120), cv::Vec3b(255, 255, 255)) << "layout " << l.type;
  }
  // The viewer draws the frame of its layout: the sides at columns 1 and W - 1.
  auto model = MakeModel(Errors({{1, 0}, {-3, 0}, {2, 0}}));
  for (const auto &l : layouts) {
    auto v = MakeViewer<QmltypeBeamErrorGraphViewer>(301, 200);
    v->SetModel(model.get());
    v->SetType(l.type);
    ASSERT_TRUE(v->PrepareNow());
    const cv::Mat p = v->FrontPicture();
    EXPECT_EQ(At(p, 1, 120), cv::Vec3b(255, 255, 255));
    // The viewer places the right side at W - 1 = 300, whereas the direct call above was given
    // 299.
    EXPECT_EQ(At(p, 300, 120), cv::Vec3b(255, 255, 255));
    cv::imwrite(ScreenshotDir() + "/error_graph_layout_" + std::to_string(l.type) + ".png", p);
  }
}

// --- Data graph ----------------------------------------------------------------

std::vector<Entry> Powers(const std::vector<double> &values) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < values.size(); ++i) {
    entries.push_back({1000 + 1000 * int64_t(i), {0, 0}, {0, 0}, {0, 0}, values[i]});
  }
  return entries;
}

// A model whose power series is registered before the values arrive.
std::unique_ptr<BeamDataModel> PowerModel(const std::vector<double> &values) {
  auto model = std::make_unique<BeamDataModel>();
  model->SetTimeRange(BeamDataModel::TIMERANGE_ALL);
  EXPECT_TRUE(model->RegisterListModel(INDEX_POWER));
  for (const Entry &e : Powers(values)) EXPECT_TRUE(model->Append(Profile(e)));
  return model;
}

// Must return void for ASSERT_TRUE to compile. A timeout ends only this helper, not the calling
// test. The wait runs the event loop for up to ten seconds and returns as soon as the signal
// arrives.
void Load(QmltypeBeamDataGraphViewer *v, int field) {
  QSignalSpy finished(v, &QmltypeBeamDataGraphViewer::loadingFinished);
  v->LoadData(field);
  ASSERT_TRUE(finished.wait(10000));
}

TEST(DataGraphViewer, ValuesSpanTheRowsAndTheRangeComesWithThePaint) {
  const struct {
    std::vector<double> values;
    int top_x, top_y, bottom_x, bottom_y;
    double min, max;
  } cases[] = {
      {{4, 7, 5}, 150, 1, 1, 199, 4, 7},    // 7 on row 1, 4 on row H - 1
      {{5, 5, 5}, 150, 100, 1, 100, 5, 5},  // equal values share a row
  };
  for (const auto &c : cases) {
    auto model = PowerModel(c.values);
    auto v = MakeViewer<QmltypeBeamDataGraphViewer>(300, 200);
    v->SetModel(model.get());
    Load(v.get(), INDEX_POWER);
    EXPECT_EQ(v->LoadedField(), INDEX_POWER);
    ASSERT_TRUE(v->PrepareNow());
    const cv::Mat p = v->FrontPicture();
    EXPECT_TRUE(Reddish(At(p, c.top_x, c.top_y))) << c.values[1];
    // Column 1 is shared with the frame's left side, so the curve may show one column further
    // right.
    EXPECT_TRUE(Reddish(At(p, c.bottom_x + 1, c.bottom_y)) || Reddish(At(p, c.bottom_x, c.bottom_y)));
    // Set up after PrepareNow, so the single change counted below for each limit is the one paint
    // announces.
    QSignalSpy min(v.get(), &QmltypeBeamDataGraphViewer::dataMinChanged);
    QSignalSpy max(v.get(), &QmltypeBeamDataGraphViewer::dataMaxChanged);
    QImage canvas(300, 200, QImage::Format_RGB32);
    {
      QPainter painter(&canvas);
      v->paint(&painter);
    }
    EXPECT_EQ(min.count(), 1);
    EXPECT_EQ(max.count(), 1);
    EXPECT_DOUBLE_EQ(v->GetDataMin(), c.min);
    EXPECT_DOUBLE_EQ(v->GetDataMax(), c.max);
    // The maximum in the name, 7 or 5, gives the two cases separate files.
    canvas.save(
        QString::fromStdString(ScreenshotDir() + "/data_graph_" + std::to_string(int(c.max)) + ".png"));
  }
}

TEST(DataGraphViewer, LoadDataTwiceWaitsAndTellsStartAndFinishOncePerCall) {
  app_test::Watchdog watchdog("LoadData twice");
  auto model = PowerModel({4, 7, 5});
  auto v = MakeViewer<QmltypeBeamDataGraphViewer>(300, 200);
  v->SetModel(model.get());
  QSignalSpy started(v.get(), &QmltypeBeamDataGraphViewer::loadingStarted);
  QSignalSpy finished(v.get(), &QmltypeBeamDataGraphViewer::loadingFinished);
  // PowerModel registers only INDEX_POWER, so finding INDEX_PEAK in the model later proves that
  // the first loader did its work.
  v->LoadData(INDEX_PEAK);
  v->LoadData(INDEX_POWER);  // waits for the first loader
  // Both starts are counted before the test runs an event loop, so they are signalled within the
  // LoadData calls themselves.
  EXPECT_EQ(started.count(), 2);
  // The first loader has finished: its field is registered.
  const std::vector<int> indices = model->GetListModelIndices();
  EXPECT_NE(std::find(indices.begin(), indices.end(), INDEX_PEAK), indices.end());
  while (finished.count() < 2) ASSERT_TRUE(finished.wait(10000));
  // Lets any finish signal still queued arrive, so that the count of 2 below also rules out a
  // third.
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 2);
  EXPECT_EQ(v->LoadedField(), INDEX_POWER);
}

TEST(DataGraphViewer, LoadDataWithoutAModelSaysSoAndStillFinishes) {
  auto v = MakeViewer<QmltypeBeamDataGraphViewer>(300, 200);
  QSignalSpy finished(v.get(), &QmltypeBeamDataGraphViewer::loadingFinished);
  app_test::StderrCapture err;
  v->LoadData(INDEX_POWER);
  ASSERT_TRUE(finished.wait(10000));
  // Read after loadingFinished, so the loader's message has been written by then.
  const std::string text = err.Finish();
  EXPECT_NE(text.find("QmltypeBeamDataGraphViewer::LoadData failed: Model is not defined."),
            std::string::npos)
      << text;
  // No field counts as loaded after the failure, although the finish signal came.
  EXPECT_EQ(v->LoadedField(), -1);
}

TEST(DataGraphViewer, ANewModelGetsTheLoadedFieldAndAnEmptySeriesShowsTheBackground) {
  auto first = PowerModel({4, 7, 5});
  auto v = MakeViewer<QmltypeBeamDataGraphViewer>(300, 200);
  v->SetModel(first.get());
  Load(v.get(), INDEX_POWER);
  auto second = MakeModel({});
  v->SetModel(second.get());
  // MakeModel registers no series, so INDEX_POWER can be here only because SetModel passed on the
  // field loaded earlier.
  const std::vector<int> indices = second->GetListModelIndices();
  EXPECT_NE(std::find(indices.begin(), indices.end(), INDEX_POWER), indices.end());
  // Three different channel values, so that swapping red and blue would show.
  v->SetBackgroundColor(QColor(30, 20, 10));
  ASSERT_TRUE(v->PrepareNow());
  const cv::Mat p = v->FrontPicture();
  ASSERT_EQ(p.size(), cv::Size(300, 200));
  cv::Mat channels[3];
  cv::split(p, channels);
  // Channel 0 is blue and channel 2 red. Checking all pixels also shows that an empty series draws
  // no frame and no curve.
  EXPECT_EQ(cv::countNonZero(channels[0] != 10), 0);
  EXPECT_EQ(cv::countNonZero(channels[2] != 30), 0);
}

}  // namespace
}  // namespace zandel_sdk

// The plots' arithmetic against worked numbers: time columns, boundaries,
// visible ranges, the hover search, the centroid square and the age ramp.
#include "plot_core.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "beam_frame_processor.h"
#include "centred_frame.h"
#include "data_index.h"
#include "meta_image.h"
#include "series_copy.h"
#include "time_window.h"

namespace zandel_sdk {
namespace {

TEST(PlotCore, TimesMapOntoTheInnerColumnsAndBoundariesLieHalfWay) {
  const std::vector<double> t = TimePositions({1000, 1099, 1399}, 401);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_DOUBLE_EQ(t[0], 1);
  EXPECT_DOUBLE_EQ(t[1], 100);
  EXPECT_DOUBLE_EQ(t[2], 400);
  const std::vector<double> b = Boundaries(t, 401);
  EXPECT_DOUBLE_EQ(b[0], 50.5);
  EXPECT_DOUBLE_EQ(b[1], 250);
  EXPECT_DOUBLE_EQ(b[2], 400);
  EXPECT_EQ(TimePositions({7}, 300), std::vector<double>{1});  // one time: the first column
  // The hover: left of everything 0, between boundaries the next, right of all n.
  const struct {
    double x;
    int index;
  } hovers[] = {{-1, 0}, {0, 0}, {50.5, 0}, {51, 1}, {399, 2}, {400, 2}, {400.5, 3}};
  for (const auto &h : hovers) EXPECT_EQ(BoundaryIndex(b, h.x), h.index) << h.x;
}

TEST(PlotCore, VisibleRangeTakesOnePointBeyondEachEdge) {
  std::vector<double> t;
  for (int i = 0; i < 40; ++i) t.push_back(1 + 10.0 * i);  // 1, 11, ..., 391
  const struct {
    double left, span;
    int first, last;
  } cases[] = {
      {0, 400, 0, 40},    // everything
      {95, 110, 9, 22},   // points 10 to 20 inside: 9 to 21 drawn
      {1, 10, 0, 3},      // points 0 and 1 at the edges
      {395, 100, 0, 40},  // nothing right of the left edge: first 0
      {-50, 20, 0, 40},   // nothing left of the right edge: last n
  };
  for (const auto &c : cases) {
    const IndexRange r = VisibleRange(t, c.left, c.span);
    EXPECT_EQ(r.first, c.first) << c.left << " + " << c.span;
    EXPECT_EQ(r.last, c.last) << c.left << " + " << c.span;
  }
}

TEST(PlotCore, TimeAxisDrawsThroughTheViewport) {
  // Times 1000, 1099, 1399 on 401 columns: columns 1, 100 and 400.
  const std::vector<int64_t> times = {1000, 1099, 1399};
  struct Case {
    const char *tag;
    double left, span, origin, scale;
    std::vector<double> drawn;
    int first, last;
  };
  const Case cases[] = {
      {"whole, unscaled", 0, 401, 0, 1, {1, 100, 400}, 0, 3},
      {"whole, drawn half as wide", 0, 401, 0, 0.5, {0.5, 50, 200}, 0, 3},
      // The viewport [90, 190] shows column 100, and one beyond each side.
      {"zoomed around the middle", 90, 100, 90, 4, {-356, 40, 1240}, 0, 3},
      // [300, 401] shows column 400 and the one before it.
      {"right end", 300, 101, 300, 2, {-598, -400, 200}, 1, 3},
  };
  for (const Case &c : cases) {
    const TimeAxis axis = MakeTimeAxis(times, 401, c.left, c.span, c.origin, c.scale);
    ASSERT_EQ(axis.drawn_x.size(), 3u) << c.tag;
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(axis.drawn_x[i], c.drawn[i]) << c.tag << " " << i;
    EXPECT_EQ(axis.range.first, c.first) << c.tag;
    EXPECT_EQ(axis.range.last, c.last) << c.tag;
    EXPECT_EQ(axis.boundaries, Boundaries(TimePositions(times, 401), 401)) << c.tag;
    // The column of a point while it is visible, -1 outside the range.
    for (int i = -1; i <= 3; ++i) {
      const bool shown = i >= c.first && i < c.last;
      EXPECT_EQ(AxisColumn(axis, i), shown ? static_cast<int>(c.drawn[i]) : -1) << c.tag << " " << i;
    }
  }
  const TimeAxis empty = MakeTimeAxis({}, 401, 0, 401, 0, 1);
  EXPECT_TRUE(empty.drawn_x.empty());
  EXPECT_EQ(AxisColumn(empty, 0), -1);
}

TEST(PlotCore, NearestTimeAgreesWithTheModelsSearch) {
  // Against the data model's own search (a separate implementation over a
  // deque) on ascending times with gaps, ties and both ends.
  const std::deque<int64_t> times = {10, 20, 20, 35, 50, 80, 81, 200};
  const std::vector<int64_t> probes = {-5, 10, 14, 15, 16, 20,  27,  28,  42,
                                       43, 65, 66, 80, 81, 140, 141, 200, 999};
  for (int64_t t : probes) {
    const int ours = NearestTimeAt(
        times.size(), [&](size_t i) { return times[i]; }, t);
    EXPECT_EQ(ours, NearestTimeIndex(times, t)) << t;
  }
  // Worked values: a tie takes the earlier entry.
  const auto at = [&](int64_t t) {
    return NearestTimeAt(
        times.size(), [&](size_t i) { return times[i]; }, t);
  };
  EXPECT_EQ(at(15), 0);
  EXPECT_EQ(at(65), 4);
  EXPECT_EQ(at(999), 7);
  EXPECT_EQ(NearestTimeAt(
                0, [](size_t) { return int64_t{0}; }, 5),
            -1);
  EXPECT_EQ(NearestTimeAt(
                1, [](size_t) { return int64_t{70}; }, 5),
            0);
}

TEST(PlotCore, CentroidSquareHoldsEveryDotAndTheTarget) {
  const struct {
    std::vector<double> xs, ys;
    double tx, ty, cx, cy, r;
  } cases[] = {
      {{5}, {7}, 5, 7, 5, 7, 10},              // one dot on target: a 20-pixel square
      {{0, 10}, {0, 4}, 5, 2, 5, 2, 50},       // five times the larger span
      {{0, 10}, {0, 4}, 5, 102, 5, 2, 110},    // far target: its distance plus 10
      {{0, 10}, {0, 4}, -200, 40, 5, 2, 215},  // the larger of dx and dy decides
  };
  for (const auto &c : cases) {
    const PlotSquare sq = CentroidSquare(c.xs, c.ys, c.tx, c.ty);
    EXPECT_DOUBLE_EQ(sq.cx, c.cx);
    EXPECT_DOUBLE_EQ(sq.cy, c.cy);
    EXPECT_DOUBLE_EQ(sq.r, c.r);
  }
}

TEST(PlotCore, NearestDotLaterWinsTiesAndFarDotsEndTheSearch) {
  const std::vector<double> xs{10, 20, 20, 30};
  const std::vector<double> ys{10, 20, 20, 30};
  EXPECT_EQ(NearestDot(xs, ys, 11, 11), 0);
  EXPECT_EQ(NearestDot(xs, ys, 20, 20), 2);  // the later of two equal dots
  EXPECT_EQ(NearestDot(xs, ys, 29, 31), 3);
  EXPECT_EQ(NearestDot({10, 700}, {10, 10}, -1, -1), -1);  // a dot 600 or more away
  EXPECT_EQ(NearestDot({10, 598}, {10, 10}, -1, -1), 0);
  EXPECT_EQ(NearestDot({}, {}, 0, 0), -1);
}

TEST(PlotCore, AgeRampRunsFromOldestToNewest) {
  const std::vector<unsigned char> ramp = AgeRamp(100);
  EXPECT_EQ(ramp.front(), 3);
  EXPECT_EQ(ramp[49], 128);  // 127.5 rounded
  EXPECT_EQ(ramp.back(), 255);
  EXPECT_EQ(AgeRamp(1), std::vector<unsigned char>{255});
}

TEST(PlotCore, ErrorRowsPerLayout) {
  const PlotRows rows = ErrorRows(200);
  EXPECT_EQ(rows.top, 1);
  EXPECT_EQ(rows.middle, 100);
  EXPECT_EQ(rows.bottom, 199);
  const struct {
    int type;
    double x, y, x_row, y_row;
  } cases[] = {
      {ERRORGRAPH_SIGNED_ONE_AXIS, 3, -3, 1, 199}, {ERRORGRAPH_SIGNED_ONE_AXIS, 0, 0, 100, 100},
      {ERRORGRAPH_ABSOLUTE, -3, 3, 1, 199},        {ERRORGRAPH_ABSOLUTE, 0, 0, 100, 100},
      {ERRORGRAPH_SIGNED_TWO_AXES, 3, -3, 1, 199}, {ERRORGRAPH_SIGNED_TWO_AXES, -3, 3, 100, 100},
  };
  for (const auto &c : cases) {
    double xr = 0, yr = 0;
    ErrorToRows(c.type, 3, rows, c.x, c.y, &xr, &yr);
    EXPECT_DOUBLE_EQ(xr, c.x_row) << c.type << " " << c.x;
    EXPECT_DOUBLE_EQ(yr, c.y_row) << c.type << " " << c.y;
  }
}

}  // namespace
}  // namespace zandel_sdk

namespace zandel_sdk {
namespace {

// The model side of a series: a deque of (time, value) that appends at the
// back and evicts at the front.
struct Source {
  std::deque<std::pair<int64_t, double>> entries;
  size_t reads = 0;
  void TakeInto(SeriesCopy<double> *copy) {
    copy->Take(
        entries.size(),
        [&](size_t i) {
          ++reads;
          return entries[i].first;
        },
        [&](size_t i) { return entries[i].second; });
    copy->Apply();
  }
  bool Same(const SeriesCopy<double> &copy) const {
    if (copy.Times().size() != entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (copy.Times()[i] != entries[i].first || copy.Values()[i] != entries[i].second) return false;
    }
    return true;
  }
};

TEST(SeriesCopy, TakesOnlyWhatChangedAndCopiesAnyOtherChangeWhole) {
  Source s;
  SeriesCopy<double> copy;
  for (int k = 0; k < 1000; ++k) s.entries.emplace_back(k * 200, k * 0.5);
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
  // Appended at the back, evicted at the front: a few reads, not a thousand.
  for (int k = 1000; k < 1010; ++k) s.entries.emplace_back(k * 200, k * 0.5);
  for (int k = 0; k < 5; ++k) s.entries.pop_front();
  s.reads = 0;
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
  EXPECT_LT(s.reads, 40u);
  // Nothing new.
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
  // A reset and a refill, a shrink, an empty list: copied whole.
  s.entries.clear();
  for (int k = 0; k < 30; ++k) s.entries.emplace_back(k * 7, -k);
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
  s.entries.resize(10);
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
  s.entries.clear();
  s.TakeInto(&copy);
  EXPECT_TRUE(s.Same(copy));
}

}  // namespace
}  // namespace zandel_sdk

namespace zandel_sdk {
namespace {

// The drawn position of a profiled point is the picture pixel the profiler
// measured, for even and odd picture sizes alike: the profiler's own
// conversion to the centred frame, then the viewers' conversion back.
TEST(CentredFrame, InvertsTheProfilersConversionForOddSizes) {
  const struct {
    int w, h;
    cv::Point2d pixel;
  } cases[] = {
      {640, 480, {320, 240}}, {641, 481, {320, 240}}, {641, 481, {10.25, 470.5}}, {2448, 2048, {1300, 7}}};
  for (const auto &c : cases) {
    MetaImage r;
    r.image = cv::Mat(c.h, c.w, CV_8UC1, cv::Scalar(0));
    r.data.assign(kDataCount, 0.0);
    r.data[INDEX_CENTROID_X] = c.pixel.x;
    r.data[INDEX_CENTROID_Y] = c.pixel.y;
    r.majorAxis = {c.pixel};
    ToCentredFrame(r, true, 0, 0);
    const cv::Point2d back = FromCentredFrame(r.data[INDEX_CENTROID_X], r.data[INDEX_CENTROID_Y], c.w, c.h);
    EXPECT_EQ(back, c.pixel) << c.w << "x" << c.h;
    EXPECT_EQ(FromCentredFrame(r.majorAxis[0].x, r.majorAxis[0].y, c.w, c.h), c.pixel);
  }
}

}  // namespace
}  // namespace zandel_sdk

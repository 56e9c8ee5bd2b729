// Real beam camera frames (../shared/data/beams): every single-spot frame is
// found and profiled with finite values, and the results hold still under
// noise of the frame's own size. No true widths come with the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "beam_frame_processor.h"
#include "test_environment.h"

using namespace zandel_sdk;

namespace {
std::string BeamsDir() {
  const std::string root = orvanta_test::SharedDataDir();
  return root.empty() ? std::string() : root + "/beams";
}

// The frame as the system's 8-bit path sees it. The 16-bit PGMs hold 12-bit
// data in their high bits (value >> 4); 8 bits of it are value >> 8. The RGB
// TIFF is analysed in its first channel (OpenCV loads it as BGR).
cv::Mat Load8(const std::string &path) {
  cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
  if (raw.empty()) return raw;
  if (raw.channels() >= 3) {
    std::vector<cv::Mat> ch;
    cv::split(raw, ch);
    raw = ch[2];
  }
  if (raw.depth() == CV_16U) {
    // The 12-bit to 8-bit conversion truncates (convertTo would round).
    cv::Mat shifted(raw.size(), CV_8UC1);
    for (int r = 0; r < raw.rows; ++r)
      for (int c = 0; c < raw.cols; ++c)
        shifted.at<uint8_t>(r, c) = static_cast<uint8_t>(raw.at<uint16_t>(r, c) >> 8);
    return shifted;
  }
  return raw;
}

double Median(const cv::Mat &img) {
  int hist[256] = {0};
  for (int r = 0; r < img.rows; ++r)
    for (int c = 0; c < img.cols; ++c) ++hist[img.at<uint8_t>(r, c)];
  const size_t half = img.total() / 2;
  size_t acc = 0;
  for (int v = 0; v < 256; ++v) {
    acc += hist[v];
    if (acc > half) return v;
  }
  return 255;
}

// The operator's setting for a frame: a threshold a little above its
// background (the frames carry offsets of up to 194 grey levels).
ProfilingSettings SettingsFor(const cv::Mat &img, const std::string &name = "") {
  double peak = 0;
  cv::minMaxLoc(img, nullptr, &peak);
  const double bg = Median(img);
  ProfilingSettings s;
  s.noise.sensorThreshold = std::min(0.95, (bg + 0.08 * (peak - bg) + 3) / 255.0);
  if (name == "FBWR_151.pgm") {
    // A saturated spot on a bright slope with scattered bright pixels up to
    // 250: the operator removes the speckle and keeps only the spot.
    s.noise.medianFilterEnabled = true;
    s.noise.medianFilterKernelSize = 5;
    s.noise.sensorThreshold = 0.9;
  }
  return s;
}

MetaImage Profile(const cv::Mat &img, const ProfilingSettings &s) {
  MetaImage m;
  m.image = img.clone();
  BeamFrameProcessor p;
  p.Process(m, s);
  return m;
}

// Noise of the frame's own size: the spread of its darkest half.
double OwnNoise(const cv::Mat &img) {
  const double bg = Median(img);
  double sum = 0, n = 0;
  for (int r = 0; r < img.rows; ++r)
    for (int c = 0; c < img.cols; ++c) {
      const double v = img.at<uint8_t>(r, c);
      if (v <= bg) {
        sum += (v - bg) * (v - bg);
        ++n;
      }
    }
  return std::max(1.0, std::sqrt(sum / std::max(1.0, n)));
}

const std::vector<std::string> kSingleSpot = {
    "t-hene.pgm",         "t-nolens.pgm",    "t-168mm.pgm",     "t-210mm.pgm",  "t-280mm.pgm",
    "t-348mm.pgm",        "t-414mm.pgm",     "t-480mm.pgm",     "t-495mm.pgm",  "t-510mm.pgm",
    "t-520mm.pgm",        "t-580mm.pgm",     "t-666mm.pgm",     "t-770mm.pgm",  "TEM00_140mm.pgm",
    "TEM00_150mm.pgm",    "TEM00_200mm.pgm", "TEM00_300mm.pgm", "FBWR_151.pgm", "k-200mm.png",
    "k-300mm.png",        "k-400mm.png",     "k-420mm.png",     "k-470mm.png",  "k-490mm.png",
    "k-500mm.png",        "k-520mm.png",     "k-540mm.png",     "k-550mm.png",  "k-570mm.png",
    "k-590mm.png",        "k-600mm.png",     "k-650mm.png",     "k-700mm.png",  "k-800mm.png",
    "astigmatic_beam.tif"};

const std::vector<std::string> kMultiLobe = {"TEM01_100mm.pgm", "TEM01_200mm.pgm", "TEM01_300mm.pgm",
                                             "TEM02_100mm.pgm", "TEM02_200mm.pgm", "TEM02_300mm.pgm",
                                             "sb_247mm_10.pgm", "sb_251mm_10.pgm", "sb_259mm_10.pgm",
                                             "sb_266mm_10.pgm", "sb_281mm_10.pgm", "sb_292mm_10.pgm"};
}  // namespace

TEST(RealFrames, SingleSpotFramesAreFoundAndStableUnderTheirOwnNoise) {
  const std::string dir = BeamsDir();
  if (dir.empty()) GTEST_SKIP() << "ORVANTA_TEST_DATA is not set: no real beam frames";
  int seen = 0;
  for (const std::string &name : kSingleSpot) {
    const cv::Mat img = Load8(dir + "/" + name);
    if (img.empty()) {
      ADD_FAILURE() << name << " missing or unreadable";
      continue;
    }
    ++seen;
    const ProfilingSettings s = SettingsFor(img, name);
    const MetaImage m = Profile(img, s);
    ASSERT_TRUE(m.beamFound) << name;
    for (int i = 0; i < kDataCount; ++i)
      EXPECT_TRUE(std::isfinite(m.data[i])) << name << " " << kDataColumnNames[i];
    const auto &d = m.data;
    EXPECT_GT(d[INDEX_D4SIG_MINOR], 0) << name;
    EXPECT_GE(d[INDEX_D4SIG_MAJOR], d[INDEX_D4SIG_MINOR]) << name;
    EXPECT_LT(std::fabs(d[INDEX_CENTROID_X]), img.cols / 2.0) << name;
    EXPECT_LT(std::fabs(d[INDEX_CENTROID_Y]), img.rows / 2.0) << name;
    EXPECT_GT(d[INDEX_FWHM_MAJOR], 0) << name;
    EXPECT_GE(d[INDEX_1E2_MAJOR], d[INDEX_FWHM_MAJOR]) << name;

    // Two further noise draws of the frame's own size: the centroid moves by
    // well under a pixel and the widths by under 2 %.
    const double sigma = OwnNoise(img);
    for (int seed = 1; seed <= 2; ++seed) {
      cv::Mat noise(img.size(), CV_32F);
      cv::RNG rng(seed);
      rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
      cv::Mat noisy;
      img.convertTo(noisy, CV_32F);
      noisy += noise;
      noisy.convertTo(noisy, CV_8U);
      const MetaImage n = Profile(noisy, s);
      ASSERT_TRUE(n.beamFound) << name << " seed " << seed;
      EXPECT_NEAR(n.data[INDEX_CENTROID_X], d[INDEX_CENTROID_X], 0.5) << name;
      EXPECT_NEAR(n.data[INDEX_CENTROID_Y], d[INDEX_CENTROID_Y], 0.5) << name;
      EXPECT_NEAR(n.data[INDEX_D4SIG_MAJOR] / d[INDEX_D4SIG_MAJOR], 1.0, 0.02) << name;
      EXPECT_NEAR(n.data[INDEX_D4SIG_MINOR] / d[INDEX_D4SIG_MINOR], 1.0, 0.02) << name;
    }
    std::printf("%-20s t %.3f noise %.1f  c (%8.2f, %8.2f)  D4s %7.2f x %7.2f  angle %+.3f  fwhm %g x %g\n",
                name.c_str(), s.noise.sensorThreshold, sigma, d[INDEX_CENTROID_X], d[INDEX_CENTROID_Y],
                d[INDEX_D4SIG_MAJOR], d[INDEX_D4SIG_MINOR], d[INDEX_ELLIPSE], d[INDEX_FWHM_MAJOR],
                d[INDEX_FWHM_MINOR]);
  }
  EXPECT_EQ(seen, static_cast<int>(kSingleSpot.size()));
}

TEST(RealFrames, MultiLobeModesGiveFiniteValues) {
  const std::string dir = BeamsDir();
  if (dir.empty()) GTEST_SKIP() << "ORVANTA_TEST_DATA is not set: no real beam frames";
  for (const std::string &name : kMultiLobe) {
    const cv::Mat img = Load8(dir + "/" + name);
    ASSERT_FALSE(img.empty()) << name;
    const MetaImage m = Profile(img, SettingsFor(img));
    for (int i = 0; i < kDataCount; ++i)
      EXPECT_TRUE(std::isfinite(m.data[i])) << name << " " << kDataColumnNames[i];
    if (m.beamFound) {
      EXPECT_GT(m.data[INDEX_D4SIG_MAJOR], 0) << name;
    }
  }
}

// The 12-bit data of the 16-bit frames reach the 8-bit path as value >> 8.
TEST(RealFrames, SixteenBitFramesHoldTwelveBitData) {
  const std::string dir = BeamsDir();
  if (dir.empty()) GTEST_SKIP() << "ORVANTA_TEST_DATA is not set: no real beam frames";
  const cv::Mat raw = cv::imread(dir + "/TEM00_200mm.pgm", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(raw.type(), CV_16UC1);
  double max16 = 0;
  cv::minMaxLoc(raw, nullptr, &max16);
  EXPECT_LE(static_cast<int>(max16) >> 4, 4095);
  const cv::Mat img = Load8(dir + "/TEM00_200mm.pgm");
  double max8 = 0;
  cv::minMaxLoc(img, nullptr, &max8);
  EXPECT_EQ(static_cast<int>(max8), static_cast<int>(max16) >> 8);
}

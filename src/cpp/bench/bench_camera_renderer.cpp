/*
 * Renders 8-bit frames by copying a prebuilt background and adding a noisy beam on top. The
 * constructor fills a table of random samples once, and both the background pattern and the
 * per-frame noise index into it instead of drawing new random numbers. Render then changes no
 * member state, and its output depends only on its arguments and what the constructor built.
 */
#include "bench_camera_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace bench {
namespace {
constexpr size_t kNormalTableSize = 1u << 16;
}

uint64_t BeamRenderer::MixSeed(uint64_t a, uint64_t b) {
  // Adding 1 to b makes the constant count even when b is 0; the unsigned arithmetic wraps by
  // design.
  uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

BeamRenderer::BeamRenderer(int sensor_width, int sensor_height, uint64_t seed, const BeamParameters &beam)
    : sensor_width_(std::max(1, sensor_width)), sensor_height_(std::max(1, sensor_height)), beam_(beam) {
  std::mt19937_64 rng(MixSeed(seed, 0xB4C6));
  std::normal_distribution<float> normal(0.0f, 1.0f);
  normal_table_.resize(kNormalTableSize);
  for (float &v : normal_table_) v = normal(rng);
  background_.resize(static_cast<size_t>(sensor_width_) * sensor_height_);
  size_t k = 0;
  for (uint8_t &p : background_) {
    // The stride 7919 is odd and the table length a power of two, so each run of 65536 pixels
    // visits every sample once. The k >> 16 term shifts the start for the next run.
    const double v = beam_.background_level +
                     beam_.background_noise * normal_table_[(k * 7919u + (k >> 16)) & (kNormalTableSize - 1)];
    ++k;
    p = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
}

double BeamRenderer::PeakLevel(const BeamParameters &beam, double exposure_us, double gain_db) {
  // Every 20 dB multiplies the level by ten: 0.08 counts per us at 1000 us gives 80 at 0 dB and
  // 800 at 20 dB. Values above 255 are clipped only in Render.
  return beam.counts_per_us * std::max(0.0, exposure_us) * std::pow(10.0, gain_db / 20.0);
}

void BeamRenderer::Render(uint8_t *dst, int off_x, int off_y, int w, int h, double cx, double cy, double peak,
                          uint64_t frame_seed) const {
  if (w <= 0 || h <= 0) return;
  // Background rows of the window (the window lies inside the sensor).
  for (int y = 0; y < h; ++y) {
    const int sy = std::min(sensor_height_ - 1, off_y + y);
    const int sx = std::min(sensor_width_ - 1, off_x);
    const int n = std::min(w, sensor_width_ - sx);
    std::memcpy(dst + static_cast<size_t>(y) * w, &background_[static_cast<size_t>(sy) * sensor_width_ + sx],
                n);
    if (n < w) std::memset(dst + static_cast<size_t>(y) * w + n, 0, w - n);
  }
  if (peak <= 0.0) return;
  // The beam's patch, in window coordinates.
  const bool gaussian = beam_.shape == BeamShape::GAUSSIAN;
  // At four sigma the Gaussian is down to about 0.0003 of its peak. The flat top ends at radius +
  // 0.5, so two extra pixels hold its whole edge.
  const double rx = gaussian ? 4.0 * beam_.sigma_x : beam_.flat_radius + 2.0;
  const double ry = gaussian ? 4.0 * beam_.sigma_y : beam_.flat_radius + 2.0;
  const double wx = cx - off_x;
  const double wy = cy - off_y;
  const int x0 = std::max(0, static_cast<int>(std::floor(wx - rx)));
  const int x1 = std::min(w - 1, static_cast<int>(std::ceil(wx + rx)));
  const int y0 = std::max(0, static_cast<int>(std::floor(wy - ry)));
  const int y1 = std::min(h - 1, static_cast<int>(std::ceil(wy + ry)));
  // A beam wholly outside the window leaves just the background.
  if (x0 > x1 || y0 > y1) return;
  // The Gaussian is a product of a column and a row factor, so exp runs once per column and once
  // per row rather than per pixel.
  std::vector<double> gx(x1 - x0 + 1);
  for (int x = x0; x <= x1; ++x) {
    const double d = (x - wx) / beam_.sigma_x;
    gx[x - x0] = gaussian ? std::exp(-0.5 * d * d) : 0.0;
  }
  // The frame seed only picks where reading of the noise table starts; the mask wraps the index.
  size_t k = static_cast<size_t>(MixSeed(frame_seed, 17));
  const size_t mask = normal_table_.size() - 1;
  for (int y = y0; y <= y1; ++y) {
    uint8_t *row = dst + static_cast<size_t>(y) * w;
    const double dy = y - wy;
    const double gy = gaussian ? std::exp(-0.5 * (dy / beam_.sigma_y) * (dy / beam_.sigma_y)) : 0.0;
    for (int x = x0; x <= x1; ++x) {
      double level;
      if (gaussian) {
        level = peak * gx[x - x0] * gy;
      } else {
        const double dx = x - wx;
        const double r = std::sqrt(dx * dx + dy * dy);
        // With a radius of 60 the level is full up to r = 59.5, half at 60 and zero from 60.5.
        level = peak * std::clamp(beam_.flat_radius + 0.5 - r, 0.0, 1.0);
      }
      if (level < 0.05) continue;
      const double noise = beam_.shot_noise * std::sqrt(level) * normal_table_[(k++) & mask];
      const long v = std::lround(row[x] + level + noise);
      row[x] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
    }
  }
}

}  // namespace bench

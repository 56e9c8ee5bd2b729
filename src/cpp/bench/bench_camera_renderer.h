#pragma once
// Draws the simulated camera frames: a cached sensor background (dark level
// and fixed noise pattern, made once) with the beam drawn over the region it
// covers, so a 2448x2048 frame costs one copy plus the beam's patch.
// Pure values in, pixels out; const methods are safe from several threads.
#include <cstdint>
#include <vector>

namespace bench {

enum class BeamShape { GAUSSIAN, FLAT_TOP };

struct BeamParameters {
  BeamShape shape = BeamShape::GAUSSIAN;
  double sigma_x = 40.0;  // Gaussian standard deviations, px
  double sigma_y = 32.0;
  double flat_radius = 60.0;    // flat-top radius, px (one-pixel soft edge)
  double counts_per_us = 0.08;  // peak grey levels per microsecond of exposure at 0 dB
  double background_level = 6.0;
  double background_noise = 1.5;  // standard deviation of the fixed background pattern
  double shot_noise = 0.5;        // noise of a beam pixel: shot_noise * sqrt(signal) grey levels
};

class BeamRenderer {
 public:
  BeamRenderer(int sensor_width, int sensor_height, uint64_t seed, const BeamParameters &beam);

  int SensorWidth() const { return sensor_width_; }
  int SensorHeight() const { return sensor_height_; }
  const BeamParameters &Beam() const { return beam_; }

  // Peak grey level of the beam (before clipping): counts_per_us * exposure * 10^(gain/20).
  static double PeakLevel(const BeamParameters &beam, double exposure_us, double gain_db);

  // Draws the sensor window (off_x, off_y, w, h) into dst (w * h bytes, rows
  // packed) with the beam centred at (cx, cy) in sensor pixels. frame_seed
  // picks the frame's noise; the same seed gives the same pixels.
  void Render(uint8_t *dst, int off_x, int off_y, int w, int h, double cx, double cy, double peak,
              uint64_t frame_seed) const;

  // Mixes values into one 64-bit seed (splitmix64).
  static uint64_t MixSeed(uint64_t a, uint64_t b);

 private:
  int sensor_width_;
  int sensor_height_;
  BeamParameters beam_;
  std::vector<uint8_t> background_;  // sensor_width_ * sensor_height_
  std::vector<float> normal_table_;  // standard normal samples, a power of two long
};

}  // namespace bench

/*
 * Builds the simulated optics for one device variant: a matrix that turns actuator axes into beam
 * readings, plus the wiring that maps those axes to controller channels. The variant's matrix is
 * inverted and multiplied by a gain matrix, so the plant times that matrix gives the gain matrix
 * back. Wiring may come from a different variant, and one axis sign may be flipped, to simulate a
 * wrongly connected setup.
 */
#include "bench_plant.h"

#include <cmath>
#include <utility>

namespace bench {
namespace {

// The two matrix families of the hardware, row by row.
constexpr BenchMatrix kMatrixF{{
    {2.6846, 0.0, 0.0, 0.0},
    {-0.5542, -1.9363, 0.0843, -0.1365},
    {0.3962, 1.384, 0.7384, 0.0975},
    {-2.3805, 0.0, 0.0, -1.1442},
}};
constexpr BenchMatrix kMatrixC{{
    {2.32882277133412, 0.0, 0.0, 0.0},
    {0.0, -2.8509082179037, 0.0, 0.0},
    {0.0, 2.55070760635642, 0.841074450476946, 0.0},
    {-1.78941796240255, 0.0, 0.0, -0.674360118444003},
}};

// Channel, axis and sign (+1: logical right/up is the controller's positive
// direction) of nx, ny, fx, fy.
const BenchVariant kVariants[4] = {
    {0, kMatrixF, {{{1, 2, -1}, {1, 1, -1}, {2, 1, -1}, {2, 2, -1}}}},
    {1, kMatrixC, {{{3, 1, +1}, {3, 2, -1}, {4, 2, -1}, {4, 1, -1}}}},
    {2, kMatrixF, {{{2, 1, -1}, {1, 1, -1}, {1, 2, -1}, {2, 2, -1}}}},
    {3, kMatrixC, {{{3, 1, +1}, {4, 1, -1}, {4, 2, -1}, {3, 2, -1}}}},
};

// Gauss-Jordan with partial pivoting; false when (numerically) singular.
bool Invert(const BenchMatrix &m, BenchMatrix *inverse) {
  // The left half holds m and the right half the identity; row operations that turn the left into
  // the identity leave the inverse on the right.
  std::array<std::array<double, 8>, 4> a{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[r][c];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot is rejected too.
    if (!(std::fabs(a[pivot][c]) > 1e-12)) return false;
    std::swap(a[c], a[pivot]);
    const double p = a[c][c];
    for (double &v : a[c]) v /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Kept in a local because the loop below overwrites a[r][c] when k reaches c.
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*inverse)[r][c] = a[r][c + 4];
  return true;
}

// Always returns false, so callers can set the message and leave in one statement; error may be
// null.
bool Fail(std::string *error, const char *what) {
  if (error) *error = what;
  return false;
}

}  // namespace

// Returns a pointer into the static table, which callers must not free, or null for an unknown
// type.
const BenchVariant *FindBenchVariant(int type) {
  for (const BenchVariant &v : kVariants)
    if (v.type == type) return &v;
  return nullptr;
}

BenchMatrix BenchPlantGain(const BenchPlantOptions &options) {
  BenchMatrix g{};
  // The diagonal carries each axis's own gain; cross fills every other entry as coupling between
  // axes.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g[r][c] = r == c ? options.gains[r] : options.cross;
  return g;
}

bool MakeBenchPlant(const BenchPlantOptions &options, OpticsParameters *out, std::string *error) {
  const BenchVariant *shape = FindBenchVariant(options.device_type);
  if (!shape) return Fail(error, "MakeBenchPlant error: the device type is not a variant of the bench");
  // A negative wiring_type means the wiring of the device's own type.
  const BenchVariant *wired =
      FindBenchVariant(options.wiring_type < 0 ? options.device_type : options.wiring_type);
  if (!wired) return Fail(error, "MakeBenchPlant error: the wiring type is not a variant of the bench");
  if (options.flipped_axis < -1 || options.flipped_axis > 3)
    return Fail(error, "MakeBenchPlant error: the flipped axis is not one of the four axes");

  BenchMatrix k_inverse{};
  if (!Invert(shape->k, &k_inverse))
    return Fail(error, "MakeBenchPlant error: the variant's matrix is singular");
  const BenchMatrix g = BenchPlantGain(options);
  OpticsParameters p;
  for (int r = 0; r < 4; ++r)
    for (int a = 0; a < 4; ++a) {
      double v = 0.0;
      // With all gains at 1 and cross at 0 the gain matrix is the identity, and the plant is
      // exactly the inverse of the variant's matrix.
      for (int i = 0; i < 4; ++i) v += g[r][i] * k_inverse[i][a];
      if (!std::isfinite(v)) return Fail(error, "MakeBenchPlant error: the gains give no finite plant");
      p.plant[r][a] = v;
    }
  p.wiring = wired->wiring;
  // Indices 0 to 3 are nx, ny, fx and fy; -1 flips nothing.
  if (options.flipped_axis >= 0) p.wiring[options.flipped_axis].sign = -p.wiring[options.flipped_axis].sign;
  p.start_offset = options.start_offset;
  p.drift = options.drift;
  *out = p;
  // The result is copied to out only after all checks have passed, so a failure leaves the
  // caller's parameters untouched.
  return true;
}

}  // namespace bench

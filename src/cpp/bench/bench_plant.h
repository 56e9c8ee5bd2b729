#pragma once
// The bench's own model of the stabiliser's four hardware variants: for a
// device type, optics parameters (optics_model.h) in which the mirror axes
// move the two beams the way that variant's gain matrix expects, wired to
// the emulated controller's channels and axes as that variant is built.
//
// The variants' matrices and wiring are written out here again on purpose
// and never taken from the application's tables: an application whose
// matrix, axis mapping or error signs differ from the hardware then shows a
// loop that does not settle, instead of agreeing with itself.
//
// The plant. With K the variant's matrix and G a gain matrix near the
// identity, logical steps u = (nx, ny, fx, fy) change the pointing errors
// e = (near x, near y, far x, far y) by
//     de = -G K^-1 u,
// with e as the profiles report it (x: target minus centroid, y: centroid
// minus target, in the centred, y-up frame). A law u = K e therefore leaves
// (I - G) e after one move: it settles while G is near the identity and runs
// away when a sign or an axis is wrong. In the optics model's sensor rows (x
// right, y down) the centroid moves by dx = -de_x and, since the centred y is
// the sensor's y mirrored, dy = -de_y as well: the plant rows are G K^-1 as
// they stand. The K^-1 diagonal of every variant is positive on the x axes
// and negative on the y axes, so a positive logical step moves the beam
// right (x) or up (y), as the axis sign's definition says.
//
// The wiring. Logical axis a sits on the controller channel and axis of the
// variant's mapping; its sign is +1 when the logical right/up direction is
// the controller's positive direction, so the mirror position the optics use
// (sign times the controller's counter) is the logical axis's cumulative
// count.
//
// Pure values; any thread.
#include <array>
#include <string>

#include "optics_model.h"

namespace bench {

using BenchMatrix = std::array<std::array<double, 4>, 4>;

// One hardware variant as the bench is built for it.
struct BenchVariant {
  int type = -1;
  BenchMatrix k{};                     // rows nx, ny, fx, fy; columns near x, near y, far x, far y
  std::array<MirrorWire, 4> wiring{};  // indexed nx, ny, fx, fy
};

// The variant of device type 0..3, or nullptr.
const BenchVariant *FindBenchVariant(int type);

struct BenchPlantOptions {
  int device_type = 3;    // the variant whose matrix shapes the optics
  int wiring_type = -1;   // the variant whose wiring is built; -1: device_type
  int flipped_axis = -1;  // 0..3 (nx, ny, fx, fy): that axis is wired with the opposite sign
  // Diagonal of G: the share of an error one correction removes, per error
  // (near x, near y, far x, far y). Below 1 the error shrinks from one side,
  // above 1 it overshoots and shrinks from the other.
  std::array<double, 4> gains{{0.7, 1.3, 1.3, 0.7}};
  double cross = 0.05;  // every off-diagonal entry of G
  std::array<BeamOffset, 2> start_offset{
      {{-30.0, 20.0}, {25.0, -22.0}}};                        // px from the sensor centre, y down
  std::array<BeamOffset, 2> drift{{{0.0, 0.0}, {0.0, 0.0}}};  // px per second, y down
};

// G of the options.
BenchMatrix BenchPlantGain(const BenchPlantOptions &options);

// The optics of the options. False (and `error` says why, `out` unchanged)
// for a type that is not a variant, an axis outside 0..3 or a gain matrix
// whose plant cannot be built.
bool MakeBenchPlant(const BenchPlantOptions &options, OpticsParameters *out, std::string *error = nullptr);

}  // namespace bench

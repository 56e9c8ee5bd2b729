/*
 * Holds a fixed table of device variants and looks them up by type number. DeviceTypeCode goes
 * through FindDeviceType, so the one range check there covers both lookups.
 */
#include "device_type.h"

namespace {

// Flat mirror head (F) and cube head (C) matrices, row r = steps of axis r.
constexpr GainMatrix kMatrixF = {{{2.6846, 0, 0, 0},
                                  {-0.5542, -1.9363, 0.0843, -0.1365},
                                  {0.3962, 1.384, 0.7384, 0.0975},
                                  {-2.3805, 0, 0, -1.1442}}};
constexpr GainMatrix kMatrixC = {{{2.32882277133412, 0, 0, 0},
                                  {0, -2.8509082179037, 0, 0},
                                  {0, 2.55070760635642, 0.841074450476946, 0},
                                  {-1.78941796240255, 0, 0, -0.674360118444003}}};

// An entry's position must equal its first field, because the lookup indexes by type. Types 0 and
// 2 share kMatrixF and differ only in code and axis mapping, as 1 and 3 do with kMatrixC.
const DeviceTypeVariant kVariants[4] = {
    {0,
     u8"OVT-F-202501<",
     kMatrixF,
     {{{1, 2, false}, {1, 1, false}, {2, 1, false}, {2, 2, false}}},
     2.0,
     1.0,
     0.125},
    {1,
     u8"OVT-C-202501<",
     kMatrixC,
     {{{3, 1, true}, {3, 2, false}, {4, 2, false}, {4, 1, false}}},
     2.14,
     1.0,
     0.15},
    {2,
     u8"OVT-F-202501≥",
     kMatrixF,
     {{{2, 1, false}, {1, 1, false}, {1, 2, false}, {2, 2, false}}},
     2.0,
     1.0,
     0.125},
    {3,
     u8"OVT-C-202501≥",
     kMatrixC,
     {{{3, 1, true}, {4, 1, false}, {4, 2, false}, {3, 2, false}}},
     2.14,
     1.0,
     0.15},
};

}  // namespace

// The pointer refers to static storage, so callers may keep it and must not free it.
const DeviceTypeVariant *FindDeviceType(int t) { return (t >= 0 && t < 4) ? &kVariants[t] : nullptr; }

const char *DeviceTypeCode(int t) {
  const DeviceTypeVariant *v = FindDeviceType(t);
  return v ? v->code : kUndefinedDeviceTypeCode;
}

// Frame ids carried past the 16-bit wrap of GigE Vision 1.x, as a table of
// raw id sequences and the ids handed on.
#include "frame_id_carry.h"

#include <gtest/gtest.h>

#include <vector>

namespace camera_test {
namespace {
using zandel_sdk::FrameIdCarry;

struct CarryCase {
  const char *name;
  std::vector<uint64_t> raw;
  std::vector<uint64_t> carried;
};

const CarryCase kCarryCases[] = {
    {"CountsOnAsItCame", {7, 8, 9}, {7, 8, 9}},
    {"WrapSkipsZero", {65534, 65535, 1, 2}, {65534, 65535, 65536, 65537}},
    {"DroppedFramesAcrossTheWrapLeaveTheirGap", {65533, 2}, {65533, 65537}},
    {"ABufferWithoutItsIdKeepsZero", {10, 0, 12}, {10, 0, 12}},
    {"TheSameIdAgainIsTheSameFrame", {10, 10, 11}, {10, 10, 11}},
    {"ExtendedIdsPassAsTheyAre", {70000, 70001, 70003}, {70000, 70001, 70003}},
};

TEST(FrameIdCarry, CarriesTheCounterPastItsWrap) {
  for (const auto &c : kCarryCases) {
    FrameIdCarry carry;
    std::vector<uint64_t> got;
    for (uint64_t raw : c.raw) got.push_back(carry.Carry(raw));
    EXPECT_EQ(got, c.carried) << c.name;
  }
}

TEST(FrameIdCarry, ANewStreamStartsAfresh) {
  FrameIdCarry carry;
  carry.Carry(65535);
  EXPECT_EQ(carry.Carry(1), 65536u);
  carry.Reset();
  EXPECT_EQ(carry.Carry(1), 1u);
}

}  // namespace
}  // namespace camera_test

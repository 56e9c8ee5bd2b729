// The pure parts of the mount link: reply parsing, command texts, the axis
// pairing and move groups, the limit decoding.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "mount_axis_plan.h"
#include "mount_command_table.h"
#include "mount_reply_parser.h"

namespace {

// On rows where ok is false, value is only a filler: the loop checks instead that the output
// variable was left untouched.
struct ReplyCase {
  std::string reply;
  std::string command;
  bool ok;
  int value;  // expected when ok
};

TEST(MountReplyParser, Table) {
  // The accepted and refused rows bracket each rule. 2147483647 and -2147483648 parse, while one
  // step further in either direction fails, so overflow has to be detected and not wrapped. Blanks
  // are accepted between echo and number but not between number and CR LF, so "1TS 2" passes where
  // "1TS 2 " does not.
  const std::vector<ReplyCase> cases = {
      {"1TS2\r\n", "1TS", true, 2},
      {"1TS0\r\n", "1TS", true, 0},
      {"TE0\r\n", "TE", true, 0},
      {"TE37\r\n", "TE", true, 37},
      {"1TP-1250\r\n", "1TP", true, -1250},
      {"1TP2147483647\r\n", "1TP", true, INT_MAX},
      {"1TP-2147483648\r\n", "1TP", true, INT_MIN},
      {"PH3\r\n", "PH", true, 3},
      {"noise1TS1\r\n", "1TS", true, 1},    // the echo may follow line noise
      {"1TS1\r\nTE5\r\n", "1TS", true, 1},  // bytes after the line end are not read
      // Leading blanks and a sign, as atoi reads them.
      {"1TS 2\r\n", "1TS", true, 2},
      {"1TS+2\r\n", "1TS", true, 2},
      {"1TP \t-35\r\n", "1TP", true, -35},
      {"1TP +2147483647\r\n", "1TP", true, INT_MAX},
      {"1TP\v\f-2147483648\r\n", "1TP", true, INT_MIN},
      // Failures: no digits, garbage, no line end, no echo, overflow, echo after the line end.
      {"1TS\r\n", "1TS", false, 0},
      {"1TS-\r\n", "1TS", false, 0},
      {"1TS+\r\n", "1TS", false, 0},
      {"1TS \r\n", "1TS", false, 0},
      {"1TS- 2\r\n", "1TS", false, 0},
      {"1TS+-2\r\n", "1TS", false, 0},
      {"1TS--2\r\n", "1TS", false, 0},
      {"1TS 2 \r\n", "1TS", false, 0},
      {"1TP +2147483648\r\n", "1TP", false, 0},
      {"1TS2x\r\n", "1TS", false, 0},
      {"1TS2", "1TS", false, 0},
      {"1TS2\n", "1TS", false, 0},
      {"1TS2\r", "1TS", false, 0},
      {"2\r\n", "1TS", false, 0},
      {"2TS2\r\n", "1TS", false, 0},
      {"TE\r\n", "TE", false, 0},
      {"\r\nTE0", "TE", false, 0},
      {"1TP2147483648\r\n", "1TP", false, 0},
      {"1TP-2147483649\r\n", "1TP", false, 0},
      {"1TP99999999999999999999\r\n", "1TP", false, 0},
      {"", "TE", false, 0},
  };
  for (const ReplyCase &c : cases) {
    // No row expects -777, so an output that was never written can be told apart from a parsed 0.
    int value = -777;
    EXPECT_EQ(ParseMountReply(c.reply, c.command, value), c.ok) << '"' << c.reply << "\" for " << c.command;
    EXPECT_EQ(value, c.ok ? c.value : -777) << '"' << c.reply << "\": a failed parse leaves the value alone";
  }
}

// For axis commands the axis number leads and the count follows; a false direction flag puts a
// minus before the count, so axis 1, false, 35 gives "1PR-35". SelectChannel is the other way
// round, with its number after the letters.
TEST(MountCommandTable, TextsOfEveryCommand) {
  const MountCommandTable t;
  EXPECT_EQ(t.Probe(), "VE");
  EXPECT_EQ(t.RemoteMode(), "MR");
  EXPECT_EQ(t.Limits(), "PH");
  EXPECT_EQ(t.Error(), "TE");
  EXPECT_EQ(t.SelectChannel(3), "CC3");
  EXPECT_EQ(t.SelectChannel(0), "CC0");
  EXPECT_EQ(t.MoveRelative(1, true, 35), "1PR35");
  EXPECT_EQ(t.MoveRelative(1, false, 35), "1PR-35");
  // A zero count still has a text. Leaving out axes that need not move is the job of
  // PlanMoveGroups, not of this table.
  EXPECT_EQ(t.MoveRelative(2, true, 0), "2PR0");
  // An absolute target carries its own sign and there is no direction flag, so -20 is valid here
  // although MoveRelative refuses a negative count.
  EXPECT_EQ(t.MoveAbsolute(2, -20), "2PA-20");
  EXPECT_EQ(t.MoveAbsolute(1, 500), "1PA500");
  EXPECT_EQ(t.Jog(1, false, 4), "1JA-4");
  EXPECT_EQ(t.Jog(2, true, 1), "2JA1");
  EXPECT_EQ(t.StepAmplitude(1, true, 50), "1SU50");
  EXPECT_EQ(t.StepAmplitude(2, false, 50), "2SU-50");
  EXPECT_EQ(t.Stop(2), "2ST");
  EXPECT_EQ(t.ZeroPosition(1), "1ZP");
  EXPECT_EQ(t.Status(1), "1TS");
  EXPECT_EQ(t.Steps(2), "2TP");
  EXPECT_EQ(t.Status(0), "0TS");
}

TEST(MountCommandTable, RefusesWhatCannotBeSent) {
  const MountCommandTable t;
  EXPECT_FALSE(t.SelectChannel(5));
  EXPECT_FALSE(t.SelectChannel(-1));
  EXPECT_FALSE(t.Status(3));
  EXPECT_FALSE(t.Stop(-1));
  EXPECT_FALSE(t.MoveRelative(1, false, -5)) << "would be 1PR--5";
  // Direction belongs to the flag alone. With true, -5 would read as the well-formed "1PR-5" and
  // move against the flag, so a negative count is refused for either direction.
  EXPECT_FALSE(t.MoveRelative(1, true, -5));
  EXPECT_FALSE(t.Jog(1, true, -4));
  EXPECT_FALSE(t.StepAmplitude(1, false, -50));
  EXPECT_FALSE(t.MoveAbsolute(7, 1));
}

using mount_plan::AxisConfigs;
using mount_plan::AxisPairs;
using mount_plan::kFx;
using mount_plan::kFy;
using mount_plan::kNx;
using mount_plan::kNy;

// Arguments are the channels of nx, ny, fx and fy in that order. The second member is 1 for the x
// axes and 2 for the y axes, and the last is true throughout, so cases differ only in their
// channels.
AxisConfigs Channels(int nx, int ny, int fx, int fy) {
  return {AxisConfig{nx, 1, true}, AxisConfig{ny, 2, true}, AxisConfig{fx, 1, true}, AxisConfig{fy, 2, true}};
}

// The list is flat: entries 0 and 1 form the first pair, 2 and 3 the second. nx stays first and is
// joined by an axis on its channel; with channels 1, 2, 1, 2 that is fx, which leaves ny and fy as
// the second pair.
TEST(MountAxisPlan, PairingGroupsTheAxesByChannel) {
  EXPECT_EQ(mount_plan::kInitialPairs, (AxisPairs{kNx, kNy, kFx, kFy}));
  // This differs from kInitialPairs on purpose, so the last row shows that the list passed in
  // comes back and not the initial one.
  const AxisPairs other{kNx, kFy, kNy, kFx};
  struct Case {
    AxisConfigs configs;
    AxisPairs expected;
  };
  const std::vector<Case> cases = {
      {Channels(1, 1, 2, 2), {kNx, kNy, kFx, kFy}},
      {Channels(1, 2, 1, 2), {kNx, kFx, kNy, kFy}},
      {Channels(1, 2, 2, 1), {kNx, kFy, kNy, kFx}},
      {Channels(1, 1, 1, 1), {kNx, kNy, kFx, kFy}},
      {Channels(1, 2, 3, 4), other},  // nothing shares nx's channel: the previous list stays
  };
  for (const Case &c : cases) EXPECT_EQ(mount_plan::RebuildAxisPairs(c.configs, other), c.expected);
}

// Counts are given in the order nx, ny, fx, fy. In {5, 0, -3, 2} only ny drops out; the negative
// fx count stays, because zero alone means no move.
TEST(MountAxisPlan, MoveGroupsPerChannel) {
  // Paired by channel: two groups, zero counts left out.
  auto g = mount_plan::PlanMoveGroups(Channels(1, 1, 2, 2), {kNx, kNy, kFx, kFy}, {5, 0, -3, 2});
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].channel, 1);
  EXPECT_EQ(g[0].axes, (std::vector<int>{kNx}));
  EXPECT_EQ(g[1].channel, 2);
  EXPECT_EQ(g[1].axes, (std::vector<int>{kFx, kFy}));
  // A pair on two channels is split, each axis on its own channel.
  g = mount_plan::PlanMoveGroups(Channels(1, 2, 3, 4), mount_plan::kInitialPairs, {1, 1, 1, 1});
  ASSERT_EQ(g.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i].channel, i + 1);
    // Channel i + 1 was given to the axis at position i, so this also ties the values of the axis
    // constants to the argument order of Channels.
    EXPECT_EQ(g[i].axes, (std::vector<int>{i}));
  }
  EXPECT_TRUE(
      mount_plan::PlanMoveGroups(Channels(1, 1, 2, 2), mount_plan::kInitialPairs, {0, 0, 0, 0}).empty());
}

// A false sign reverses the direction and keeps the magnitude: -35 with false becomes positive 35.
// Zero counts as positive even with a false sign. INT_MIN is refused under both signs because its
// magnitude does not fit in an int.
TEST(MountAxisPlan, ControllerMoveAppliesTheSign) {
  struct Case {
    int count;
    bool sign;
    bool ok, positive;
    int magnitude;
  };
  const std::vector<Case> cases = {
      {35, true, true, true, 35},       {35, false, true, false, 35},
      {-35, true, true, false, 35},     {-35, false, true, true, 35},
      {0, false, true, true, 0},        {INT_MAX, false, true, false, INT_MAX},
      {INT_MIN, true, false, false, 0}, {INT_MIN, false, false, false, 0},
  };
  for (const Case &c : cases) {
    bool positive = false;
    int magnitude = -1;
    ASSERT_EQ(mount_plan::ControllerMove(c.count, c.sign, positive, magnitude), c.ok) << c.count;
    // The outputs of a refused count are not compared, so the false and 0 in the INT_MIN rows are
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(positive, c.positive) << c.count << c.sign;
    EXPECT_EQ(magnitude, c.magnitude) << c.count << c.sign;
  }
}

// Bit 0 of the value is the first axis and bit 1 the second, so 2 sets only a2. Values outside 0
// to 3 are refused whole: 5 has bit 0 set but is not read as a limit on the first axis.
TEST(MountAxisPlan, DecodeLimits) {
  const struct {
    int value;
    bool ok, a1, a2;
  } cases[] = {{0, true, false, false}, {1, true, true, false}, {2, true, false, true},
               {3, true, true, true},   {5, false, true, true}, {-1, false, true, true},
               {4, false, true, true}};
  for (const auto &c : cases) {
    // Starting from true makes a successful decode of 0 prove that it clears both flags. The
    // refused rows expect true for both, the values they started with.
    bool a1 = true, a2 = true;
    EXPECT_EQ(mount_plan::DecodeLimits(c.value, a1, a2), c.ok) << c.value;
    EXPECT_EQ(a1, c.a1) << c.value;
    EXPECT_EQ(a2, c.a2) << c.value;
  }
}

}  // namespace

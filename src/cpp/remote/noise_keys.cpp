/*
 * Exposes the averaging count and the noise filters of both profilers as rows of the key table.
 * Two builders make the common shapes, on/off switches and float parameters, from pointers to the
 * profiler's getters and setters, and AddField applies them to one field's profiler. Each filter
 * parameter is then tied to its filter's switch by a prerequisite, so a client enables the filter
 * before it sets the parameter. The rows share ownership of their profiler but only refer to the
 * backend, which must outlive them.
 */
#include "noise_keys.h"

#include "beam_image_profiler.h"
#include "remote_backend.h"

namespace remote {

namespace {

using Profiler = std::shared_ptr<zandel_sdk::BeamImageProfiler>;
using zandel_sdk::BeamImageProfiler;

// Copied into every switch row, so a change here affects eight keys, four in each field.
const std::vector<SetCheck> kSwitchChecks = {SetCheck::kType, SetCheck::kBrightness, SetCheck::kBusy,
                                             SetCheck::kAligning};

KeyRow Switch(const std::string &key, Profiler p, bool (BeamImageProfiler::*get)() const,
              void (BeamImageProfiler::*set)(bool)) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kBool;
  // Captures copies of p and of the member pointer, as the row is used long after this function
  // has returned.
  row.get = [p, get] { return KeyValue(((*p).*get)()); };
  row.checks = kSwitchChecks;
  row.set = [p, set](const KeyValue &v) {
    ((*p).*set)(std::get<bool>(v));
    return SetOutcome{};
  };
  return row;
}

// A parameter that needs its filter switched on first.
void NeedsSwitch(KeyRow &row, const std::string &field, const char *switch_name, Profiler p,
                 bool (BeamImageProfiler::*on)() const) {
  // Asked anew on each call, since the switch can change after the row is built.
  row.prerequisite = [p, on] { return ((*p).*on)(); };
  // For near and medianFilterEnabled this reads ", noise.near.medianFilterEnabled should be
  // enabled first"; the leading comma lets it continue another message.
  row.prerequisite_text = ", noise." + field + "." + switch_name + " should be enabled first";
}

// Makes a float key over a double setting: a Get narrows the value and a Set widens it. Setting
// 0.1 therefore stores about 0.1000000015, the float nearest 0.1, and a later Get narrows that
// back to the same float. The two bounds are separate because what a Get reports may differ from
// what a Set accepts.
KeyRow Parameter(const std::string &key, Profiler p, double (BeamImageProfiler::*get)() const,
                 void (BeamImageProfiler::*set)(double), KeyBounds get_bounds, KeyBounds set_bounds,
                 BoundsPrecision precision, const char *step) {
  KeyRow row;
  row.key = key;
  row.type = ValueType::kFloat;
  row.get = [p, get] { return KeyValue(static_cast<float>(((*p).*get)())); };
  row.bounds = [get_bounds] { return get_bounds; };
  row.set_bounds = [set_bounds] { return set_bounds; };
  row.precision = precision;
  row.step = step;
  row.checks = {SetCheck::kType,     SetCheck::kBrightness,   SetCheck::kBusy,
                SetCheck::kAligning, SetCheck::kPrerequisite, SetCheck::kRange};
  row.set = [p, set](const KeyValue &v) {
    ((*p).*set)(static_cast<double>(std::get<float>(v)));
    return SetOutcome{};
  };
  return row;
}

bool AddField(KeyTable &keys, const std::string &field, Profiler p) {
  // Gives a prefix such as "noise.near." for the keys. NeedsSwitch adds the prefix itself, so it
  // takes the bare field and not g.
  const std::string g = "noise." + field + ".";
  bool all = true;
  all &= keys.Add(Switch(g + "lowpassFilterEnabled", p, &BeamImageProfiler::GetLowpassFilterEnabled,
                         &BeamImageProfiler::SetLowpassFilterEnabled));
  all &= keys.Add(Switch(g + "backgroundRemovalEnabled", p, &BeamImageProfiler::GetBackgroundRemovalEnabled,
                         &BeamImageProfiler::SetBackgroundRemovalEnabled));
  all &= keys.Add(Switch(g + "medianFilterEnabled", p, &BeamImageProfiler::GetMedianFilterEnabled,
                         &BeamImageProfiler::SetMedianFilterEnabled));
  all &= keys.Add(Switch(g + "thresholdEnabled", p, &BeamImageProfiler::GetThresholdEnabled,
                         &BeamImageProfiler::SetThresholdEnabled));
  {
    // The float nearest 0.001 lies just above it and passes the lower bound in double.
    KeyRow row = Parameter(g + "backgroundRemovalOffset", p, &BeamImageProfiler::GetBackgroundRemovalFactor,
                           &BeamImageProfiler::SetBackgroundRemovalFactor, {0.001, 1}, {0.001, 1},
                           BoundsPrecision::kDoubleMinSingleMax, "0.001");
    // Has to come before Add, which is handed the row by move; a later change would not reach the
    // table.
    NeedsSwitch(row, field, "backgroundRemovalEnabled", p, &BeamImageProfiler::GetBackgroundRemovalEnabled);
    all &= keys.Add(std::move(row));
  }
  {
    // Filled in by hand, because Parameter only makes float rows over double accessors and the
    // kernel size is an integer.
    KeyRow row;
    row.key = g + "medianFilterKernelSize";
    row.type = ValueType::kInt;
    row.get = [p] { return KeyValue(static_cast<int32_t>(p->GetMedianFilterKernelSize())); };
    row.bounds = [] { return KeyBounds{3, 21}; };
    row.step = "2 (odd value)";
    // The range alone would admit 4; with kOdd the sizes left are 3, 5 and so on up to 21, ten in
    // all. An odd window has a middle pixel to centre the median on.
    row.checks = {SetCheck::kType,         SetCheck::kBrightness, SetCheck::kBusy, SetCheck::kAligning,
                  SetCheck::kPrerequisite, SetCheck::kRange,      SetCheck::kOdd};
    NeedsSwitch(row, field, "medianFilterEnabled", p, &BeamImageProfiler::GetMedianFilterEnabled);
    row.set = [p](const KeyValue &v) {
      p->SetMedianFilterKernelSize(std::get<int32_t>(v));
      return SetOutcome{};
    };
    all &= keys.Add(std::move(row));
  }
  {
    // 0 and 3 are exact in float and double alike, so the single-precision comparison does not
    // shift either bound.
    KeyRow row = Parameter(g + "thresholdGaussianSigma", p, &BeamImageProfiler::GetThresholdGaussianSigma,
                           &BeamImageProfiler::SetThresholdGaussianSigma, {0, 3}, {0, 3},
                           BoundsPrecision::kSingle, "0.1");
    // The same switch governs the sigma and the factor below, so enabling the threshold opens both
    // keys.
    NeedsSwitch(row, field, "thresholdEnabled", p, &BeamImageProfiler::GetThresholdEnabled);
    all &= keys.Add(std::move(row));
  }
  {
    // The Get reports 0 as its lower bound; a Set needs at least 0.001.
    KeyRow row = Parameter(g + "thresholdFactor", p, &BeamImageProfiler::GetSensorThreshold,
                           &BeamImageProfiler::SetSensorThreshold, {0, 1}, {0.001, 1},
                           BoundsPrecision::kDoubleMinSingleMax, "0.001");
    NeedsSwitch(row, field, "thresholdEnabled", p, &BeamImageProfiler::GetThresholdEnabled);
    all &= keys.Add(std::move(row));
  }
  return all;
}

}  // namespace

// Both profilers must be non-null, since the rows dereference them without a test;
// OrvantaImpl::Init calls this only when both are there.
bool AddNoiseKeys(KeyTable &keys, RemoteBackend &backend, Profiler near_profiler, Profiler far_profiler) {
  bool all = true;
  {
    KeyRow row;
    row.key = "noise.profilesToAverage";
    row.type = ValueType::kInt;
    row.get = [&backend] { return KeyValue(static_cast<int32_t>(backend.ProfilingAverageCount())); };
    row.bounds = [] { return KeyBounds{1, 10}; };
    row.step = "1";
    row.checks = {SetCheck::kType, SetCheck::kAligning, SetCheck::kRange, SetCheck::kBusy};
    row.set = [&backend](const KeyValue &v) {
      backend.SetProfilingAverageCount(std::get<int32_t>(v));
      return SetOutcome{};
    };
    all &= keys.Add(std::move(row));
  }
  // Each call adds eight rows, four switches and four parameters, which makes 17 keys together
  // with the averaging count.
  all &= AddField(keys, "near", std::move(near_profiler));
  all &= AddField(keys, "far", std::move(far_profiler));
  return all;
}

}  // namespace remote

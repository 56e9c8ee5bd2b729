/*
 * Breaks a dotted key into its parts and decides whether the group, field and name they spell are
 * on offer. The steps build on each other: SplitKey cuts the text, GroupOf and FieldOf turn the
 * leading parts into enum values, and IsListedName looks the name up in one constant table with
 * the group, field and operation. The functions keep no state, so a refusal is just an empty
 * optional or false, and the caller chooses the error. Being listed does not mean that a key
 * works: KeyTable must hold a row for it as well.
 */
#include "key_names.h"

#include <cstring>

namespace remote {
namespace {

// Where a name may stand: as the second part of a 2-part key, or as the
// third part under both fields, or under "near" only.
enum class Place { kTwoPart, kBoth, kNearOnly };

// One offered name, with separate flags for Get and Set. KeyTable::Add checks a row's handlers
// against these flags, so a row with a get handler is refused when its entry has get false.
struct ListedName {
  KeyGroup group;
  Place place;
  const char *name;
  bool get;
  bool set;
};

// A name occurs at most once within a group but may recur across groups, as "connected" does for
// camera and mount. A new key needs an entry here and a row in the KeyTable: Add refuses a row
// that is not listed, and MatchKey answers NOT_FOUND for a listed name without a row.
constexpr ListedName kNames[] = {
    {KeyGroup::kCamera, Place::kTwoPart, "connected", true, true},
    {KeyGroup::kCamera, Place::kTwoPart, "triggerMode", true, true},
    {KeyGroup::kCamera, Place::kTwoPart, "fps", true, true},
    {KeyGroup::kCamera, Place::kTwoPart, "triggerActivation", true, true},
    {KeyGroup::kCamera, Place::kTwoPart, "streaming", true, true},
    {KeyGroup::kCamera, Place::kTwoPart, "ptp", true, true},
    {KeyGroup::kCamera, Place::kBoth, "exposure", true, true},
    {KeyGroup::kCamera, Place::kBoth, "gain", true, true},
    {KeyGroup::kCamera, Place::kNearOnly, "autoExposureProcess", true, true},
    {KeyGroup::kCamera, Place::kNearOnly, "autoGainProcess", true, true},

    {KeyGroup::kMount, Place::kTwoPart, "manualSpeed", true, true},
    {KeyGroup::kMount, Place::kTwoPart, "connected", true, true},
    {KeyGroup::kMount, Place::kTwoPart, "moveToZeroPoint", true, true},
    {KeyGroup::kMount, Place::kBoth, "manualUp", true, true},
    {KeyGroup::kMount, Place::kBoth, "manualDown", true, true},
    {KeyGroup::kMount, Place::kBoth, "manualLeft", true, true},
    {KeyGroup::kMount, Place::kBoth, "manualRight", true, true},

    {KeyGroup::kImage, Place::kBoth, "centroid", true, true},
    {KeyGroup::kImage, Place::kBoth, "targetPoint", true, true},
    {KeyGroup::kImage, Place::kBoth, "unit", true, true},
    {KeyGroup::kImage, Place::kBoth, "intensityLimits", true, true},
    {KeyGroup::kImage, Place::kBoth, "colormap", true, true},
    {KeyGroup::kImage, Place::kNearOnly, "diameter", true, true},
    {KeyGroup::kImage, Place::kNearOnly, "diameterType", true, true},
    {KeyGroup::kImage, Place::kNearOnly, "intensity", true, true},

    {KeyGroup::kNoise, Place::kTwoPart, "profilesToAverage", true, true},
    {KeyGroup::kNoise, Place::kBoth, "lowpassFilterEnabled", true, true},
    {KeyGroup::kNoise, Place::kBoth, "backgroundRemovalEnabled", true, true},
    {KeyGroup::kNoise, Place::kBoth, "medianFilterEnabled", true, true},
    {KeyGroup::kNoise, Place::kBoth, "thresholdEnabled", true, true},
    {KeyGroup::kNoise, Place::kBoth, "backgroundRemovalOffset", true, true},
    {KeyGroup::kNoise, Place::kBoth, "medianFilterKernelSize", true, true},
    {KeyGroup::kNoise, Place::kBoth, "thresholdGaussianSigma", true, true},
    {KeyGroup::kNoise, Place::kBoth, "thresholdFactor", true, true},

    {KeyGroup::kControl, Place::kTwoPart, "align", true, true},
    {KeyGroup::kControl, Place::kTwoPart, "errorScaling", true, true},
    {KeyGroup::kControl, Place::kTwoPart, "statsPeriod", true, true},
    {KeyGroup::kControl, Place::kTwoPart, "pixelToMetric", true, true},
    {KeyGroup::kControl, Place::kBoth, "targetX", true, true},
    {KeyGroup::kControl, Place::kBoth, "targetY", true, true},
    {KeyGroup::kControl, Place::kBoth, "deadZone", true, true},
    {KeyGroup::kControl, Place::kBoth, "controlScaling", true, true},
    {KeyGroup::kControl, Place::kBoth, "positionAsTarget", false, true},
    {KeyGroup::kControl, Place::kNearOnly, "trackingMode", true, true},
    {KeyGroup::kControl, Place::kNearOnly, "clipLevel", true, true},
};

// Turns a place into the fields it accepts. A 2-part key carries kNone, so "camera.fps" fits
// kTwoPart, while "camera.near.fps" does not.
bool StandsUnder(Place place, KeyField field) {
  switch (place) {
    case Place::kTwoPart:
      return field == KeyField::kNone;
    case Place::kBoth:
      return field == KeyField::kNear || field == KeyField::kFar;
    case Place::kNearOnly:
      return field == KeyField::kNear;
  }
  return false;
}

}  // namespace

// For "image.near.unit" the dots are found at 5 and 10, so begin moves from 0 to 6 to 11 and the
// parts are "image", "near" and "unit". The last part is added even when empty, so the result has
// at least one element, and MatchKey relies on that when it reads parts[0].
std::vector<std::string> SplitKey(const std::string &key) {
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  while (true) {
    const std::string::size_type dot = key.find('.', begin);
    if (dot == std::string::npos) {
      parts.push_back(key.substr(begin));
      return parts;
    }
    parts.push_back(key.substr(begin, dot - begin));
    begin = dot + 1;
  }
}

// Counts parts only. "camera." passes with an empty second part and is refused later, because no
// listed name is empty.
bool IsWellFormed(const std::vector<std::string> &parts) { return parts.size() == 2 || parts.size() == 3; }

std::optional<KeyGroup> GroupOf(const std::string &part) {
  if (part == "camera") return KeyGroup::kCamera;
  if (part == "mount") return KeyGroup::kMount;
  if (part == "image") return KeyGroup::kImage;
  if (part == "noise") return KeyGroup::kNoise;
  if (part == "control") return KeyGroup::kControl;
  return std::nullopt;
}

std::optional<KeyField> FieldOf(const std::string &part) {
  if (part == "near") return KeyField::kNear;
  if (part == "far") return KeyField::kFar;
  return std::nullopt;
}

bool IsListedName(KeyGroup group, KeyField field, const std::string &name, KeyOperation operation) {
  for (const ListedName &entry : kNames) {
    // The group must be compared as well as the name, since names recur across groups. With one
    // entry per group and name, the first match settles the answer: a Get of
    // "control.near.positionAsTarget" finds its entry and returns false, a Set returns true.
    if (entry.group != group || !StandsUnder(entry.place, field) || name != entry.name) continue;
    return operation == KeyOperation::kGet ? entry.get : entry.set;
  }
  return false;
}

// kNone also yields "nearImaging", so a caller has to rule out 2-part keys first, as MatchKey
// does.
const char *ImageViewName(KeyField field) { return field == KeyField::kFar ? "farImaging" : "nearImaging"; }

}  // namespace remote

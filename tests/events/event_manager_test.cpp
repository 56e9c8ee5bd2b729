// The rule bookkeeping of EventManager against a real model's condition list,
// listening, and the save root.
#include "event_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <functional>
#include <string>
#include <vector>

#include "beam_data_model.h"
#include "events_test_support.h"

using zandel_sdk::BeamDataModel;
using zandel_sdk::EventCondition;
using zandel_sdk::EventManager;

namespace {
// Plain ints rather than the enum types, so the table can also pass values outside the enums, such
// as 99 or -4. In the expected lists kRecord reads "0" and kEmail reads "1".
constexpr int kRecord = EventManager::EVENTHANDLETYPE_RECORD;
constexpr int kEmail = EventManager::EVENTHANDLETYPE_EMAIL;
constexpr int kCentroid = BeamDataModel::EVENTDATATARGET_CENTROID;
constexpr int kPower = BeamDataModel::EVENTDATATARGET_POWER;
constexpr int kMean = BeamDataModel::EVENTCOMPARISONTARGET_MEAN;
constexpr int kPrev = BeamDataModel::EVENTCOMPARISONTARGET_PREV_DATA;

// One row of the table: the steps run on a fresh manager, and the remaining fields give the state
// they must leave. The values and handle types hold one entry per rule, while the conditions hold
// one per distinct condition, so that list can be shorter.
struct RuleCase {
  const char *name;
  std::function<void(EventManager &)> steps;
  // Calls that alter nothing, such as a duplicate add or an index out of range, add nothing to
  // this count.
  int list_changes;                        // listChanged emissions of the steps
  // Display text with six significant digits. The condition keeps the full number: 1234567 reads
  // "1.23457e+06" here and is still 1234567.0 in the model.
  std::vector<std::string> values;         // valueTargetList afterwards
  std::vector<std::string> handle_types;   // handleTypeIndexList afterwards
  std::vector<EventCondition> conditions;  // the model's list afterwards, in order
};

std::vector<RuleCase> RuleCases() {
  return {
      {"duplicate add keeps one rule",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         // A threshold 1e-9 away still counts as the same rule, so the match has a tolerance
         // instead of comparing doubles exactly. Only the first add emits.
         m.AddEvent(kCentroid, kMean, 5 + 1e-9, kRecord);
       },
       1,
       {"5"},
       {"0"},
       {{kCentroid, kMean, 5}}},
      {"two handle types share a condition",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         // Differs from the first rule in the handle type alone: a second rule appears and emits,
         // but the model still tests a single condition.
         m.AddEvent(kCentroid, kMean, 5, kEmail);
       },
       2,
       {"5", "5"},
       {"0", "1"},
       {{kCentroid, kMean, 5}}},
      {"removing one sharer keeps the condition",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         m.AddEvent(kCentroid, kMean, 5, kEmail);
         // Takes out the record rule. The email rule still needs the condition, so it has to stay
         // in the model.
         m.RemoveEvent(0);
       },
       3,
       {"5"},
       {"1"},
       {{kCentroid, kMean, 5}}},
      {"removing the second sharer removes it",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         m.AddEvent(kCentroid, kMean, 5, kEmail);
         m.RemoveEvent(0);
         // The email rule moved down to index 0 after the first removal, so the same index now
         // removes it, and the condition goes with its last user.
         m.RemoveEvent(0);
       },
       4,
       {},
       {},
       {}},
      {"the last condition fills the gap",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 1, kRecord);
         m.AddEvent(kCentroid, kMean, 2, kRecord);
         m.AddEvent(kPower, kPrev, 3, kRecord);
         // The model's list was 1, 2, 3. The last condition moves into the freed slot, giving 3,
         // 2, while the rules keep their order 2, 3. A rule's index therefore can't be used as an
         // index into the model's conditions.
         m.RemoveEvent(0);
       },
       4,
       {"2", "3"},
       {"0", "0"},
       {{kPower, kPrev, 3}, {kCentroid, kMean, 2}}},
      {"change swaps the condition",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         // The replacement emits once, not once for a removal and again for an add. The condition
         // with threshold 5 must not remain beside the one with 8.
         m.ChangeEvent(0, kCentroid, kMean, 8, kEmail);
       },
       2,
       {"8"},
       {"1"},
       {{kCentroid, kMean, 8}}},
      {"a threshold of 0.25 reads 0.25",
       [](EventManager &m) { m.AddEvent(kPower, kMean, 0.25, kRecord); },
       1,
       {"0.25"},
       {"0"},
       {{kPower, kMean, 0.25}}},
      {"six significant digits",
       [](EventManager &m) { m.AddEvent(kPower, kMean, 1234567.0, kRecord); },
       1,
       {"1.23457e+06"},
       {"0"},
       {{kPower, kMean, 1234567.0}}},
      {"no range check on add",
       [](EventManager &m) { m.AddEvent(99, -4, -1, 7); },
       1,
       {"-1"},
       {"7"},
       {{99, -4, -1}}},
      {"indices out of range do nothing",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         m.RemoveEvent(-1);
         // With one rule stored, index 1 is the first one past the end.
         m.RemoveEvent(1);
         m.ChangeEvent(1, kPower, kMean, 1, kRecord);
         m.ChangeEvent(-1, kPower, kMean, 1, kRecord);
       },
       1,
       {"5"},
       {"0"},
       {{kCentroid, kMean, 5}}},
      {"clear empties the model's list",
       [](EventManager &m) {
         m.AddEvent(kCentroid, kMean, 5, kRecord);
         m.AddEvent(kPower, kPrev, 2, kEmail);
         // Both rules go with a single emission, which makes three together with the two adds.
         m.ClearEvent();
       },
       3,
       {},
       {},
       {}},
  };
}

// Converts to standard strings so the lists compare directly with the expected vectors in the
// table.
std::vector<std::string> Strings(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &s : list) out.push_back(s.toStdString());
  return out;
}
}  // namespace

TEST(EventManagerRules, TableOfEdits) {
  for (const RuleCase &c : RuleCases()) {
    SCOPED_TRACE(c.name);
    // The model is declared before the manager and so is destroyed after it; the manager never
    // holds a pointer to a dead model.
    BeamDataModel model;
    EventManager manager;
    manager.SetDataModel(&model);
    // Attached after the model is set, so only emissions from the steps are counted.
    QSignalSpy changes(&manager, &EventManager::listChanged);
    c.steps(manager);
    EXPECT_EQ(changes.count(), c.list_changes);
    EXPECT_EQ(Strings(manager.GetValueTargetList()), c.values);
    EXPECT_EQ(Strings(manager.GetHandleTypeIndexList()), c.handle_types);
    // The rule lists run in parallel, so each must be as long as the list of values, both through
    // the getters and through the property.
    EXPECT_EQ(manager.GetListCount(), static_cast<int>(c.values.size()));
    EXPECT_EQ(manager.property("listCount").toInt(), static_cast<int>(c.values.size()));
    EXPECT_EQ(manager.GetDataTargetIndexList().size(), static_cast<int>(c.values.size()));
    EXPECT_EQ(manager.GetComparisonTargetIndexList().size(), static_cast<int>(c.values.size()));
    // Order counts in this comparison, which is what pins down how a removal fills its gap.
    EXPECT_EQ(model.GetEventConditions(), c.conditions);
  }
}

TEST(EventManagerRules, WithoutAModelNothingChanges) {
  EventManager manager;
  QSignalSpy changes(&manager, &EventManager::listChanged);
  QSignalSpy listening(&manager, &EventManager::listeningChanged);
  manager.AddEvent(kCentroid, kMean, 5, kRecord);
  manager.ChangeEvent(0, kCentroid, kMean, 5, kRecord);
  manager.RemoveEvent(0);
  manager.ClearEvent();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(manager.GetListCount(), 0);
  EXPECT_FALSE(manager.StartListening());
  // A refused start still emits once, although the listening state stays false.
  EXPECT_EQ(listening.count(), 1);
  EXPECT_FALSE(manager.IsListening());
}

// After a threshold change from 5 to 8 the model tests 8: a profile 6 from
// the previous one fires before the change and not after it.
TEST(EventManagerRules, ChangedThresholdIsTheOneTested) {
  BeamDataModel model;
  EventManager manager;
  manager.SetDataModel(&model);
  manager.AddEvent(kCentroid, kPrev, 5, kRecord);
  QSignalSpy fired(&model, &BeamDataModel::eventOccured);
  // Nothing precedes this profile, so there is no difference to test. The spy records during
  // Append itself, so no event loop has to run.
  model.Append(events_test::Profile(10, 0, -1));
  model.Append(events_test::Profile(20, 6, -1));
  EXPECT_EQ(fired.count(), 1);
  manager.ChangeEvent(0, kCentroid, kPrev, 8, kRecord);
  // The centroid is 12, but the rule looks at the step from the previous profile: 12 - 6 = 6,
  // above the old threshold of 5 and below the new 8.
  model.Append(events_test::Profile(30, 12, -1));
  EXPECT_EQ(fired.count(), 1);
  ASSERT_EQ(model.GetEventConditions().size(), 1u);
  EXPECT_EQ(model.GetEventConditions()[0].value, 8);
}

TEST(EventManagerListening, StartStopSequence) {
  BeamDataModel model;
  EventManager manager;
  manager.SetDataModel(&model);
  QSignalSpy changes(&manager, &EventManager::listeningChanged);
  EXPECT_TRUE(manager.StartListening());
  EXPECT_TRUE(manager.IsListening());
  // Starting while already listening is refused without an emission, unlike a start refused for
  // want of a model.
  EXPECT_FALSE(manager.StartListening());
  EXPECT_EQ(changes.count(), 1);
  manager.StopListening();
  EXPECT_FALSE(manager.property("listening").toBool());
  manager.StopListening();  // also when not listening
  // One emission from the first start and one from each stop, including the stop that had nothing
  // to end.
  EXPECT_EQ(changes.count(), 3);
  EXPECT_TRUE(manager.StartListening());
  EXPECT_EQ(changes.count(), 4);
}

// An occurrence still queued when listening stops starts no save.
TEST(EventManagerListening, OccurrenceQueuedBeforeAStopIsNotHandled) {
  BeamDataModel model;
  EventManager manager;
  manager.SetDataModel(&model);
  manager.AddEvent(kCentroid, kPrev, 5, kRecord);
  ASSERT_TRUE(manager.StartListening());
  model.Append(events_test::Profile(10, 0, 1));
  model.Append(events_test::Profile(20, 50, 2));  // fires; its reaction is queued
  manager.StopListening();
  // The first chance for the queued reaction to be delivered, by which time the manager has
  // stopped listening.
  QCoreApplication::processEvents();
  EXPECT_FALSE(manager.IsSaving());
}

TEST(EventManagerRoot, NormalisedAndToldOnlyOnAChange) {
  struct Case {
    std::string given;
    std::string stored;
  };
  // A slash is appended only when the path ends in neither kind of slash. Backslashes are kept as
  // given, and an empty root becomes "/".
  const std::vector<Case> cases = {{"C:/data/events", "C:/data/events/"},
                                   {"C:\\data\\events\\", "C:\\data\\events\\"},
                                   {"", "/"},
                                   {"/tmp/Zandel. Inc/ev #1/né/", "/tmp/Zandel. Inc/ev #1/né/"}};
  for (const Case &c : cases) {
    EventManager manager;
    QSignalSpy changed(&manager, &EventManager::fileSaveRootChanged);
    manager.SetFileSaveRoot(c.given);
    EXPECT_EQ(manager.GetFileSaveRoot().toStdString(), c.stored) << c.given;
    EXPECT_EQ(manager.property("fileSaveRoot").toString(), QString::fromStdString(c.stored));
    // Setting the stored form again must neither append a second slash nor emit, so the count
    // stays at one.
    manager.SetFileSaveRoot(c.stored);
    EXPECT_EQ(changed.count(), 1) << c.given;
  }
}

// The layout preset store on the live Backend and the real "conf.ini" of this
// test's HOME: save and load with points and sizes, the loaded lists, the
// list announcements, removal, rename and the names a save refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointF>
#include <QSettings>
#include <QSignalSpy>
#include <QSizeF>
#include <map>

#include "app_test_support.h"
#include "backend.h"
#include "backend_bench.h"

using namespace app_test;

namespace {

QString ConfPath() { return QString::fromStdString(AppDataDir() + "/conf.ini"); }
// A new QSettings per call still sees what the Backend wrote a moment ago, because Qt shares
// pending changes between QSettings objects on the same file and format within one process.
std::unique_ptr<QSettings> Conf() { return std::make_unique<QSettings>(ConfPath(), QSettings::IniFormat); }

// Takes a comparable snapshot of the layout store. The keys are relative to the "layout" group, so
// "layout/short/1/position" appears as "short/1/position". The top-level "lastLayoutPreset" lies
// outside the group and is not part of the comparison.
std::map<QString, QVariant> LayoutContents() {
  std::map<QString, QVariant> contents;
  auto conf = Conf();
  conf->beginGroup("layout");
  for (const QString &key : conf->allKeys()) contents[key] = conf->value(key);
  return contents;
}

// Bundles the three loaded lists so that one comparison covers them together. They are parallel:
// index i of each list belongs to the same window.
LayoutPresetLists Loaded(Backend &b) {
  return {b.GetLoadedLayoutPresetWindowNameList(), b.GetLoadedLayoutPresetPositionList(),
          b.GetLoadedLayoutPresetSizeList()};
}

// Three windows whose entries all differ, so a swapped index or a swapped list shows up. "Graph"
// uses the edge values of the range: x 0, y 0.75, width 1 and height 0.25.
const LayoutPresetLists kThree{{"Near", "Far", "Graph"},
                               {QPointF(0.1, 0.2), QPointF(0.5, 0.25), QPointF(0, 0.75)},
                               {QSizeF(0.4, 0.5), QSizeF(0.25, 0.125), QSizeF(1, 0.25)}};

}  // namespace

TEST(BackendLayoutPresetsTest, SaveAndLoadRoundTripPointsAndSizesAndAnnounceThem) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  QSignalSpy saved(&backend, &Backend::layoutPresetSaved);
  QSignalSpy list(&backend, &Backend::availableLayoutPresetListChanged);
  QSignalSpy loaded(&backend, &Backend::layoutPresetLoaded);
  std::vector<QString> order;
  // Connected without a receiver object, these lambdas run directly inside the emission, so the
  // vector holds the true order of the two signals. Two separate spies could only give counts.
  QObject::connect(&backend, &Backend::layoutPresetSaved, [&] { order.push_back("saved"); });
  QObject::connect(&backend, &Backend::availableLayoutPresetListChanged, [&] { order.push_back("list"); });

  // The lists returned by the getters follow this save although the loaded name stays "default":
  // what was saved and which preset counts as loaded are separate.
  backend.SaveLayoutPreset("three", kThree.window_names, kThree.positions, kThree.sizes);
  EXPECT_TRUE(Loaded(backend) == kThree);
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "default");  // a save as a name loads nothing
  EXPECT_EQ(order, (std::vector<QString>{"saved", "list"}));
  EXPECT_EQ(saved.first().at(0).toString(), "three");
  EXPECT_EQ(list.first().at(0).toStringList(), QStringList{"three"});

  // A shorter list leaves the key out; the entry reads back as the empty value.
  backend.SaveLayoutPreset("short", kThree.window_names, {QPointF(0.3, 0.3)});
  // Entries are numbered from 1. With three names, one position and no sizes, entry 1 has a
  // position but no size, and entries 2 and 3 have neither.
  EXPECT_FALSE(Conf()->contains("layout/short/2/position"));
  EXPECT_FALSE(Conf()->contains("layout/short/1/size"));

  // The save of "short" came in between, so the lists compared next must come from this load and
  // not from the earlier save of "three".
  backend.LoadLayoutPreset("three");
  EXPECT_TRUE(Loaded(backend) == kThree);
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "three");
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_EQ(loaded.first().at(0).toString(), "three");
  // The name read last is what the next start loads.
  EXPECT_EQ(Conf()->value("lastLayoutPreset").toString(), "three");

  backend.LoadLayoutPreset("short");
  EXPECT_EQ(backend.GetLoadedLayoutPresetPositionList(),
            (QVariantList{QPointF(0.3, 0.3), QPointF(), QPointF()}));
  // No size was given for "short", so the list is padded to the number of windows with empty sizes
  // and stays parallel to the names.
  EXPECT_EQ(backend.GetLoadedLayoutPresetSizeList(), (QVariantList{QSizeF(), QSizeF(), QSizeF()}));

  // Saved without a name: into the loaded preset, announced without a list.
  list.clear();
  saved.clear();
  // Spelling out QStringList for the first argument selects the overload without a preset name.
  // "short" was loaded last, so the save goes there, and one window replaces its three.
  backend.SaveLayoutPreset(QStringList{"Near"}, {QPointF(0.9, 0.9)}, {QSizeF(0.1, 0.1)});
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.first().at(0).toString(), "short");
  EXPECT_EQ(list.count(), 0);
  // Loading another preset first makes sure the lists of "short" are read back from the store. It
  // also shows that entries 2 and 3 of the older, longer "short" are gone.
  backend.LoadLayoutPreset("three");
  backend.LoadLayoutPreset("short");
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList(), QStringList{"Near"});
  EXPECT_EQ(backend.GetLoadedLayoutPresetPositionList(), QVariantList{QPointF(0.9, 0.9)});
}

TEST(BackendLayoutPresetsTest, ANewPresetSavedByNameAloneLoadsAsThreeEmptyLists) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SaveLayoutPreset("old", kThree.window_names, kThree.positions, kThree.sizes);
  // The lists still hold the three windows of "old" here. A save by name alone has to clear them
  // as well as create the preset.
  backend.SaveLayoutPreset("new");
  EXPECT_TRUE(Loaded(backend) == LayoutPresetLists());
  // The names come back sorted, not in the order of saving: "old" was saved first.
  EXPECT_EQ(backend.GetAvailableLayoutPresetList(), (QStringList{"new", "old"}));
  backend.LoadLayoutPreset("old");
  backend.LoadLayoutPreset("new");
  EXPECT_TRUE(Loaded(backend) == LayoutPresetLists());
  // A preset that does not exist loads as empty lists too.
  backend.LoadLayoutPreset("missing");
  EXPECT_TRUE(Loaded(backend) == LayoutPresetLists());
  // Loading an unknown name still makes it the loaded name, so a later save without a name would
  // go to "missing".
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "missing");
}

TEST(BackendLayoutPresetsTest, TheLoadedPresetCannotBeRemovedOthersCan) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SaveLayoutPreset("a", {"Near"});
  backend.SaveLayoutPreset("b", {"Far"});
  backend.LoadLayoutPreset("a");
  QSignalSpy list(&backend, &Backend::availableLayoutPresetListChanged);
  // "a" is the loaded preset, so the call is refused silently: the list signal stays quiet and
  // both names remain.
  backend.RemoveLayoutPreset("a");
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(backend.GetAvailableLayoutPresetList(), (QStringList{"a", "b"}));
  backend.RemoveLayoutPreset("b");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.first().at(0).toStringList(), QStringList{"a"});
  // Removing another preset must not touch the loaded lists, which still hold the window of "a".
  EXPECT_EQ(backend.GetLoadedLayoutPresetWindowNameList(), QStringList{"Near"});
}

TEST(BackendLayoutPresetsTest, RenameMovesEveryEntryAndRefusesWhatItCannotDo) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // Only one size for three windows: the stored preset has gaps, and the end of the test checks
  // that the rename kept them as gaps.
  backend.SaveLayoutPreset("a", kThree.window_names, kThree.positions, {QSizeF(0.5, 0.5)});
  backend.SaveLayoutPreset("b", {"Far"});
  backend.LoadLayoutPreset("a");
  // One snapshot serves all the refused cases, since none of them may change a key.
  const std::map<QString, QVariant> before = LayoutContents();
  struct Case {
    QString before;
    QString after;
    bool renamed;
    QStringList names;
  };
  // The refused renames come first because they all expect "a" and "b" to be in place; the last
  // one moves "a" away. An existing target such as "b" is refused rather than merged or
  // overwritten, and "x/y" is refused because a slash separates groups in QSettings keys.
  const Case cases[] = {
      {"", "x", false, {"a", "b"}},         {"a", "", false, {"a", "b"}},
      {"missing", "x", false, {"a", "b"}},  {"a", "b", false, {"a", "b"}},
      {"a", "a", false, {"a", "b"}},        {"a", "x/y", false, {"a", "b"}},
      {"a", "Ünï c", true, {"b", "Ünï c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((c.before + " -> " + c.after).toStdString());
    // A new spy for each case starts at zero, so its count belongs to this rename alone.
    QSignalSpy list(&backend, &Backend::availableLayoutPresetListChanged);
    EXPECT_EQ(backend.RenameLayoutPreset(c.before, c.after), c.renamed);
    EXPECT_EQ(backend.GetAvailableLayoutPresetList(), c.names);
    EXPECT_EQ(list.count(), c.renamed ? 1 : 0);
    if (!c.renamed) {
      EXPECT_EQ(LayoutContents(), before);
    }
  }
  // Loading "b" first replaces the lists in memory, so the comparison after the next load tests
  // what is stored under the new name.
  backend.LoadLayoutPreset("b");
  backend.LoadLayoutPreset("Ünï c");
  EXPECT_TRUE(
      Loaded(backend) ==
      (LayoutPresetLists{kThree.window_names, kThree.positions, {QSizeF(0.5, 0.5), QSizeF(), QSizeF()}}));
  EXPECT_FALSE(Conf()->contains("layout/Ünï c/2/size"));  // the entries moved with the keys they had
}

TEST(BackendLayoutPresetsTest, RenamingTheLoadedPresetCarriesTheLoadedName) {
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  backend.SaveLayoutPreset("a", {"Near"});
  backend.LoadLayoutPreset("a");
  // Created after the load of "a", so the one announcement counted below comes from the rename.
  QSignalSpy loaded(&backend, &Backend::layoutPresetLoaded);
  EXPECT_TRUE(backend.RenameLayoutPreset("a", "c"));
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "c");
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_EQ(loaded.first().at(0).toString(), "c");
  EXPECT_EQ(Conf()->value("lastLayoutPreset").toString(), "c");
  // The next save without a name (the window's close) writes the new name;
  // the old one does not come back.
  backend.SaveLayoutPreset(QStringList{"Far"});
  EXPECT_EQ(backend.GetAvailableLayoutPresetList(), (QStringList{"c"}));
  // Renaming another preset leaves the loaded name alone.
  backend.SaveLayoutPreset("b", {"Near"});
  EXPECT_TRUE(backend.RenameLayoutPreset("b", "d"));
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "c");
  EXPECT_EQ(loaded.count(), 1);
}

TEST(BackendLayoutPresetsTest, AnEmptyNameSavesNothingAndKeepsEveryPreset) {
  // A file whose last layout preset is empty: the window's close saves
  // under that name.
  QDir().mkpath(QString::fromStdString(AppDataDir()));
  // The key has to be in the file before the Backend is constructed, which reads the loaded name
  // from it. The temporary QSettings writes its change out when it is destroyed at the end of this
  // statement.
  Conf()->setValue("lastLayoutPreset", "");
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "");
  // Named saves still work while the loaded name is empty. They also give the refused calls below
  // something that could be damaged.
  backend.SaveLayoutPreset("a", kThree.window_names, kThree.positions, kThree.sizes);
  backend.SaveLayoutPreset("b", {"Far"});
  const std::map<QString, QVariant> before = LayoutContents();
  QSignalSpy saved(&backend, &Backend::layoutPresetSaved);
  backend.SaveLayoutPreset(QString(), {"Near"});
  // Without a name the target is the loaded preset, whose name is empty here, so this save must be
  // refused like the explicit empty name above it.
  backend.SaveLayoutPreset(QStringList{"Near"}, {QPointF(0.5, 0.5)});
  backend.LoadLayoutPreset(QString());
  EXPECT_EQ(LayoutContents(), before);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(backend.GetAvailableLayoutPresetList(), (QStringList{"a", "b"}));
}

TEST(BackendLayoutPresetsTest, AfterARestartTheLoadedPresetIsTheOneReadLast) {
  {
    // This inner scope ends the first Backend before the second is constructed, so the second one
    // has only the file to learn from.
    Backend backend(Argc(), Argv(), FastBenchEnvironment());
    backend.SaveLayoutPreset("a", {"Near"});
    backend.SaveLayoutPreset("b", kThree.window_names, kThree.positions, kThree.sizes);
    backend.LoadLayoutPreset("b");
    backend.LoadLayoutPreset("a");
    backend.LoadLayoutPreset("b");
    // Saved last under another name: the read decides, not the save.
    backend.SaveLayoutPreset("a", {"Far"});
  }
  Backend backend(Argc(), Argv(), FastBenchEnvironment());
  // The constructor already knows the name. The spy is created after it and still sees one
  // announcement, which therefore comes from the start-up.
  EXPECT_EQ(backend.GetLoadedLayoutPreset(), "b");
  QSignalSpy loaded(&backend, &Backend::layoutPresetLoaded);
  ASSERT_TRUE(RunStartUp(backend));
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_EQ(loaded.first().at(0).toString(), "b");
  // The last save of the first run put "Far" into the lists. The three windows here show that the
  // start-up read "b" from the file.
  EXPECT_TRUE(Loaded(backend) == kThree);
}

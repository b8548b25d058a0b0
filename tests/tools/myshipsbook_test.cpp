// The My Ships operations the rest of the viewer calls: the test for a vessel, adding to the right
// group, removing, saving and reading back, and the import of the legacy list.
#include "tools/myshipsbook.h"

#include "platform/atomicfile.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MyShipsBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three hooks stand in for the group picker, the groups-changed notice and the failure
    // report. A negative pickerAnswer_ makes the picker return nullptr, which acts as its Cancel.
    book_.setHooks({[this]() -> QTreeWidgetItem* {
                      ++pickerShown_;
                      return pickerAnswer_ < 0 ? nullptr : view_.topLevelItem(pickerAnswer_);
                    },
                    [this] { ++groupsChanged_; }, [this](const QString& reason) { failures_.push_back(reason); }});
  }
  fs::path folder() const { return fs::path(dir_.path().toStdString()); }
  fs::path file() const { return folder() / "myships"; }
  void write(const fs::path& p, const std::string& text) const { std::ofstream(p, std::ios::binary) << text; }
  std::string read() const { return tdw::readFileBytes(file()).value_or("<none>"); }
  QTreeWidgetItem* group(int i) const { return view_.topLevelItem(i); }
  // Two groups: "A" enabled with one vessel, "B" disabled with another.
  void twoGroups() {
    // The fixture gives group "A" (enabled, MMSI 100) and group "B" (disabled, MMSI 200). The file
    // is written first and then read by reloadTree.
    write(file(), R"([{"Text":"A","Enabled":1,"Data":null,"Childs":[{"Text":"a1","Enabled":1,"Data":{"MMSI":100,"IMO":0},"Childs":null}]},
                      {"Text":"B","Enabled":0,"Data":null,"Childs":[{"Text":"b1","Enabled":1,"Data":{"MMSI":200,"IMO":0},"Childs":null}]}])");
    book_.reloadTree();
  }

  QTemporaryDir dir_;
  QTreeWidget view_;
  // book_ must be declared after dir_ and view_: members are built in declaration order, and this
  // initializer calls file(), which reads dir_.
  tdw::MyShipsBook book_{&view_, file()};
  int pickerAnswer_ = 0;
  int pickerShown_ = 0;
  int groupsChanged_ = 0;
  std::vector<QString> failures_;
};

TEST_F(MyShipsBookTest, AFirstStartWritesTheDefaultGroup) {
  // With no file present, reloadTree creates the enabled default group and writes it at once.
  book_.reloadTree();
  ASSERT_EQ(view_.topLevelItemCount(), 1);
  EXPECT_EQ(group(0)->text(0), QStringLiteral("My Ships (default)"));
  EXPECT_TRUE(MyShipNodeEnabled(group(0)));
  EXPECT_NE(read().find("My Ships (default)"), std::string::npos);
}

TEST_F(MyShipsBookTest, WithOneGroupAVesselIsAddedWithoutAskingAndFoundAtOnce) {
  book_.reloadTree();
  // With a single group the picker is never shown. Each add saves and notifies once, hence the two
  // changes counted below.
  book_.addShip(211000001, 9000001, QStringLiteral("  Zeta  "));
  book_.addShip(211000002, 0, QStringLiteral("   "));
  EXPECT_EQ(pickerShown_, 0);
  EXPECT_EQ(groupsChanged_, 2);
  ASSERT_EQ(group(0)->childCount(), 2);
  // The name is trimmed, a blank name becomes the MMSI text, and "211000002" sorts before "Zeta".
  EXPECT_EQ(group(0)->child(0)->text(0), QStringLiteral("211000002"));  // a blank name: the MMSI
  EXPECT_EQ(group(0)->child(1)->text(0), QStringLiteral("Zeta"));
  EXPECT_EQ(MyShipRecordOf(group(0)->child(1))->IMO, 9000001u);
  EXPECT_EQ(book_.isMyShip(211000001, false), 1);
  // The only group is enabled, so both forms of the query find the vessel.
  EXPECT_EQ(book_.isMyShip(211000001, true), 1);
  EXPECT_EQ(book_.isMyShip(211000003, false), 0);
  EXPECT_NE(read().find("211000002"), std::string::npos);
}

TEST_F(MyShipsBookTest, WithTwoGroupsThePickerChoosesAndItsCancelAddsAndSavesNothing) {
  twoGroups();
  pickerAnswer_ = 1;
  // The picker returns group 1 ("B"), so the vessel goes there even though that group is disabled.
  book_.addShip(300, 0, QStringLiteral("b0"));
  EXPECT_EQ(pickerShown_, 1);
  EXPECT_EQ(group(1)->child(0)->text(0), QStringLiteral("b0"));

  const std::string before = read();
  pickerAnswer_ = -1;
  // The picker's Cancel means nothing is added, no save is made and the file keeps its bytes.
  book_.addShips({{400, 0, QStringLiteral("x")}, {401, 0, QStringLiteral("y")}});
  EXPECT_EQ(pickerShown_, 2);
  EXPECT_EQ(read(), before);
  EXPECT_EQ(book_.isMyShip(400, false), 0);

  // An empty list still asks, and saves.
  pickerAnswer_ = 0;
  const int changes = groupsChanged_;
  // An empty list still asks for a group and still triggers one save and one notice.
  book_.addShips({});
  EXPECT_EQ(pickerShown_, 3);
  EXPECT_EQ(groupsChanged_, changes + 1);
}

TEST_F(MyShipsBookTest, WithNoGroupNothingIsAdded) {
  write(file(), "[]");
  // A file holding "[]" loads no group, so there is nowhere to add and the file is left as it was.
  book_.reloadTree();
  book_.addShip(100, 0, QStringLiteral("x"));
  EXPECT_EQ(view_.topLevelItemCount(), 0);
  EXPECT_EQ(read(), "[]");
}

TEST_F(MyShipsBookTest, AddShipsPutsAllIntoOneGroupSortedByName) {
  twoGroups();
  pickerAnswer_ = 0;
  // The unnamed vessel 502 takes its MMSI as its name. The final order "502", "a1", "B", "c" shows
  // the case-insensitive name sort after the batch insert.
  book_.addShips({{500, 1, QStringLiteral("c")}, {501, 2, QStringLiteral("B")}, {502, 3, QString()}});
  ASSERT_EQ(group(0)->childCount(), 4);
  QStringList names;
  for (int i = 0; i < 4; ++i) names << group(0)->child(i)->text(0);
  EXPECT_EQ(names, (QStringList{"502", "a1", "B", "c"}));
}

TEST_F(MyShipsBookTest, TheEnabledAnswerFollowsTheGroupsAsOfTheLastSave) {
  twoGroups();
  // The enabled-only query follows the group's state: "A" is enabled and "B" is not.
  EXPECT_EQ(book_.isMyShip(100, true), 1);
  EXPECT_EQ(book_.isMyShip(200, true), 0);
  EXPECT_EQ(book_.isMyShip(200, false), 1);
  SetMyShipNodeEnabled(group(1), true);
  // Toggling the node alone does not change the answer. The enabled states are taken at the last
  // save or load.
  EXPECT_EQ(book_.isMyShip(200, true), 0);  // not before the save
  ASSERT_TRUE(book_.saveTree());
  EXPECT_EQ(book_.isMyShip(200, true), 1);
}

TEST_F(MyShipsBookTest, AVesselOfAnEnabledAndADisabledGroupIsShown) {
  twoGroups();
  pickerAnswer_ = 1;
  book_.addShip(100, 0, QStringLiteral("again"));  // into the disabled group
  // One enabled group is enough: a vessel that also sits in a disabled group still counts as
  // shown.
  EXPECT_EQ(book_.isMyShip(100, true), 1);
}

TEST_F(MyShipsBookTest, RemoveShipDeletesTheFirstMatchOnlyAndPassesOverNodesWithoutRecord) {
  write(file(), R"([{"Text":"A","Enabled":1,"Data":null,"Childs":[{"Text":"bare","Enabled":1,"Data":null,"Childs":null}]},
                    {"Text":"B","Enabled":1,"Data":null,"Childs":[{"Text":"x","Enabled":1,"Data":{"MMSI":7,"IMO":0},"Childs":null}]},
                    {"Text":"C","Enabled":1,"Data":null,"Childs":[{"Text":"x","Enabled":1,"Data":{"MMSI":7,"IMO":0},"Childs":null}]}])");
  book_.reloadTree();
  const std::string before = read();
  // An MMSI that no vessel has leads to no save and no notice.
  book_.removeShip(8);
  EXPECT_EQ(read(), before);  // unknown: nothing saved
  EXPECT_EQ(groupsChanged_, 0);
  // Only the first match, in "B", is removed. The copy in "C" keeps the answer at 1.
  book_.removeShip(7);
  EXPECT_EQ(group(1)->childCount(), 0);
  EXPECT_EQ(group(2)->childCount(), 1);
  EXPECT_EQ(book_.isMyShip(7, false), 1);
  // The node without a record is written back with "Data" null.
  EXPECT_EQ(group(0)->childCount(), 1);
  // The saved pretty text shows "bare" kept, with "Data" written as null.
  EXPECT_NE(read().find("\"bare\",\r\n\t\t\t\t\"Enabled\":\t1,\r\n\t\t\t\t\"Data\":\tnull"), std::string::npos);
}

TEST_F(MyShipsBookTest, AFailedSaveKeepsTheTreeTellsTheUserAndReadsNothingBack) {
  twoGroups();
  fs::remove(file());
  // Replacing the file with a directory makes every later save fail.
  fs::create_directory(file());  // now the file cannot be replaced
  const int changes = groupsChanged_;
  pickerAnswer_ = 0;
  // The failure hook fires once with a non-empty reason, and no groups-changed notice is sent.
  book_.addShip(900, 0, QStringLiteral("kept"));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_FALSE(failures_[0].isEmpty());
  EXPECT_EQ(groupsChanged_, changes);
  ASSERT_EQ(group(0)->childCount(), 2);
  EXPECT_EQ(group(0)->child(1)->text(0), QStringLiteral("kept"));
  // The query answers from the tree in memory, which includes the unsaved vessel 900.
  EXPECT_EQ(book_.isMyShip(900, false), 1);  // the working copy answers
  EXPECT_EQ(book_.isMyShip(200, false), 1);

  // Once the file can be written again the next save stores everything.
  fs::remove(file());
  // The next successful save writes everything held in memory, including the vessel that failed to
  // save earlier.
  ASSERT_TRUE(book_.saveTree());
  EXPECT_NE(read().find("\"kept\""), std::string::npos);
}

TEST_F(MyShipsBookTest, TheLegacyListIsImportedOnceSavedFirstAndPutAside) {
  book_.reloadTree();
  const fs::path ini = folder() / "myships.ini";
  write(ini,
        "[Main]\r\nCount=4\r\n[Ships]\r\nMMSI1=211000001\r\nName1=[Nordlicht]\r\nMMSI2=211000002\r\nName2=ab\r\n"
        "MMSI3=211000003\r\nName3=xyz\r\nName4=\r\n");
  write(folder() / "myships.ini.bak", "old");
  book_.importIni(ini);
  ASSERT_EQ(group(0)->childCount(), 4);
  QStringList names;
  for (int i = 0; i < 4; ++i) names << group(0)->child(i)->text(0);
  // As traced here, "[Nordlicht]" comes in as "Nordlicht", "xyz" as "y" and "ab" as "ab". The
  // empty name sorts first.
  EXPECT_EQ(names, (QStringList{"", "ab", "Nordlicht", "y"}));
  // A missing MMSI key gives 4294967295, unlike the JSON reader, which gives 0.
  EXPECT_EQ(MyShipRecordOf(group(0)->child(0))->MMSI, 4294967295u);  // no MMSI key
  EXPECT_FALSE(fs::exists(ini));
  // After the import the .ini is gone, and its content has overwritten the old "myships.ini.bak".
  EXPECT_EQ(tdw::readFileBytes(folder() / "myships.ini.bak").value_or("").substr(0, 6), "[Main]");

  // Already in the file: a reload (the filter's Cancel, a restore) keeps them.
  book_.reloadTree();
  EXPECT_EQ(group(0)->childCount(), 4);
  EXPECT_EQ(book_.isMyShip(211000002, false), 1);

  // A second start finds no list.
  book_.importIni(ini);
  EXPECT_EQ(group(0)->childCount(), 4);
}

TEST_F(MyShipsBookTest, ALegacyListThatCannotBeSavedStaysForTheNextStart) {
  book_.reloadTree();
  const fs::path ini = folder() / "myships.ini";
  write(ini, "[Main]\r\nCount=1\r\n[Ships]\r\nMMSI1=5\r\nName1=\"x\"\r\n");
  fs::remove(file());
  fs::create_directory(file());
  // The save fails because of the directory, so the import stops before touching the .ini.
  book_.importIni(ini);
  EXPECT_EQ(failures_.size(), 1u);
  EXPECT_TRUE(fs::exists(ini));
  // One failure is reported, the .ini stays in place and no backup is made, so the next start can
  // try the import again.
  EXPECT_FALSE(fs::exists(folder() / "myships.ini.bak"));
}

}  // namespace

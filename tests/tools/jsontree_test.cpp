// The My Ships file and its tree: reading, writing, the sort orders, the index, the odd files.
#include "tools/jsontree.h"

#include "platform/atomicfile.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class JsonTreeTest : public ::testing::Test {
 protected:
  fs::path file() const { return fs::path(dir_.path().toStdString()) / "myships"; }
  // Binary mode writes the bytes exactly as given, with no newline translation, so the
  // byte-for-byte checks below compare against exactly what the test wrote.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::string read() const { return tdw::readFileBytes(file()).value_or("<none>"); }

  QTemporaryDir dir_;
  QTreeWidget view_;
};

// A group as "name:E" (enabled) or "name:D" with its vessels "name=MMSI" (or "name=-" without record).
std::string Shape(const QTreeWidget& view) {
  std::string out;
  for (int g = 0; g < view.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = view.topLevelItem(g);
    out += group->text(0).toStdString() + (MyShipNodeEnabled(group) ? ":E" : ":D") + "[";
    for (int v = 0; v < group->childCount(); ++v) {
      const QTreeWidgetItem* node = group->child(v);
      const TMyShipRecord* r = MyShipRecordOf(node);
      // Vessels are separated by one space, and nothing separates two groups, so the expected
      // strings below are simply concatenated.
      out += (v ? " " : "") + node->text(0).toStdString() + "=" + (r ? std::to_string(r->MMSI) : "-");
    }
    out += "]";
  }
  return out;
}

// The fixture covers these cases: an "Enabled" of 2, a disabled group, names that are unsorted and
// differ in case, a vessel without "Data", an MMSI of 2^32-1, an IMO above 2^31, an MMSI of -1,
// the same MMSI in two groups, and a name built from a surrogate-pair escape.
const char* const kFixture = R"([
 {"Text":"Tankers","Enabled":2,"Data":null,"Childs":[
   {"Text":"zeta","Enabled":1,"Data":{"MMSI":211000002,"IMO":9000002},"Childs":null},
   {"Text":"Beta","Enabled":1,"Data":{"MMSI":211000001,"IMO":0},"Childs":null},
   {"Text":"alpha","Enabled":1,"Data":null,"Childs":null}]},
 {"Text":"Fähren \ud83d\udea2","Enabled":0,"Data":null,"Childs":[
   {"Text":"Øresund","Enabled":1,"Data":{"MMSI":4294967295,"IMO":3000000000},"Childs":null},
   {"Text":"twice","Enabled":1,"Data":{"MMSI":211000001,"IMO":0},"Childs":null},
   {"Text":"legacy","Enabled":1,"Data":{"MMSI":-1,"IMO":7},"Childs":null}]}
])";

TEST_F(JsonTreeTest, ReadsGroupsInFileOrderWithTheirVesselsSortedByName) {
  write(kFixture);
  CJsonTree tree(file(), true);
  tree.LoadFromFile(&view_);
  // Groups keep their file order, but vessels come back sorted by name without regard to case
  // ("alpha" < "Beta" < "zeta"), and not by raw code point ("Øresund" comes before "twice"). The
  // MMSI of -1 reads as 4294967295, and the surrogate pair becomes one four-byte UTF-8 character.
  EXPECT_EQ(Shape(view_),
            "Tankers:E[alpha=- Beta=211000001 zeta=211000002]"
            "Fähren \xF0\x9F\x9A\xA2:D[legacy=4294967295 Øresund=4294967295 twice=211000001]");
  const TMyShipRecord* oresund = MyShipRecordOf(view_.topLevelItem(1)->child(1));
  EXPECT_EQ(oresund->IMO, 3000000000u);  // above 2^31, kept whole
  // Each record copies its group's state: 0 under the disabled group, and 1 under "Tankers", whose
  // file value was 2.
  EXPECT_EQ(oresund->groupEnabled, 0);
  EXPECT_EQ(MyShipRecordOf(view_.topLevelItem(0)->child(1))->groupEnabled, 1);
}

TEST_F(JsonTreeTest, IndexIsSortedByMmsiAndKeepsAVesselOfTwoGroupsTwice) {
  write(kFixture);
  CJsonTree tree(file(), true);
  const auto& index = tree.LoadFromFile(&view_);
  std::vector<std::uint32_t> mmsis;
  for (const TMyShipRecord* r : index) mmsis.push_back(r->MMSI);
  // Five entries come from six vessels: "alpha" has no record and is left out. 211000001 appears
  // once per group that holds it, and both 4294967295 values (one of them read from -1) sort to
  // the end.
  EXPECT_EQ(mmsis, (std::vector<std::uint32_t>{211000001, 211000001, 211000002, 4294967295u, 4294967295u}));
}

TEST_F(JsonTreeTest, WritesTheFormattedFileWithEscapesAndEnabledAsOne) {
  write(R"([{"Text":"Fähren","Enabled":2,"Data":null,"Childs":[
    {"Text":"S\ud83d\udea2/1","Enabled":1,"Data":{"MMSI":4294967295,"IMO":9074729},"Childs":null},
    {"Text":"no record","Enabled":0,"Data":null,"Childs":null}]},
    {"Text":"","Enabled":0,"Data":null,"Childs":null}])");
  CJsonTree tree(file(), true);
  tree.LoadFromFile(&view_);
  ASSERT_TRUE(tree.SaveToFile(&view_));
  EXPECT_EQ(read(),
            "[{\r\n"
            "\t\t\"Text\":\t\"F\\u00e4hren\",\r\n"
            "\t\t\"Enabled\":\t1,\r\n"
            "\t\t\"Data\":\tnull,\r\n"
            "\t\t\"Childs\":\t[{\r\n"
            "\t\t\t\t\"Text\":\t\"no record\",\r\n"
            "\t\t\t\t\"Enabled\":\t0,\r\n"
            "\t\t\t\t\"Data\":\tnull,\r\n"
            "\t\t\t\t\"Childs\":\tnull\r\n"
            "\t\t\t}, {\r\n"
            "\t\t\t\t\"Text\":\t\"S\\ud83d\\udea2\\/1\",\r\n"
            "\t\t\t\t\"Enabled\":\t1,\r\n"
            "\t\t\t\t\"Data\":\t{\r\n"
            "\t\t\t\t\t\"MMSI\":\t4294967295,\r\n"
            "\t\t\t\t\t\"IMO\":\t9074729\r\n"
            "\t\t\t\t},\r\n"
            "\t\t\t\t\"Childs\":\tnull\r\n"
            "\t\t\t}]\r\n"
            "\t}, {\r\n"
            "\t\t\"Text\":\t\"\",\r\n"
            "\t\t\"Enabled\":\t0,\r\n"
            "\t\t\"Data\":\tnull,\r\n"
            "\t\t\"Childs\":\tnull\r\n"
            "\t}]");
  // Compact printing for a tree without `pretty`.
  CJsonTree compact(file(), false);
  // Print returns the text without writing a file. Without the pretty flag there is no whitespace,
  // but the escapes stay the same.
  EXPECT_EQ(compact.Print(&view_).substr(0, 52), R"([{"Text":"F\u00e4hren","Enabled":1,"Data":null,"Chil)");
}

TEST_F(JsonTreeTest, WhatIsWrittenReadsBackTheSame) {
  write(kFixture);
  CJsonTree tree(file(), true);
  tree.LoadFromFile(&view_);
  const std::string before = Shape(view_);
  ASSERT_TRUE(tree.SaveToFile(&view_));
  QTreeWidget again;
  CJsonTree reader(file(), true);
  reader.LoadFromFile(&again);
  // The round trip keeps names, states, order and records, including the wrapped MMSI and the
  // emoji name.
  EXPECT_EQ(Shape(again), before);
}

TEST_F(JsonTreeTest, AMissingFileIsWrittenFromTheViewAndReadBack) {
  view_.addTopLevelItem(NewMyShipNode(QStringLiteral("My Ships (default)"), true));
  CJsonTree tree(file(), true);
  // The file does not exist yet, so loading keeps the node already in the view and writes it out
  // instead of clearing the view.
  tree.LoadFromFile(&view_);
  EXPECT_EQ(Shape(view_), "My Ships (default):E[]");
  EXPECT_NE(read().find("\"My Ships (default)\""), std::string::npos);

  // With an empty view nothing is written and the tree stays empty.
  fs::remove(file());
  QTreeWidget empty;
  // A missing file together with an empty view gives an empty index and no file on disk.
  EXPECT_TRUE(CJsonTree(file(), true).LoadFromFile(&empty).empty());
  EXPECT_EQ(empty.topLevelItemCount(), 0);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(JsonTreeTest, AFileThatIsNoArrayOfNodesGivesAnEmptyTreeAndStaysAsItIs) {
  // Inputs, in order: an empty array, an object instead of an array, text cut off mid-string, an
  // empty file, an array of non-objects, and bytes that are not valid UTF-8.
  for (const char* text : {"[]", "{\"Text\":\"x\"}", "[{\"Text\":\"cut", "", "[1, \"two\", null]", "\xff\xfe"}) {
    SCOPED_TRACE(text);
    write(text);
    view_.addTopLevelItem(NewMyShipNode(QStringLiteral("old"), true));
    CJsonTree tree(file(), true);
    EXPECT_TRUE(tree.LoadFromFile(&view_).empty());
    // The "old" node added before each load is removed, so a bad file always leaves an empty view.
    EXPECT_EQ(view_.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.SaveToFile(&view_));  // an empty tree writes nothing
    // The unusable file is never overwritten: the save succeeds but leaves the original bytes in
    // place.
    EXPECT_EQ(read(), text);
  }
}

TEST_F(JsonTreeTest, NodesWithMembersMissingOrOfOtherTypesStillLoad) {
  const std::string longName(400, 'x');
  // Missing members are tested in the first group, which has no "Text" or "Enabled", and in its
  // children: one has only an IMO, "n" has a string MMSI and an IMO of 1e20, and "deep" is nested
  // two levels down. Wrong types are tested in the second group, where "Enabled" is a bool, "Data"
  // is a number and "Childs" is an object.
  write(R"([{"Childs":[{"Data":{"IMO":5}},{"Text":"n","Data":{"MMSI":"211","IMO":1e20}},
             {"Text":"deep","Data":null,"Childs":[{"Text":"deeper","Data":{"MMSI":5,"IMO":0}}]}]},
            {"Text":")" + longName + R"(","Enabled":false,"Data":7,"Childs":{}}])");
  CJsonTree tree(file(), true);
  const auto& index = tree.LoadFromFile(&view_);
  ASSERT_EQ(view_.topLevelItemCount(), 2);
  const QTreeWidgetItem* first = view_.topLevelItem(0);
  EXPECT_EQ(first->text(0), QString());
  EXPECT_TRUE(MyShipNodeEnabled(first));  // no "Enabled": shown
  ASSERT_EQ(first->childCount(), 3);
  // A record without an MMSI member reads as 0 here. The legacy .ini import gives 4294967295
  // instead (see the book tests).
  EXPECT_EQ(MyShipRecordOf(first->child(0))->MMSI, 0u);  // "" sorts first: the record without MMSI
  EXPECT_EQ(MyShipRecordOf(first->child(0))->IMO, 5u);
  // Child 2 is "n". Its IMO of 1e20 is out of the uint32 range and reads as 0.
  EXPECT_EQ(MyShipRecordOf(first->child(2))->IMO, 0u);   // "n": a number out of range
  EXPECT_EQ(first->child(1)->child(0)->text(0), QStringLiteral("deeper"));  // any depth
  // The three entries are the IMO-only record, "n", and the nested "deeper": records at any depth
  // are indexed.
  EXPECT_EQ(index.size(), 3u);
  const QTreeWidgetItem* second = view_.topLevelItem(1);
  EXPECT_EQ(second->text(0).size(), 299);  // a long name is cut, not lost
  EXPECT_FALSE(MyShipNodeEnabled(second));
  // "Enabled":false reads as disabled, and a "Data" that is not an object gives no record.
  EXPECT_EQ(MyShipRecordOf(second), nullptr);
}

TEST_F(JsonTreeTest, ASaveThatCannotReplaceTheFileReportsItAndLeavesTheOldOne) {
  // A directory at the file's path makes the replace step of the save fail.
  fs::create_directory(file());  // a name that cannot be replaced by a file
  view_.addTopLevelItem(NewMyShipNode(QStringLiteral("g"), true));
  CJsonTree tree(file(), true);
  std::string error;
  EXPECT_FALSE(tree.SaveToFile(&view_, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(file()));
  // Only the directory itself remains in the temporary folder, so the failed save leaves no
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

}  // namespace

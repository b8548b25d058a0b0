// The ini-file stand-in: Windows-style files, case-insensitive names, locale-free numbers, whole-file writes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/inifile.h"
#include "platform/textformat.h"

namespace fs = std::filesystem;
using tdw::IniFile;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class IniFileTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name = "tdw.ini") const { return fs::path(dir_.path().toStdString()) / name; }
  QTemporaryDir dir_;
};

const char* kWindowsFile =
    "; written on Windows\r\n"
    "[main]\r\n"
    "username = skipper \r\n"
    "Refresh=120\r\n"
    "\r\n"
    "[SETTINGS]\r\n"
    "speedvector=30\r\n"
    "SkinName=\"  Modern - Blue  \"\r\n"
    "CoastFillColor=$7BC5CC\r\n"
    "\r\n"
    "[FavoriteViews]\r\n"
    "Name_0=Home\r\n";

}  // namespace

TEST_F(IniFileTest, ReadsWindowsStyleFilesWithoutRegardToCase) {
  spit(file(), kWindowsFile);
  IniFile ini(file());
  EXPECT_EQ(ini.readString("Main", "UserName", "x"), "skipper");
  EXPECT_EQ(ini.readInteger("MAIN", "refresh", 60), 120);
  EXPECT_EQ(ini.readInteger("Settings", "SpeedVector", 15), 30);
  EXPECT_EQ(ini.readString("Settings", "skinname", ""), "  Modern - Blue  ");
  EXPECT_EQ(ini.readInteger("Settings", "CoastFillColor", 0), 8111564);
  EXPECT_EQ(ini.readString("Settings", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.readString("Nowhere", "UserName", "dflt"), "dflt");
  EXPECT_TRUE(ini.sectionExists("favoriteviews"));
  EXPECT_TRUE(ini.valueExists("FAVORITEVIEWS", "name_0"));
  EXPECT_FALSE(ini.valueExists("FavoriteViews", "Name_1"));
  EXPECT_EQ(ini.readSection("Settings"), (QStringList{"speedvector", "SkinName", "CoastFillColor"}));
}

TEST_F(IniFileTest, WritesKeepEverythingElse) {
  spit(file(), kWindowsFile);
  IniFile ini(file());
  ini.writeInteger("MAIN", "REFRESH", 300);     // existing key: changed in place, its spelling kept
  ini.writeString("Main", "Language", "de");    // new key: at the end of its section
  ini.writeBool("Details", "Grid", true);       // new section: at the end of the file
  EXPECT_EQ(slurp(file()),
            "; written on Windows\r\n"
            "[main]\r\n"
            "username = skipper \r\n"
            "Refresh=300\r\n"
            "Language=de\r\n"
            "\r\n"
            "[SETTINGS]\r\n"
            "speedvector=30\r\n"
            "SkinName=\"  Modern - Blue  \"\r\n"
            "CoastFillColor=$7BC5CC\r\n"
            "\r\n"
            "[FavoriteViews]\r\n"
            "Name_0=Home\r\n"
            "\r\n"
            "[Details]\r\n"
            "Grid=1\r\n");
  ini.eraseSection("favoriteVIEWS");
  ini.deleteKey("main", "username");
  EXPECT_FALSE(ini.sectionExists("FavoriteViews"));
  EXPECT_EQ(ini.readString("Main", "UserName", "gone"), "gone");
  EXPECT_EQ(ini.readInteger("Main", "Refresh", 0), 300);
  EXPECT_TRUE(ini.readBool("Details", "Grid", false));
  // A second object on the same file sees every write at once.
  EXPECT_EQ(IniFile(file()).readString("main", "language", ""), "de");
}

TEST_F(IniFileTest, IntegersAndBooleans) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"15", 15}, {" -3 ", -3}, {"+7", 7}, {"0x1F", 31}, {"$ff", 255}, {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"2147483648", 99}, {"12abc", 99}, {"", 99}, {"1.5", 99}, {"true", 99},
      {"99999999999999999999", 99},
  };
  for (const auto& c : cases) {
    spit(file(), std::string("[S]\nK=") + c.text + "\n");
    EXPECT_EQ(IniFile(file()).readInteger("S", "K", 99), c.expected) << c.text;
  }
  for (const auto& [text, expected] : {std::pair{"1", true}, {"0", false}, {"-5", true}, {"yes", true}}) {
    spit(file(), std::string("[S]\nK=") + text + "\n");
    EXPECT_EQ(IniFile(file()).readBool("S", "K", true), expected) << text;
  }
}

TEST_F(IniFileTest, FloatsAreLocaleFreeAndReadBackExactly) {
  tdw::setUserDecimalSeparator(u',');  // the user's number format must not reach the file
  IniFile ini(file());
  const double values[] = {0.1, -47.0987654, 1.0 / 3.0, 6366707.0 * M_PI, 1e-300, -0.0, 2.0, 123456789012345.678};
  for (double v : values) {
    ini.writeFloat("Pos", "X", v);
    EXPECT_EQ(slurp(file()).find(','), std::string::npos);
    EXPECT_EQ(ini.readFloat("Pos", "X", 42), v) << v;
  }
  tdw::setUserDecimalSeparator(u'.');
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {{"1.5", 1.5}, {"1,5", 1.5}, {" 2 ", 2}, {"-1e3", -1000}, {"1,000.5", 42}, {"abc", 42},
                        {"", 42}, {"nan", 42}, {"1,2,3", 42}};
  for (const auto& c : cases) {
    spit(file(), std::string("[S]\r\nF=") + c.text + "\r\n");
    EXPECT_EQ(IniFile(file()).readFloat("S", "F", 42), c.expected) << c.text;
  }
}

TEST_F(IniFileTest, TextsReadBackUnchanged) {
  IniFile ini(file());
  const QString values[] = {"plain", " padded ", "\"quoted\"", "'single'", "a=b=c", "[not a section]", "; not a comment",
                            QString::fromUtf8("Ümlaut € 日本"), "", "\"", "Modern - Blue"};
  for (const QString& v : values) {
    ini.writeString("Views", "Name_0", v);
    EXPECT_EQ(ini.readString("Views", "Name_0", "default"), v) << v.toStdString();
  }
  ini.writeString("Views", "Name_1", "two\r\nlines");
  EXPECT_EQ(ini.readString("Views", "Name_1", ""), "two  lines");
  EXPECT_EQ(ini.readSection("Views"), (QStringList{"Name_0", "Name_1"}));
  for (const auto& [section, key] : {std::pair<QString, QString>{"", "K"}, {"S]", "K"}, {"S", ""}, {"S", "a=b"},
                                     {"S", "[K"}, {"S\n", "K"}}) {
    EXPECT_THROW(ini.writeString(section, key, "v"), tdw::IniError) << section.toStdString() << key.toStdString();
  }
}

TEST_F(IniFileTest, NonUtf8FilesAreReadInTheWindowsCodePage) {
  spit(file(), "[Main]\r\nUserName=caf\xe9 \x80\r\n");
  EXPECT_EQ(IniFile(file()).readString("Main", "UserName", ""), QString::fromUtf8("café €"));
  spit(file(), "\xEF\xBB\xBF[Main]\nUserName=caf\xc3\xa9\n");  // UTF-8 with a byte-order mark
  EXPECT_EQ(IniFile(file()).readString("main", "UserName", ""), QString::fromUtf8("café"));
}

TEST_F(IniFileTest, MissingFilesGiveDefaultsAndFailedWritesRaise) {
  IniFile missing(file("none.ini"));
  EXPECT_EQ(missing.readInteger("Main", "Refresh", 60), 60);
  EXPECT_FALSE(missing.sectionExists("Main"));
  missing.eraseSection("Main");  // nothing to erase: no file is made
  EXPECT_FALSE(fs::exists(file("none.ini")));

  spit(file("plainfile"), "x");
  IniFile blocked(file("plainfile") / "tdw.ini");  // its folder is a file: nothing can be written there
  try {
    blocked.writeInteger("Main", "Refresh", 60);
    FAIL() << "no exception";
  } catch (const tdw::IniError& e) {
    EXPECT_NE(std::string(e.what()).find("tdw.ini"), std::string::npos) << e.what();
  }
}

TEST_F(IniFileTest, BatchWritesAllChangesOnceOrNone) {
  spit(file(), kWindowsFile);
  IniFile ini(file());
  ini.batch([](IniFile& f) {
    f.eraseSection("FavoriteViews");
    for (int n = 0; n < 50; ++n) f.writeString("FavoriteViews", QString("Name_%1").arg(n), QString("View %1").arg(n));
    EXPECT_EQ(f.readString("FavoriteViews", "Name_49", ""), "View 49");  // reads see the pending content
  });
  EXPECT_EQ(IniFile(file()).readSection("FavoriteViews").size(), 50);
  EXPECT_EQ(IniFile(file()).readString("Main", "UserName", ""), "skipper");

  const std::string before = slurp(file());
  EXPECT_THROW(ini.batch([](IniFile& f) {
    f.writeInteger("Main", "Refresh", 1);
    f.writeString("Bad]", "K", "v");
  }),
               tdw::IniError);
  EXPECT_EQ(slurp(file()), before);
  EXPECT_EQ(ini.readInteger("Main", "Refresh", 0), 120);  // the object works on the file again
}

TEST_F(IniFileTest, SnapshotAnswersAsTheFileDoes) {
  spit(file(), std::string(kWindowsFile) +
                   "[Settings]\r\n"            // a later copy of a section is not read
                   "SpeedVector=99\r\n"
                   "Other=1\r\n"
                   "[Dup]\r\nK=first\r\nk=second\r\nF=1,5\r\nH=0xFFFFFFFF\r\nBad=12abc\r\n"
                   "[Empty]\r\n"
                   "[unclosed\r\nStray=1\r\n");
  const IniFile ini(file());
  const tdw::IniSnapshot snap(ini);
  const std::pair<QString, QString> keys[] = {
      {"Main", "UserName"}, {"MAIN", "refresh"}, {"Settings", "SpeedVector"}, {"Settings", "Other"},
      {"settings", "SKINNAME"}, {"Dup", "K"}, {"dup", "F"}, {"Dup", "H"}, {"Dup", "Bad"}, {"Empty", "K"},
      {"unclosed", "Stray"}, {"Nowhere", "K"}, {" Main", "UserName"}, {"Main", " UserName"}};
  for (const auto& [section, key] : keys) {
    const std::string where = section.toStdString() + "/" + key.toStdString();
    EXPECT_EQ(snap.readString(section, key, "dflt"), ini.readString(section, key, "dflt")) << where;
    EXPECT_EQ(snap.readInteger(section, key, 7), ini.readInteger(section, key, 7)) << where;
    EXPECT_EQ(snap.readFloat(section, key, 7.5), ini.readFloat(section, key, 7.5)) << where;
    EXPECT_EQ(snap.readBool(section, key, true), ini.readBool(section, key, true)) << where;
    EXPECT_EQ(snap.valueExists(section, key), ini.valueExists(section, key)) << where;
    EXPECT_EQ(snap.sectionExists(section), ini.sectionExists(section)) << where;
    EXPECT_EQ(snap.readSection(section), ini.readSection(section)) << where;
  }
  EXPECT_EQ(snap.readString("Dup", "k", ""), "first");
  EXPECT_EQ(snap.readFloat("Dup", "F", 0), 1.5);

  // The snapshot is the content at the moment it was taken, inside a batch the pending one.
  IniFile(file()).batch([](IniFile& f) {
    f.writeString("Main", "UserName", "pending");
    EXPECT_EQ(tdw::IniSnapshot(f).readString("Main", "UserName", ""), "pending");
  });
  EXPECT_EQ(snap.readString("Main", "UserName", ""), "skipper");
}

TEST_F(IniFileTest, ReadsSeeEveryNewVersionOfTheFile) {
  // Reads of an unchanged file may share one parsed copy; any other version of the file is read again: one
  // renamed into place with the same size, one written in place to another size, one written by this class.
  spit(file(), "[Main]\r\nUserName=first\r\n");
  const IniFile ini(file());
  EXPECT_EQ(ini.readString("Main", "UserName", ""), "first");
  const auto reads = IniFile::fileReads();
  EXPECT_EQ(ini.readString("Main", "UserName", ""), "first");
  EXPECT_EQ(IniFile::fileReads(), reads);

  spit(file("other.ini"), "[Main]\r\nUserName=secnd\r\n");
  fs::rename(file("other.ini"), file());
  EXPECT_EQ(ini.readString("Main", "UserName", ""), "secnd");
  spit(file(), "[Main]\r\nUserName=the third\r\n");
  EXPECT_EQ(ini.readString("Main", "UserName", ""), "the third");
  EXPECT_EQ(tdw::IniSnapshot(ini).readString("Main", "UserName", ""), "the third");
  IniFile(file()).writeString("Main", "UserName", "fourth");
  EXPECT_EQ(ini.readString("Main", "UserName", ""), "fourth");
  fs::remove(file());
  EXPECT_EQ(ini.readString("Main", "UserName", "gone"), "gone");
}

TEST_F(IniFileTest, LongListsReadInAnyOrder) {
  // A list section of many keys, read in file order, backwards and with duplicates: the first of equal keys
  // counts wherever the reader stands.
  std::string text = "[List]\r\n";
  for (int i = 0; i < 3000; ++i) text += "Key_" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "key_7=duplicate\r\nKEY_2999=duplicate\r\n[After]\r\nKey_1=after\r\n";
  spit(file(), text);
  const tdw::IniSnapshot snap{IniFile(file())};
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(snap.readInteger("List", "Key_" + QString::number(i), -1), i) << i;
  for (int i = 2999; i >= 0; i -= 7) ASSERT_EQ(snap.readInteger("list", "KEY_" + QString::number(i), -1), i) << i;
  EXPECT_EQ(snap.readString("List", "Key_7", ""), "7");
  EXPECT_EQ(snap.readString("List", "Key_3000", "none"), "none");
  EXPECT_EQ(snap.readString("After", "Key_1", ""), "after");
  EXPECT_EQ(snap.readSection("List").size(), 3002);
}

TEST_F(IniFileTest, WriteSectionReplacesEveryCopyInOneWrite) {
  spit(file(), "[Keep]\r\nA=1\r\n[List]\r\nOld_0=x\r\n[Other]\r\nB=2\r\n[list]\r\nOld_1=y\r\n");
  IniFile ini(file());
  const auto writes = IniFile::fileWrites();
  ini.writeSection("List", {{"Name_0", " padded "}, {"Name_1", "two\nlines"}, {"Zoom_0", "6"}});
  EXPECT_EQ(IniFile::fileWrites() - writes, 1u);
  EXPECT_EQ(slurp(file()),
            "[Keep]\r\nA=1\r\n[Other]\r\nB=2\r\n\r\n[List]\r\nName_0=\" padded \"\r\nName_1=two lines\r\nZoom_0=6\r\n");
  EXPECT_EQ(ini.readString("List", "Name_0", ""), " padded ");
  ini.writeSection("List", {});  // an empty list leaves an empty section
  EXPECT_TRUE(ini.sectionExists("List"));
  EXPECT_TRUE(ini.readSection("List").isEmpty());
  EXPECT_EQ(ini.readInteger("Other", "B", 0), 2);
  EXPECT_THROW(ini.writeSection("List", {{"a=b", "v"}}), tdw::IniError);
  EXPECT_THROW(ini.writeSection("Bad]", {}), tdw::IniError);
  EXPECT_TRUE(ini.sectionExists("List"));  // a refused write changes nothing
}

// The change log window: the shipped log, a small fixture with styles, and files it cannot show.
#include "mainwindow/frmchangelog.h"

#include "support/containers.h"
#include "support/programfolder.h"

#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(ChangeLog, ShowsTheProgramFoldersLog) {
  tdw::test::ProgramFolder folder;
  tdw::test::writeFileBytes(folder.file("changelog.rtf"),
                            "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\b Version 2\\b0\\par Caf\\'e9 \\u8364? fixed.\\par}");
  TfrmChangeLog window;
  EXPECT_EQ(frmChangeLog, &window);
  EXPECT_EQ(window.windowTitle(), QString("Revision History"));
  EXPECT_TRUE(window.txtChangeLog->isReadOnly());
  EXPECT_EQ(window.txtChangeLog->toPlainText(), QString::fromUtf8("Version 2\nCaf\xC3\xA9 \xE2\x82\xAC fixed."));
  const QTextBlock first = window.txtChangeLog->document()->begin();
  EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(first.next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
}

TEST(ChangeLog, FilesItCannotShowLeaveItEmptyOrPlain) {
  tdw::test::ProgramFolder folder;
  {
    TfrmChangeLog window;  // no changelog.rtf
    EXPECT_TRUE(window.txtChangeLog->toPlainText().isEmpty());
    EXPECT_FALSE(window.LoadChangeLog(folder.file("missing.rtf")));
    fs::create_directories(folder.file("folder.rtf"));
    EXPECT_FALSE(window.LoadChangeLog(folder.file("folder.rtf")));
    EXPECT_TRUE(window.txtChangeLog->toPlainText().isEmpty());

    tdw::test::writeFileBytes(folder.file("plain.txt"), "Not RTF <b>at all</b> \xe9");
    EXPECT_TRUE(window.LoadChangeLog(folder.file("plain.txt")));
    EXPECT_EQ(window.txtChangeLog->toPlainText(), QString::fromUtf8("Not RTF <b>at all</b> \xC3\xA9"));

    tdw::test::writeFileBytes(folder.file("cut.rtf"), "{\\rtf1 Cut {\\b short");
    EXPECT_TRUE(window.LoadChangeLog(folder.file("cut.rtf")));
    EXPECT_EQ(window.txtChangeLog->toPlainText(), QString("Cut short"));
  }
}

TEST(ChangeLog, ShippedLogReadsCleanly) {
  const fs::path shipped = fs::path(TDW_PROGRAM_DIR) / "changelog.rtf";
  ASSERT_TRUE(fs::exists(shipped)) << "the data build installs " << shipped;
  TfrmChangeLog window;
  ASSERT_TRUE(window.LoadChangeLog(shipped));
  const QString text = window.txtChangeLog->toPlainText();
  EXPECT_TRUE(text.startsWith("Tidewise 6.17\n")) << text.toStdString();
  // Nothing of the format leaks into the text.
  for (const QChar c : {QChar('\\'), QChar('{'), QChar('}'), QChar(0xFFFD)}) EXPECT_FALSE(text.contains(c)) << int(c.unicode());
  int bullets = 0;
  for (QTextBlock block = window.txtChangeLog->document()->begin(); block.isValid(); block = block.next()) {
    if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc) ++bullets;
  }
  EXPECT_GE(bullets, 8);
  EXPECT_EQ(window.txtChangeLog->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

}  // namespace

// The skin manager over the skins that the build ships into the program folder.
#include "widgets/skins.h"

#include "core/globals.h"
#include "support/fakedialogs.h"
#include "support/programfolder.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <fstream>

namespace {

const QString kShipped = QStringLiteral(TDW_PROGRAM_DIR "/skins_brindlewick");

// Collects Qt's warnings, where a style sheet that does not parse or a missing picture is reported
// (the offscreen platform's own notice about window size hints aside).
QStringList* warnings = nullptr;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (warnings && type >= QtWarningMsg && !text.contains(QLatin1String("propagateSizeHints"))) warnings->append(text);
}

class Skins : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetSkinDirectory(kShipped);
    warnings = &warnings_;
    previous_ = qInstallMessageHandler(collect);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    warnings = nullptr;
    qApp->setStyleSheet(QString());
  }
  static QRgb pixelAt(QWidget& w, QPoint p) { return w.grab().toImage().pixel(p); }

  TSkinManager manager_;
  QStringList warnings_;
  QtMessageHandler previous_ = nullptr;
  tdw::test::FakeDialogs dialogs_;  // a fallback never asks or tells the user anything
};

TEST_F(Skins, EveryShippedSkinLoadsAndParses) {
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  layout->addWidget(new QProgressBar);
  window.show();
  for (const QString& name : TSkinManager::BuiltInSkins()) {
    SCOPED_TRACE(name.toStdString());
    manager_.SetSkinName(name);
    EXPECT_EQ(manager_.SkinName(), name);
    QFile file(kShipped + "/" + name + ".qss");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(file.readAll()));
    window.grab();  // the sheet is parsed when the widgets are polished
  }
  EXPECT_TRUE(warnings_.isEmpty()) << "warnings: " << warnings_.join(" / ").toStdString();
  for (const char* picture : {"arrow-down", "arrow-up", "arrow-down-off", "arrow-up-off"})
    EXPECT_EQ(QPixmap(QStringLiteral("skin:%1.png").arg(picture)).size(), QSize(9, 9)) << picture;
  EXPECT_EQ(TSkinManager::BuiltInSkins(), (QStringList{"Classic", "Modern - Blue", "Modern - Sliver"}));
}

TEST_F(Skins, SwitchingRestylesTheOpenWindows) {
  QDialog window;
  auto* button = new QPushButton(QStringLiteral("Search"), &window);
  button->setGeometry(10, 10, 120, 30);
  window.resize(140, 50);
  window.show();
  QList<QRgb> seen;
  for (const QString& name : TSkinManager::BuiltInSkins()) {
    manager_.SetSkinName(name);
    seen << pixelAt(*button, {60, 24});
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
}

TEST_F(Skins, UnknownOrMissingSkinsFallBackQuietly) {
  for (const char* name : {"Nonexistent", "", "../Modern - Blue", "/etc/passwd", ".hidden", "modern - blue x"}) {
    SCOPED_TRACE(name);
    manager_.SetSkinName(QString::fromLatin1(name));
    EXPECT_EQ(manager_.SkinName(), "Modern - Blue");
    EXPECT_FALSE(manager_.StyleSheet().isEmpty());
  }
  // A skin folder without the default skin: Qt's own look, still without an error.
  QTemporaryDir empty;
  manager_.SetSkinDirectory(empty.path());
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_EQ(manager_.SkinName(), "Modern - Blue");
  EXPECT_TRUE(manager_.StyleSheet().isEmpty());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  // An empty or oversized file is no skin either.
  std::ofstream(empty.filePath("Classic.qss").toStdString());
  std::ofstream(empty.filePath("Modern - Blue.qss").toStdString()) << std::string(2 << 20, ' ') << "QWidget{}";
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_TRUE(manager_.StyleSheet().isEmpty());
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(warnings_.isEmpty()) << "warnings: " << warnings_.join(" / ").toStdString();
}

TEST_F(Skins, TheCountdownGaugeFollowsTheSkin) {
  EXPECT_EQ(ProgressSkinFor("Modern - Blue"), "BUTTON");
  EXPECT_EQ(ProgressSkinFor("Classic"), "TOOLBAR");
  EXPECT_EQ(ProgressSkinFor("Modern - Sliver"), "TOOLBAR");
  EXPECT_EQ(ProgressSkinFor("modern - blue"), "TOOLBAR");

  QProgressBar gauge;
  gauge.setRange(0, 10);
  gauge.setValue(10);
  gauge.setTextVisible(false);
  gauge.resize(120, 16);
  gauge.show();
  QStringList namesSeen;
  manager_.BeforeChange = [&] {
    namesSeen << manager_.SkinName();
    SetSkinSection(&gauge, ProgressSkinFor(manager_.SkinName()));
  };
  manager_.SetSkinName(QStringLiteral("Modern - Blue"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "BUTTON");
  const QImage asButton = gauge.grab().toImage();
  manager_.SetSkinName(QStringLiteral("Classic"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "TOOLBAR");
  manager_.SetSkinName(QStringLiteral("no such skin"));
  EXPECT_EQ(gauge.property("skinSection").toString(), "BUTTON") << "the fallback is the default skin";
  EXPECT_EQ(namesSeen, (QStringList{"Modern - Blue", "Classic", "Modern - Blue"}));
  // Under the default skin the two sections look different.
  SetSkinSection(&gauge, QStringLiteral("TOOLBAR"));
  EXPECT_NE(gauge.grab().toImage(), asButton);
}

TEST_F(Skins, NamesFromTheFolderAndTheIniFile) {
  QTemporaryDir dir;
  for (const char* f : {"Night.qss", "classic.qss", ".hidden.qss", "notes.txt"})
    std::ofstream(dir.filePath(f).toStdString()) << "QWidget{}";
  manager_.SetSkinDirectory(dir.path());
  EXPECT_EQ(manager_.GetSkinNames(), (QStringList{"Classic", "Modern - Blue", "Modern - Sliver", "Night"}));

  tdw::test::ProgramFolder folder;
  EXPECT_EQ(ReadSkinName(folder.file("tdw.ini")), "Modern - Blue");
  std::ofstream(folder.file("tdw.ini")) << "[Settings]\r\nSkinName=Classic\r\n";
  EXPECT_EQ(ReadSkinName(folder.file("tdw.ini")), "Classic");
}

}  // namespace

// The quick help and about windows: the colour key, the about box's rows and memory, and Esc.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/translator.h"
#include "platform/color.h"
#include "support/fakedialogs.h"
#include "tools/frmabout.h"
#include "tools/frmquickhelp.h"

namespace {

TEST(AboutBox, RowsAndMemoryInWholeMebibytes) {
  EXPECT_EQ(MebibyteText(8ull << 30), "8192");
  EXPECT_EQ(MebibyteText((5ull << 20) + 524288), "6");
  EXPECT_EQ(MebibyteText((5ull << 20) + 524287), "5");
  EXPECT_EQ(MebibyteText(0), "0");
  const QString savedUser = params.userName.get();
  params.userName = QString();
  params.winVer = QStringLiteral("Linux 6.1.0");
  screenText = QStringLiteral("1920 x 1080");
  TfrmAbout about;
  about.memoryStatus = [] { return TMemoryStatus{8ull << 30, (1000ull << 20) + 524288}; };
  about.show();
  about.runActivateForTest();
  EXPECT_EQ(about.lblTitle->text(), ApplicationTitle());
  EXPECT_EQ(about.lblUserName->text(), "");  // no account name: an empty row
  EXPECT_EQ(about.lblOS->text(), "Linux 6.1.0");
  EXPECT_EQ(about.lblScreen->text(), "1920 x 1080");
  EXPECT_EQ(about.lblMemTotal->text(), "8192 MB");
  EXPECT_EQ(about.lblMemAvail->text(), "1001 MB");
  EXPECT_EQ(memTotalText, "8192");
  EXPECT_EQ(memAvailText, "1001");
  EXPECT_GT(SystemMemoryStatus().total, 0u);
  QTest::keyClick(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());
  params.userName = savedUser;
}

TEST(QuickHelp, ColourKeyAndEscape) {
  TfrmQuickHelp help;
  help.show();
  EXPECT_EQ(help.pnlTanker->palette().color(QPalette::Window), QColor(255, 128, 0));
  EXPECT_EQ(help.pnlWiG_HSC->palette().color(QPalette::Window), QColor(0, 128, 0));
  EXPECT_EQ(help.pnlHazMat->text(), "HAZMAT");
  EXPECT_EQ(help.pnlCargo->size(), QSize(110, 25));
  QTest::keyClick(&help, Qt::Key_Escape);
  EXPECT_FALSE(help.isVisible());
}

}  // namespace

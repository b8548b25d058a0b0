// The frames laid over the chart: what they show, and how they come and go.
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "chart/frameatondetails.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/frameerrormessage.h"
#include "platform/textformat.h"
#include "widgets/framenotes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The global settings are reset before and after each test, because the frames read them (utcTime)
// and write them (dimScreen); host is a 1000 x 700 parent for frames shown over it.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = TSETTINGS{};
    host = std::make_unique<QWidget>();
    host->resize(1000, 700);
  }
  void TearDown() override {
    host.reset();
    settings = TSETTINGS{};
  }
  std::unique_ptr<QWidget> host;
};

TEST_F(Frames, AtonDetailsShowTheRecord) {
  TCountryInfo country;
  country.name = QStringLiteral("Germany");
  country.flag = QImage(23, 13, QImage::Format_ARGB32);
  country.flag.fill(Qt::red);
  // Slot 211 is saved and pointed at a local country for the test, then restored at the end. The
  // first six cases use MMSIs 992111xxx and show Germany, while 991991111 is expected to find no
  // country and no flag.
  TCountryInfo* saved = CountryTable[211];
  CountryTable[211] = &country;

  struct Case {
    const char* what;
    std::uint32_t mmsi;
    int type;
    int epfd;
    const char* name;  // up to 36 bytes, not always terminated
    bool utc;
    const char* typeText;
    const char* epfdText;
    const char* shownName;
    const char* flagText;
    bool flag;
  };
  const Case cases[] = {
      {"light vessel, Galileo, UTC", 992111111, 31, 8, "LIGHT VESSEL", true, "Light Vessel / LANBY / Rigs", "Galileo",
       "LIGHT VESSEL", "Germany", true},
      {"default type, undefined device", 992111112, 0, 0, "", false, "Default (not specified)", "Undefined (default)", "",
       "Germany", true},
      {"a device without a name", 992111113, 9, 15, "X", true, "Beacon, Cardinal N", "Undefined (default)", "X",
       "Germany", true},
      {"markup is text", 992111114, 2, 1, "<b>RACON</b>", true, "RACON", "GPS", "<b>RACON</b>", "Germany", true},
      {"8-bit name", 992111115, 5, 7, "K\xF8" "benhavn", true, "Light, without sectors", "Surveyed", "K\u00F8benhavn",
       "Germany", true},
      {"a full name field", 992111116, 6, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", true, "Light, with sectors",
       "Combined GPS/GLONASS", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "Germany", true},
      {"unknown country", 991991111, 20, 2, "N", true, "Cardinal Mark N", "GLONASS", "N", "", false},
  };
  TframeAtonDetails frame;
  EXPECT_TRUE(frame.Dismissed);
  EXPECT_EQ(frame.size(), QSize(276, 130));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.utcTime = c.utc;
    aton_s aton;
    aton.MMSI = c.mmsi;
    aton.time = 1700000000;
    aton.atonType = static_cast<std::uint8_t>(c.type);
    aton.epfd = static_cast<std::uint8_t>(c.epfd);
    // Only the text's bytes are copied, never a terminator, so the 36-character case fills the
    // name field with none.
    std::memcpy(aton.name, c.name, std::min(std::strlen(c.name), sizeof aton.name));
    frame.ShowAton(aton);
    EXPECT_EQ(frame.lblAtonName->text(), QString::fromUtf8(c.shownName));
    // Plain text keeps a name such as "<b>RACON</b>" from being read as markup.
    EXPECT_EQ(frame.lblAtonName->textFormat(), Qt::PlainText);
    EXPECT_EQ(frame.lblAtonType->text(), QString::fromUtf8(c.typeText));
    EXPECT_EQ(frame.lblAtonEPFD->text(), QString::fromUtf8(c.epfdText));
    EXPECT_EQ(frame.lblAtonMMSI->text(), QString::number(c.mmsi));
    // The local-time case is built with the same conversion and format the frame uses, so the test
    // holds in any time zone.
    const QString time = c.utc ? QStringLiteral("14-Nov-2023 22:13 UTC")
                               : tdw::FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn"), UnixToDateTime(1700000000, false));
    EXPECT_EQ(frame.lblAtonTime->text(), time);
    EXPECT_EQ(frame.lblAtonFlag->text(), QString::fromUtf8(c.flagText));
    // A flag picture is set only when the country is known.
    EXPECT_EQ(!frame.imgAtonFlag->pixmap().isNull(), c.flag);
  }
  CountryTable[211] = saved;
}

TEST_F(Frames, ErrorFrameComesAndGoesInTheChartCorner) {
  TframeErrorMessage frame;
  EXPECT_EQ(frame.size(), QSize(416, 196));
  EXPECT_FALSE(frame.Shown());
  const QRect panel(10, 40, 700, 500);
  // Each shown code, including an unknown 42, places the frame in the panel's bottom-right corner
  // with a 5-pixel margin: 10+700-416-5 = 289 and 40+500-196-5 = 339.
  for (const int code : {0, 1, 3, 5, 42}) {
    SCOPED_TRACE(code);
    frame.ShowOn(host.get(), panel, code);
    EXPECT_TRUE(frame.Shown());
    EXPECT_EQ(frame.parentWidget(), host.get());
    EXPECT_EQ(frame.pos(), QPoint(10 + 700 - 416 - 5, 40 + 500 - 196 - 5));
    const TError error = translateError(code);
    EXPECT_EQ(frame.lblTitle->text(), error.value);
    EXPECT_EQ(frame.lblMsg->text(), error.hint);
    EXPECT_EQ(frame.lblTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(frame.lblMsg->textFormat(), Qt::PlainText);
  }
  // Place re-anchors to a new rectangle by the same rule, giving 479, 399.
  frame.Place(QRect(0, 0, 900, 600));
  EXPECT_EQ(frame.pos(), QPoint(900 - 416 - 5, 600 - 196 - 5));
  // A negative code hides the frame but leaves it a child of the host.
  frame.ShowOn(host.get(), panel, -1);
  EXPECT_FALSE(frame.Shown());
  EXPECT_EQ(frame.parentWidget(), host.get());  // hidden, never a window of its own
  EXPECT_FALSE(frame.isWindow());
}

TEST_F(Frames, NotesMemoKeepsAtMost1024Characters) {
  TframeNotes frame;
  EXPECT_EQ(frame.size(), QSize(336, 474));
  EXPECT_EQ(frame.lblVesselName->text(), QStringLiteral("Add / Edit user note"));
  struct Case {
    int length;
    int kept;
  };
  // Up to 1024 characters are kept whole; 1500 is cut to 1024, and the caret always ends after the
  // kept text.
  for (const Case c : {Case{0, 0}, Case{200, 200}, Case{1023, 1023}, Case{1024, 1024}, Case{1500, 1024}}) {
    SCOPED_TRACE(c.length);
    frame.SetText(QString(c.length, QLatin1Char('a')));
    EXPECT_EQ(frame.Text().size(), c.kept);
    EXPECT_EQ(frame.lblChars->text(), QStringLiteral("%1 / 1024").arg(c.kept));
    EXPECT_EQ(frame.sMemo1->textCursor().position(), c.kept);  // caret at the end
  }
  // Typing and pasting into a full memo take nothing more.
  frame.sMemo1->insertPlainText(QStringLiteral("b"));
  EXPECT_EQ(frame.Text(), QString(1024, QLatin1Char('a')));
  // Inserting 50 characters at position 10 into 1000 gives 1050; the 26 over the limit go from the
  // end, so the inserted run stays whole and the caret ends at 60.
  frame.SetText(QString(1000, QLatin1Char('a')));
  QTextCursor cursor = frame.sMemo1->textCursor();
  cursor.setPosition(10);
  frame.sMemo1->setTextCursor(cursor);
  frame.sMemo1->insertPlainText(QString(50, QLatin1Char('c')));
  EXPECT_EQ(frame.Text().size(), 1024);
  EXPECT_EQ(frame.Text().mid(10, 50), QString(50, QLatin1Char('c')));
  EXPECT_EQ(frame.lblChars->text(), QStringLiteral("1024 / 1024"));
  EXPECT_EQ(frame.sMemo1->textCursor().position(), 60);
}

TEST_F(Frames, DimmingFollowsTheTrackBarAndTogglesAboveTheStatusBar) {
  TframeDimScreen frame;
  EXPECT_EQ(frame.size(), QSize(45, 240));
  EXPECT_EQ(frame.trackBar->minimum(), 0);
  // The slider runs from 0 to 204, and each value is written straight into settings.dimScreen.
  EXPECT_EQ(frame.trackBar->maximum(), 204);
  EXPECT_EQ(frame.trackBar->tickPosition(), QSlider::NoTicks);
  for (const int position : {100, 204, 0}) {
    frame.trackBar->setValue(position);
    EXPECT_EQ(settings.dimScreen, position);
  }
  // The frame sits 1 pixel right of x = 300 and ends 2 pixels above y = 650: 650-2-240 = 408. A
  // second call with the same place hides it.
  frame.Toggle(host.get(), 300, 650);
  EXPECT_TRUE(frame.Shown());
  EXPECT_EQ(frame.pos(), QPoint(301, 650 - 2 - 240));
  frame.Toggle(host.get(), 300, 650);
  EXPECT_FALSE(frame.Shown());
}

}  // namespace

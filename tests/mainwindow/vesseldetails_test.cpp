// The details panel's texts and states, without the window: fields, thumbnail, enabled commands,
// notes, "copy all" and the rows of the My Ships list.
#include "mainwindow/vesseldetails.h"

#include "mainwindow/myshipslist.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/vessels.h"
#include "platform/color.h"
#include "platform/textformat.h"
#include "tools/myshiprecord.h"

#include <QImage>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kDeg(QChar(0x00B0));

class VesselDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = TSETTINGS{};
    settings.utcTime = true;
    tdw::setUserDecimalSeparator(QLatin1Char('.'));
    params.lastUpdate = 0;
    currentRefPoint = -1;
    refPoints.clear();
    tileMode = false;
  }
  void TearDown() override {
    settings = TSETTINGS{};
    params.lastUpdate = 0;
    currentRefPoint = -1;
    refPoints.clear();
    tdw::setUserDecimalSeparator(QLatin1Char('.'));
  }

  static CVessel vessel() {
    CVessel v;
    v.MMSI = 211000001;
    v.SetLat(54.5);
    v.SetLon(10.25);
    v.SetCourse(123.4);
    v.SetSpeed(12.5);
    v.heading = 120;
    v.IMO = 9123456;
    v.shipType = 70;
    v.dimA = 100;
    v.dimB = 20;
    v.dimC = 5;
    v.dimD = 15;
    v.draught = 73;
    v.SetName(QStringLiteral("NORDIC STAR"));
    v.SetCallSign(QStringLiteral("DABC"));
    v.SetDestination(QStringLiteral("HAMBURG"));
    v.SetDestPort(QStringLiteral("DEHAM"));
    v.eta = (7 << 16) | (14 << 11) | (6 << 6) | 30;
    v.reportTime = 1700000000;
    return v;
  }
};

TEST_F(VesselDetails, FieldsOfTheTable) {
  const TVesselDetailsTexts t = VesselDetailsTexts(vessel());
  EXPECT_EQ(t.name, QStringLiteral("NORDIC STAR"));
  EXPECT_EQ(t.type, GetShipTypeName(70));
  EXPECT_EQ(t.destination, QStringLiteral("HAMBURG"));
  EXPECT_TRUE(t.destinationLink);
  EXPECT_EQ(t.eta, FormatEta(vessel().eta));
  EXPECT_EQ(t.mmsi, QStringLiteral("211000001"));
  EXPECT_EQ(t.imo, QStringLiteral("9123456"));
  EXPECT_EQ(t.callSign, QStringLiteral("DABC"));
  EXPECT_EQ(t.draught, QStringLiteral("7.3 m"));
  EXPECT_EQ(t.size, QStringLiteral("120 x 20"));
  EXPECT_EQ(t.latitude, LatToDMS(54.5, 0));
  EXPECT_EQ(t.longitude, LonToDMS(10.25, 0));
  EXPECT_EQ(t.course, QStringLiteral("123.4") + kDeg);
  EXPECT_EQ(t.speed, QStringLiteral("12.5 kn"));
  EXPECT_EQ(t.heading, QStringLiteral("120") + kDeg);
  EXPECT_EQ(t.rateOfTurn, QStringLiteral("0 ") + kDeg + QStringLiteral("/min "));
  EXPECT_EQ(t.bearing, QStringLiteral("N/A"));
  EXPECT_EQ(t.range, QStringLiteral("N/A"));
  EXPECT_EQ(t.timeStamp, QStringLiteral("22:13 UTC"));  // no snapshot time yet: no age
  EXPECT_FALSE(t.satellite);

  CVessel blank = vessel();
  blank.SetName(QString());
  blank.SetCallSign(QString());
  blank.SetDestPort(QString());
  blank.draught = 0;
  blank.sart = true;
  const TVesselDetailsTexts b = VesselDetailsTexts(blank);
  EXPECT_EQ(b.name, QStringLiteral("?"));
  EXPECT_EQ(b.callSign, QStringLiteral("?"));
  EXPECT_FALSE(b.destinationLink);
  EXPECT_EQ(b.draught, QStringLiteral("?"));
  EXPECT_EQ(b.type, QStringLiteral("SART"));

  // Seen without a position yet: no 0 N 0 E, and no bearing or range from a reference point.
  refPoints.emplace_back();
  currentRefPoint = 0;
  CVessel lost = vessel();
  lost.hasPosition = false;
  const TVesselDetailsTexts n = VesselDetailsTexts(lost);
  EXPECT_EQ(n.latitude, QStringLiteral("?"));
  EXPECT_EQ(n.longitude, QStringLiteral("?"));
  EXPECT_EQ(n.bearing, QStringLiteral("N/A"));
}

TEST_F(VesselDetails, NumberTexts) {
  struct Case {
    const char* what;
    QString got;
    QString want;
  };
  settings.speedKmh = false;
  const Case knots[] = {
      {"101.9 kn shown", SpeedOverGroundText(101.9), QStringLiteral("101.9 kn")},
      {"102 kn not", SpeedOverGroundText(102.0), QStringLiteral("?")},
      {"course 359.9", CourseOverGroundText(359.9), QStringLiteral("359.9") + kDeg},
      {"course 360", CourseOverGroundText(360), QStringLiteral("?")},
      {"heading 359", HeadingText(359), QStringLiteral("359") + kDeg},
      {"heading 360", HeadingText(360), QStringLiteral("?")},
      {"heading 511", HeadingText(511), QStringLiteral("?")},
      {"draught 1", DraughtText(1), QStringLiteral("0.1 m")},
      {"draught 255", DraughtText(255), QStringLiteral("25.5 m")},
      {"ROT 0/0", RateOfTurnText(0, 0), QStringLiteral("0 ") + kDeg + QStringLiteral("/min ")},
      {"ROT 0/+5", RateOfTurnText(0, 5), QStringLiteral("5 ") + kDeg + QStringLiteral("/min S")},
      {"ROT 0/-7", RateOfTurnText(0, -7), QStringLiteral("7 ") + kDeg + QStringLiteral("/min P")},
      {"ROT 1/+", RateOfTurnText(1, 127), QStringLiteral(">10 ") + kDeg + QStringLiteral("/min S")},
      {"ROT 1/-", RateOfTurnText(1, -127), QStringLiteral(">10 ") + kDeg + QStringLiteral("/min P")},
      {"ROT 1/0", RateOfTurnText(1, 0), QStringLiteral("no turn")},
      {"ROT 2", RateOfTurnText(2, 3), QStringLiteral("?")},
      {"ROT 3", RateOfTurnText(3, 3), QString()},
  };
  for (const Case& c : knots) EXPECT_EQ(c.got, c.want) << c.what;

  settings.speedKmh = true;
  EXPECT_EQ(SpeedOverGroundText(10), QStringLiteral("18.5 km/h"));
  EXPECT_EQ(SpeedOverGroundText(101.9), QStringLiteral("188.7 km/h"));
  EXPECT_EQ(SpeedOverGroundText(102), QStringLiteral("?"));
  tdw::setUserDecimalSeparator(QLatin1Char(','));
  EXPECT_EQ(SpeedOverGroundText(10), QStringLiteral("18,5 km/h"));
  EXPECT_EQ(DraughtText(73), QStringLiteral("7,3 m"));
}

TEST_F(VesselDetails, ReportTimeAndAge) {
  struct Case {
    std::uint32_t lastUpdate;
    bool utc;
    const char* tail;
  };
  const std::uint32_t t0 = 1700000000;  // 22:13:20 UTC
  const Case cases[] = {
      {t0 + 59 * 60 + 59, true, " (59 minutes ago)"},
      {t0 + 60 * 60, true, " (01:00h ago)"},
      {t0 + 25 * 3600 + 7 * 60, true, " (25:07h ago)"},
      {t0, true, " (0 minutes ago)"},
      {0, true, ""},        // no snapshot time yet
      {t0 - 5, true, ""},   // a live report newer than the last snapshot
      {t0 + 120, false, " (2 minutes ago)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastUpdate);
    settings.utcTime = c.utc;
    const QString head = c.utc ? QStringLiteral("22:13 UTC")
                               : tdw::FormatDateTime(QStringLiteral("hh:nn"), UnixToDateTime(t0, false));
    EXPECT_EQ(ReportTimeText(t0, c.lastUpdate), head + QString::fromLatin1(c.tail));
  }
}

TEST_F(VesselDetails, BearingAndRangeFromTheReferencePointOnBothChartKinds) {
  TREFPOINT ref;
  ref.point.SetLat(54.5);
  ref.point.SetLon(9.25);  // one degree west of the vessel, stored in Mercator metres
  refPoints = {ref};
  currentRefPoint = 0;
  for (const bool tiles : {false, true}) {
    SCOPED_TRACE(tiles);
    tileMode = tiles;
    const TVesselDetailsTexts t = VesselDetailsTexts(vessel());
    EXPECT_EQ(t.bearing, QStringLiteral("90") + kDeg);
    EXPECT_EQ(t.range, FormatDistance(GreatCircleDistance(54.5, 9.25, 54.5, 10.25) * 0.5399568034557235) +
                           QStringLiteral(" NM"));
  }
  tileMode = false;
}

TEST_F(VesselDetails, ThumbnailByImoOrMmsi) {
  struct Case {
    std::uint32_t imo;
    std::int64_t byImo;
    std::int64_t byMmsi;
  };
  for (const Case c : {Case{999999, -1, 211000001}, Case{1000000, 1000000, -1}, Case{9999999, 9999999, -1},
                       Case{10000000, -1, 211000001}, Case{0, -1, 211000001}}) {
    SCOPED_TRACE(c.imo);
    const TThumbRequest r = ThumbnailRequestFor(211000001, c.imo);
    EXPECT_EQ(r.imo, c.byImo);
    EXPECT_EQ(r.mmsi, c.byMmsi);
  }
}

TEST_F(VesselDetails, EnabledStates) {
  struct Case {
    const char* what;
    std::int64_t mmsi;
    bool found;
    std::uint32_t imo;
    bool myShip;
    std::int32_t selected;
    std::uint16_t mid;
    TDetailsEnabled want;  // track, info, thumb, popup track, info, note, add, trigger
  };
  const Case cases[] = {
      {"a vessel", 211000001, true, 9123456, false, 211000001, 211, {true, true, true, true, true, true, true, true}},
      {"a My Ships vessel", 211000001, true, 9123456, true, 211000001, 211,
       {true, true, true, true, true, true, false, true}},
      {"IMO 999999", 211000001, true, 999999, false, 211000001, 211, {true, true, true, true, true, true, true, false}},
      {"IMO 10000000", 211000001, true, 10000000, false, 211000001, 211,
       {true, true, true, true, true, true, true, false}},
      {"a SART", 970000001, true, 0, false, 970000001, 1099, {true, false, false, true, true, true, true, false}},
      {"the sea, nothing selected before", -1, false, 0, false, -1, 0,
       {false, false, false, false, false, false, false, false}},
      {"the sea, a vessel selected before", -1, false, 0, false, 211000001, 211,
       {true, true, true, false, false, false, false, false}},
      {"a vessel the store lost", 211000002, false, 9123456, false, 211000001, 211,
       {true, true, true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDetailsEnabled e = DetailsEnabledStates(c.mmsi, c.found, c.imo, c.myShip, c.selected, c.mid);
    EXPECT_EQ(e.btnTrack, c.want.btnTrack);
    EXPECT_EQ(e.btnInfo, c.want.btnInfo);
    EXPECT_EQ(e.imgThumb, c.want.imgThumb);
    EXPECT_EQ(e.popupShipTrack, c.want.popupShipTrack);
    EXPECT_EQ(e.popupShipInfo, c.want.popupShipInfo);
    EXPECT_EQ(e.popupUserNote, c.want.popupUserNote);
    EXPECT_EQ(e.popupAddToMyShips, c.want.popupAddToMyShips);
    EXPECT_EQ(e.popupDefineTrigger, c.want.popupDefineTrigger);
  }
}

TEST_F(VesselDetails, UserNoteIsAddedReplacedOrDeleted) {
  struct Case {
    const char* what;
    bool existing;  // the frame edits the vessel's note "old"
    const char* memo;
    bool saved;
    const char* after;  // the note afterwards, null: none
  };
  const Case cases[] = {
      {"blank deletes", true, "   \n ", true, nullptr},
      {"same text saves nothing", true, "  old ", false, "old"},
      {"changed text replaces", true, "new text", true, "new text"},
      {"new text is added", false, " fresh\n", true, "fresh"},
      {"blank and absent saves nothing", false, " ", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::uint32_t, QString> notes{{5, QStringLiteral("other")}};
    std::optional<std::uint32_t> entry;
    if (c.existing) {
      notes[7] = QStringLiteral("old");
      entry = 7u;
    }
    EXPECT_EQ(ApplyUserNote(notes, entry, 7, QString::fromUtf8(c.memo)), c.saved);
    if (c.after) {
      ASSERT_EQ(notes.count(7), 1u);
      EXPECT_EQ(notes[7], QString::fromUtf8(c.after));
      EXPECT_EQ(entry, std::optional<std::uint32_t>(7));
    } else {
      EXPECT_EQ(notes.count(7), 0u);
      EXPECT_FALSE(entry);
    }
    EXPECT_EQ(notes[5], QStringLiteral("other"));
  }

  const TNoteButton none = NoteButtonFor(nullptr);
  EXPECT_FALSE(none.hasNote);
  EXPECT_EQ(none.imageIndex, 36);
  const QString longNote = QString(150, QLatin1Char('a')) + QString(100, QLatin1Char('b'));
  const TNoteButton some = NoteButtonFor(&longNote);
  EXPECT_TRUE(some.hasNote);
  EXPECT_EQ(some.imageIndex, 37);
  EXPECT_EQ(some.hint, longNote.left(200));
}

TEST_F(VesselDetails, CopyAllText) {
  TDetailsCaptions c;
  c.name = QStringLiteral("N");
  c.country = QStringLiteral("C");
  c.type = QStringLiteral("T");
  c.imo = QStringLiteral("I");
  c.mmsi = QStringLiteral("M");
  c.callSign = QStringLiteral("S");
  c.size = QStringLiteral("Z");
  c.draught = QStringLiteral("D");
  c.destination = QStringLiteral("P");
  c.eta = QStringLiteral("E");
  c.latitude = QStringLiteral("LA");
  c.longitude = QStringLiteral("LO");
  c.course = QStringLiteral("CO");
  c.speed = QStringLiteral("SP");
  EXPECT_EQ(CopyAllText(c, QStringLiteral("NOW")),
            QStringLiteral("Name:       \tN\r\nCountry:    \tC\r\nType:       \tT\r\nIMO:        \tI\r\n"
                           "MMSI:       \tM\r\nCallSign:   \tS\r\nSize:       \tZ\r\nDraught:    \tD\r\n"
                           "Destination:\tP\r\nETA:        \tE\r\n            \t-----------------\r\n"
                           "Latitude:   \tLA\r\nLongitude:  \tLO\r\nCourse:     \tCO\r\nSpeed:      \tSP\r\n"
                           "Timestamp:  \tNOW\r\n"));
}

TEST_F(VesselDetails, MyShipRows) {
  CVessels* const previous = vessels;
  static CVessels* store = new CVessels();
  vessels = store;
  vessels->Clear();
  CVessel with = vessel(), noEta = vessel(), noDest = vessel();
  noEta.eta = 0;
  noDest.SetDestination(QString());
  ASSERT_TRUE(vessels->AddOrUpdate(1, with, true));
  ASSERT_TRUE(vessels->AddOrUpdate(2, noEta, true));
  ASSERT_TRUE(vessels->AddOrUpdate(3, noDest, true));
  struct Case {
    const char* what;
    std::uint32_t mmsi;
    bool inStore;
    bool selected;
    QString second;
    bool bold;
    std::uint32_t background;
  };
  const Case cases[] = {
      {"destination and ETA", 1, true, false, QStringLiteral("HAMBURG / ") + FormatEta(with.eta), true, 14548957},
      {"destination, no ETA", 2, true, false, QStringLiteral("HAMBURG"), true, 14548957},
      {"no destination", 3, true, false, QStringLiteral("Unknown"), true, 14548957},
      {"marked but gone", 4, true, false, QStringLiteral("Unknown"), true, 14548957},
      {"not in the store", 1, false, false, QStringLiteral("N/A"), false, 15724527},
      {"chosen, in the store", 1, true, true, QStringLiteral("HAMBURG / ") + FormatEta(with.eta), true,
       14548957 - 0x111111},
      {"chosen, absent", 5, false, true, QStringLiteral("N/A"), false, 15724527 - 0x111111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMyShipRecord record;
    record.MMSI = c.mmsi;
    record.inStore = c.inStore ? 1 : 0;
    const TMyShipRow row = MyShipRowLook(QStringLiteral("SHIP"), record, c.selected);
    EXPECT_EQ(row.first, QStringLiteral("SHIP"));
    EXPECT_EQ(row.second, c.second);
    EXPECT_EQ(row.bold, c.bold);
    EXPECT_EQ(row.background, c.background);
  }
  vessels->Clear();
  vessels = previous;
}

TEST_F(VesselDetails, MyShipsListFillsFromTheGroupAndTheStore) {
  CVessels* const previous = vessels;
  static CVessels* store = new CVessels();
  vessels = store;
  vessels->Clear();
  CVessel a = vessel(), b = vessel();
  b.IMO = 9000001;
  ASSERT_TRUE(vessels->AddOrUpdate(100, a, true));
  ASSERT_TRUE(vessels->AddOrUpdate(200, b, true));

  QTreeWidget tree;
  auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Ships (default)")});
  TMyShipRecord records[3];
  records[0].MMSI = 200;  // IMO missing: taken from the store
  records[1].MMSI = 300;  // not in the store
  records[1].inStore = 1;
  records[2].MMSI = 100;
  records[2].IMO = 1234567;  // kept
  const char* names[] = {"BRAVO", "CHARLIE", "ALPHA"};
  for (int i = 0; i < 3; ++i) SetMyShipRecord(new QTreeWidgetItem(group, QStringList{QString::fromLatin1(names[i])}), &records[i]);

  QListWidget list;
  list.setItemDelegate(new TMyShipsDelegate(&list));
  list.resize(200, 120);
  FillMyShipsList(&list, group);
  ASSERT_EQ(list.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.item(i)->text(), QString::fromLatin1(names[i]));
    const std::optional<TMyShipRecord> copy = MyShipsListRecord(&list, i);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->MMSI, records[i].MMSI);
  }
  EXPECT_EQ(MyShipsListRecord(&list, 0)->IMO, 9000001u);  // the rows copy what the fill wrote
  EXPECT_EQ(MyShipsListRecord(&list, 1)->inStore, 0);
  EXPECT_EQ(records[0].inStore, 1);
  EXPECT_EQ(records[0].IMO, 9000001u);
  EXPECT_EQ(records[1].inStore, 0);
  EXPECT_EQ(records[2].inStore, 1);
  EXPECT_EQ(records[2].IMO, 1234567u);
  EXPECT_FALSE(MyShipsListRecord(&list, 3));

  // Rows 30 pixels high, tinted by the store.
  EXPECT_EQ(list.visualItemRect(list.item(1)).height(), TMyShipsDelegate::kRowHeight);
  const QImage shot = list.viewport()->grab().toImage();
  const QRect r0 = list.visualItemRect(list.item(0)), r1 = list.visualItemRect(list.item(1));
  EXPECT_EQ(QColor(shot.pixel(r0.right() - 3, r0.top() + 3)), tdw::winColorToQColor(kMyShipInStoreColor));
  EXPECT_EQ(QColor(shot.pixel(r1.right() - 3, r1.top() + 3)), tdw::winColorToQColor(kMyShipAbsentColor));
  EXPECT_EQ(QColor(shot.pixel(r1.right() - 3, r1.top() + r1.height() - 2)), tdw::winColorToQColor(kMyShipRuleColor));

  FillMyShipsList(&list, nullptr);
  EXPECT_EQ(list.count(), 0);
  vessels->Clear();
  vessels = previous;
}

}  // namespace

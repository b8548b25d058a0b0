// The notifications window against the stand-in server: rules added, updated and deleted through the
// controls, the presets of the openers, the contact checks, the zone map and the rule grid's order.
#include "tools/frmtriggers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cjson/cJSON.h>

#include <memory>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/translator.h"
#include "dataserver/infokinds_fixture.h"
#include "support/fakedialogs.h"
#include "support/qt_printers.h"
#include "tools/frmportimage.h"
#include "toolwindow_fixture.h"

using namespace tdw::triggers;

namespace {

// One request the window sent, as the fixture's Query hook recorded it: its kind and its printed
// query. Tests read these back in send order through sentOf.
struct Sent {
  int kind;
  std::string query;  // the printed "query" member, "<none>" without one
};

using infotest::QueryOf;

// Each test gets a fresh window whose Query hook records every request and then answers it. Kinds
// listed in canned get the canned text; all other kinds go on to ServerQuery. The map window is
// counted rather than shown, and FakeDialogs answers and records the questions, messages and
// inputs.
class TriggersWindow : public tdw::test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    // The map window is created before the notifications window, and TearDown destroys the two in
    // the reverse order.
    portImage_ = std::make_unique<TfrmPortImage>();
    window_ = std::make_unique<TfrmTriggers>();
    // The request is recorded before it is answered, so requests that fail still count in sentOf.
    window_->Query = [this](ServerRequest& r) {
      sent.push_back({r.kind, QueryOf(r.body)});
      if (auto it = canned.find(r.kind); it != canned.end()) {
        r.output = it->second;
        // A canned empty string makes the hook return false, which the window treats as a failed
        // request. Tests use this to simulate a failed load, for example rkCurrentTriggers set to
        // "".
        return !r.output.empty();
      }
      return ServerQuery(r);
    };
    // Only counts the calls, so tests can check that the map window would show even when its
    // picture is empty.
    window_->showPortImage = [this] { portImageShown++; };
  }
  void TearDown() override {
    window_.reset();
    portImage_.reset();
    ToolWindowFixture::TearDown();
  }

  TfrmTriggers& w() { return *window_; }
  // show followed by runActivateForTest stands for one showing of the window. The window loads
  // once per showing, so open after hide loads again.
  void open() {
    w().show();
    w().runActivateForTest();
  }

  // The zones of the stand-in server.
  std::vector<TTrigger> zones() { return w().Zones.Zones(); }
  // Returns the first port zone whose country has a name. It throws rather than asserting, because
  // gtest's ASSERT macros only work in functions that return void, and this one returns a
  // reference.
  const TTrigger& firstPort() {
    for (const auto& z : w().Zones.Zones())
      if (z.TYPE == PortZone && !CountryNameOf(z.MID).isEmpty()) return z;
    throw std::runtime_error("no port zone");
  }
  // The IMO number of a vessel that Pick chooses with a valid number. Save stays disabled until
  // edtIMO holds a valid one.
  std::uint32_t someImo() {
    return Pick([](const tdw::SimVessel& v) { return ImoIsValid(v.imo); }).imo;
  }

  // Chooses a port zone through the lists, as the user does.
  void choosePortZone(const TTrigger& zone) {
    // Each handler is called by hand after a programmatic change, as the tests do throughout, so
    // the lists refill as they would after the user's choice. The port radio is only switched when
    // it is not already on, so the zone list is not rebuilt needlessly.
    if (!w().radioPort->isChecked()) {
      w().radioPort->setChecked(true);
      w().radioPortTranist();
    }
    const int c = w().cbTriggersCountries->findText(CountryNameOf(zone.MID));
    // Index 0 is not a real choice; the zone list keeps its prompt there. A match must therefore
    // lie above 0.
    ASSERT_GT(c, 0);
    w().cbTriggersCountries->setCurrentIndex(c);
    w().cbTriggersCountriesChange();
    const int z = w().cbTriggers->findData(zone.ID);
    ASSERT_GT(z, 0);
    w().cbTriggers->setCurrentIndex(z);
    w().cbTriggersChange();
  }

  std::vector<Sent> sentOf(int kind) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.kind == kind) out.push_back(s);
    return out;
  }

  // FakeDialogs pops queued answers (yesNoAnswers, inputAnswers) and records every question,
  // message and input it was asked.
  tdw::test::FakeDialogs dialogs;
  std::vector<Sent> sent;
  // Maps a request kind to the raw reply text. Erasing an entry lets that kind reach the server
  // again.
  std::map<int, std::string> canned;
  int portImageShown = 0;

 private:
  std::unique_ptr<TfrmPortImage> portImage_;
  std::unique_ptr<TfrmTriggers> window_;
};

}  // namespace

// rkCurrentTriggers is sent without a query member. The server's phone "0" shows as an empty label
// and keeps SMS disabled. The rule grid keeps 18 rows even when the server holds fewer rules.
TEST_F(TriggersWindow, EachShowingLoadsOnceAndFillsTheContactData) {
  open();
  ASSERT_EQ(sentOf(rkCurrentTriggers).size(), 1u);
  EXPECT_EQ(sentOf(rkCurrentTriggers)[0].query, "<none>");
  EXPECT_FALSE(w().Zones.Empty());
  EXPECT_EQ(w().lblEMail->text(), QString("demo@example.com"));
  EXPECT_EQ(w().lblPhone->text(), QString()) << "the server's \"0\" shows as no number";
  EXPECT_FALSE(w().chkSendSMS->isEnabled());
  EXPECT_EQ(w().lblSMSCredits->text(), QString("20"));
  EXPECT_TRUE(w().lblNoCredits->isHidden());
  EXPECT_EQ(w().RowCount(w().gridTriggers), 18);
  EXPECT_TRUE(w().cbTriggersCountries->isEnabled());
  EXPECT_GT(w().cbTriggersCountries->count(), 1);
  EXPECT_EQ(w().cbTriggersCountries->currentIndex(), 0);
  EXPECT_FALSE(w().btnSave->isEnabled());
  EXPECT_FALSE(w().btnPortImg->isEnabled());

  // A second activation within the same showing must not load again; only hiding and reopening
  // does.
  w().runActivateForTest();
  EXPECT_EQ(sentOf(rkCurrentTriggers).size(), 1u) << "no second load within one showing";
  w().hide();
  open();
  EXPECT_EQ(sentOf(rkCurrentTriggers).size(), 2u);
}

// Covers the three change methods on one zone and IMO pair: 1 adds, 2 updates a pair already
// listed, and 3 deletes.
TEST_F(TriggersWindow, RuleAddedUpdatedAndDeletedThroughTheControls) {
  open();
  const TTrigger zone = firstPort();
  const QString imo = QString::number(someImo());
  choosePortZone(zone);
  EXPECT_TRUE(w().btnPortImg->isEnabled());
  EXPECT_FALSE(w().btnSave->isEnabled()) << "no IMO number yet";
  w().edtIMO->setText(imo);
  EXPECT_TRUE(w().btnSave->isEnabled()) << "with a zone chosen, a valid IMO number enables Add / Update";
  w().cbAction->setCurrentIndex(1);
  // chkEnabled starts checked, so disabled is 0. That 0 shows as "Yes" in column 4, and SMS shows
  // as "No" in column 5.
  w().btnSave->click();
  ASSERT_EQ(sentOf(rkChangeTrigger).size(), 1u);
  EXPECT_EQ(sentOf(rkChangeTrigger)[0].query, "{\"method\":1,\"zoneid\":" + std::to_string(zone.ID) + ",\"imo\":" +
                                                   imo.toStdString() + ",\"action\":1,\"disabled\":0,\"sms\":0}");
  ASSERT_EQ(w().UserTriggerCount, 1);
  // RuleRows holds the stored cells and ShownRuleCell the displayed text. Column 0 is stored in
  // raw form and shown through VesselNameOfCell.
  EXPECT_EQ(w().RuleRows()[0][1], imo);
  EXPECT_EQ(w().ShownRuleCell(0, 2), zone.NAME);
  EXPECT_EQ(w().ShownRuleCell(0, 3), w().cbAction->itemText(1));
  EXPECT_EQ(w().ShownRuleCell(0, 4), QString("Yes"));
  EXPECT_EQ(w().ShownRuleCell(0, 5), QString("No"));
  EXPECT_EQ(w().gridTriggers->item(0, 0)->text(), VesselNameOfCell(w().RuleRows()[0][0]));

  // A fresh showing, then typing the rule's IMO number loads its zone and event into the controls.
  w().hide();
  // Cleared before reopening, so that setting the same number afterwards is still a change of text
  // and runs the lookup of the listed rule.
  w().edtIMO->clear();
  open();
  w().edtIMO->setText(imo);
  EXPECT_EQ(w().CurrentRuleRow(), 0);
  EXPECT_EQ(w().cbTriggers->currentData().toInt(), zone.ID);
  EXPECT_EQ(w().cbTriggersCountries->currentText(), CountryNameOf(zone.MID));
  EXPECT_EQ(w().cbAction->currentIndex(), 1);
  EXPECT_TRUE(w().btnDelete->isEnabled());
  // The pair is already listed, so Save now sends method 2 with the Enabled box cleared. Column 4
  // then shows "No".
  w().chkEnabled->setChecked(false);
  w().btnSave->click();
  ASSERT_EQ(sentOf(rkChangeTrigger).size(), 2u);
  EXPECT_NE(sentOf(rkChangeTrigger)[1].query.find("\"method\":2"), std::string::npos) << "the listed pair updates";
  EXPECT_EQ(w().ShownRuleCell(0, 4), QString("No"));

  // With No answered, the question is asked but nothing is sent. The question names the zone in a
  // "Zone   - " line. With Yes answered, method 3 removes the rule and leaves row 0 empty.
  dialogs.yesNoAnswers = {false};
  w().btnDelete->click();
  EXPECT_EQ(sentOf(rkChangeTrigger).size(), 2u) << "No sends nothing";
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].title, QString("Notification settings"));
  EXPECT_TRUE(dialogs.questions[0].text.contains(QStringLiteral("Zone   - ") + zone.NAME));
  dialogs.yesNoAnswers = {true};
  w().btnDelete->click();
  ASSERT_EQ(sentOf(rkChangeTrigger).size(), 3u);
  EXPECT_NE(sentOf(rkChangeTrigger)[2].query.find("\"method\":3"), std::string::npos);
  EXPECT_EQ(w().UserTriggerCount, 0);
  EXPECT_TRUE(w().RuleRows()[0][0].isEmpty());
  EXPECT_TRUE(dialogs.messages.empty());
}

// A reply the hook hands back unchanged shows the connection text and does not reload. A blank
// e-mail label refuses Save before any request is sent, so the change count stays at 1.
TEST_F(TriggersWindow, RefusedChangeShowsTheConnectionMessageAndNoEMailSendsNothing) {
  open();
  choosePortZone(firstPort());
  w().edtIMO->setText("1000000");  // the server knows no such vessel but takes the rule
  canned[rkChangeTrigger] = "[5, \"No such notification\"]";
  w().btnSave->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, translateText("eFrmTriggersConnection"));
  EXPECT_EQ(sentOf(rkCurrentTriggers).size(), 1u) << "no reload after a failure";

  w().lblEMail->clear();
  w().btnSave->click();
  EXPECT_EQ(sentOf(rkChangeTrigger).size(), 1u);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, translateText("eFrmTriggersEMail"));
}

// PortCountry and PortLocode must be set before open to take effect. reject resets them to -1 and
// to empty.
TEST_F(TriggersWindow, OpenersPresetChoosesCountryAndZone) {
  open();
  const TTrigger zone = firstPort();
  w().hide();
  w().PortCountry = zone.MID;
  w().PortLocode = zone.LOCODE;
  open();
  EXPECT_EQ(w().cbTriggersCountries->currentText(), CountryNameOf(zone.MID));
  ASSERT_GT(w().cbTriggers->currentIndex(), 0);
  EXPECT_EQ(w().cbTriggers->currentText(), zone.NAME);
  EXPECT_TRUE(w().btnPortImg->isEnabled());
  w().reject();
  EXPECT_EQ(w().PortCountry, -1) << "closing forgets the preset";
  EXPECT_TRUE(w().PortLocode.isEmpty());

  w().PortCountry = zone.MID;
  w().PortLocode = QStringLiteral("XXNONE");
  open();
  EXPECT_EQ(w().cbTriggersCountries->currentText(), CountryNameOf(zone.MID));
  // The country is still chosen, but no zone has the code "XXNONE", so the zone list stays on its
  // prompt at index 0.
  EXPECT_EQ(w().cbTriggers->currentIndex(), 0) << "an unmatched code leaves the prompt";
  w().reject();

  // A country the list does not hold chooses none, and its zones are looked for all the same: the zone
  // list offers its prompt alone.
  int unlisted = -1;  // a country of the table without a port zone
  // Stops at the first country that has a name in the table but no entry in the country list.
  for (int mid = 0; mid < kCountryCount && unlisted < 0; ++mid) {
    const QString name = CountryNameOf(mid);
    if (!name.isEmpty() && w().cbTriggersCountries->findText(name, Qt::MatchExactly) < 0) unlisted = mid;
  }
  ASSERT_GE(unlisted, 0);
  for (int country : {5000, unlisted}) {
    SCOPED_TRACE(country);
    // reject ends the previous showing and clears its preset, so the preset is set again only
    // after it.
    w().reject();
    w().PortCountry = country;
    w().PortLocode = zone.LOCODE;
    open();
    // Both 5000, which lies outside the table, and a named but unlisted country leave the country
    // list at -1. The zone list then holds only its prompt and Save stays off.
    EXPECT_EQ(w().cbTriggersCountries->currentIndex(), -1);
    ASSERT_EQ(w().cbTriggers->count(), 1);
    EXPECT_EQ(w().cbTriggers->itemText(0), translateText("tFrmTriggersPort"));
    EXPECT_TRUE(w().cbTriggers->isEnabled());
    EXPECT_FALSE(w().btnSave->isEnabled());
  }
}

TEST_F(TriggersWindow, AfterADeleteTheDeleteButtonFollowsTheGridsCurrentRow) {
  open();
  const TTrigger zone = firstPort();
  const std::uint32_t first = someImo();
  const std::uint32_t second =
      Pick([first](const tdw::SimVessel& v) { return ImoIsValid(v.imo) && v.imo != first; }).imo;
  choosePortZone(zone);
  // Both rules share one zone, so both are adds of new pairs. Two adds followed by the two deletes
  // below make four change requests.
  for (std::uint32_t imo : {first, second}) {
    w().edtIMO->setText(QString::number(imo));
    w().btnSave->click();
  }
  ASSERT_EQ(w().UserTriggerCount, 2);
  // Clicks through the viewport with QTest, so the grid's own selection handling sets the current
  // row instead of the test setting it.
  const auto clickRow = [this](int row) {
    QTableWidgetItem* cell = w().gridTriggers->item(row, 1);
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(w().gridTriggers->viewport(), Qt::LeftButton, {},
                      w().gridTriggers->visualItemRect(cell).center());
  };
  clickRow(0);
  ASSERT_EQ(w().CurrentRuleRow(), 0);
  const QString deleted = w().RuleRows()[0][1];
  ASSERT_TRUE(w().btnDelete->isEnabled());

  // The row now holds the other rule: "Delete" stays on and the controls show that rule.
  dialogs.yesNoAnswers = {true};
  // After the delete, the remaining rule moves up into row 0. The Delete button follows it, and
  // edtIMO shows its number.
  w().btnDelete->click();
  ASSERT_EQ(w().UserTriggerCount, 1);
  EXPECT_EQ(w().CurrentRuleRow(), 0);
  EXPECT_NE(w().RuleRows()[0][1], deleted);
  EXPECT_TRUE(w().btnDelete->isEnabled());
  EXPECT_EQ(w().edtIMO->text(), w().RuleRows()[0][1]);

  // The last rule gone, the row is empty: "Delete" goes off, and a click on it asks nothing.
  dialogs.yesNoAnswers = {true};
  // The second delete asks the second question. Once no rule is left, Delete goes off.
  w().btnDelete->click();
  EXPECT_EQ(w().UserTriggerCount, 0);
  EXPECT_FALSE(w().btnDelete->isEnabled());
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(sentOf(rkChangeTrigger).size(), 4u);
}

// In transit mode the country list is disabled and shows "n/a". The satellite popup sends sat
// true, and the map caption is the zone's text alone.
TEST_F(TriggersWindow, TransitsDisableTheCountryListAndTheMapCaptionIsTheZoneAlone) {
  open();
  w().radioTransit->setChecked(true);
  w().radioPortTranist();
  EXPECT_FALSE(w().cbTriggersCountries->isEnabled());
  EXPECT_EQ(w().cbTriggersCountries->itemText(0), QString("n/a"));
  ASSERT_GT(w().cbTriggers->count(), 1);
  w().cbTriggers->setCurrentIndex(1);
  w().cbTriggersChange();
  w().popupStyleSat->trigger();
  ASSERT_EQ(sentOf(rkPortImage).size(), 1u);
  EXPECT_NE(sentOf(rkPortImage)[0].query.find("\"sat\":true"), std::string::npos);
  EXPECT_EQ(portImageShown, 1);
  EXPECT_EQ(frmPortImage->windowTitle(), w().cbTriggers->currentText());
  EXPECT_FALSE(frmPortImage->imgPortPhoto->picture().isNull());
  EXPECT_EQ(frmPortImage->imgPortPhoto->picture().size(), QSize(640, 480));
}

// A port zone's map is requested with sat false and captioned "zone, country". The unreadable
// reply and the failed empty reply both still show the map window, with an empty picture and the
// override cursor cleared.
TEST_F(TriggersWindow, MapOfAPortZoneAndAnUnreadablePictureShowAnEmptyWindow) {
  open();
  const TTrigger zone = firstPort();
  choosePortZone(zone);
  w().btnPortImg->click();
  ASSERT_EQ(sentOf(rkPortImage).size(), 1u);
  EXPECT_NE(sentOf(rkPortImage)[0].query.find("\"sat\":false"), std::string::npos);
  EXPECT_EQ(frmPortImage->windowTitle(), zone.NAME + QStringLiteral(", ") + CountryNameOf(zone.MID));
  EXPECT_FALSE(frmPortImage->imgPortPhoto->picture().isNull());

  canned[rkPortImage] = "this is no picture";
  w().btnPortImg->click();
  EXPECT_EQ(portImageShown, 2) << "the window still shows";
  EXPECT_TRUE(frmPortImage->imgPortPhoto->picture().isNull());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";

  canned[rkPortImage] = "";
  w().btnPortImg->click();
  EXPECT_EQ(portImageShown, 3);
  EXPECT_TRUE(frmPortImage->imgPortPhoto->picture().isNull());

  // A map loaded while the window is hidden is dropped by the next showing.
  w().hide();
  canned.erase(rkPortImage);
  w().btnPortImg->click();
  ASSERT_FALSE(frmPortImage->imgPortPhoto->picture().isNull());
  open();
  EXPECT_TRUE(frmPortImage->imgPortPhoto->picture().isNull()) << "every showing starts with an empty map";
}

// The input dialog is prefilled with the current address. A refused e-mail shows its text with ":
// " and the input, while a refused phone number shows its text followed directly by the input.
TEST_F(TriggersWindow, ContactChecksRefuseWithTheirTextsAndAFailedChangeRollsBack) {
  open();
  dialogs.inputAnswers = {QStringLiteral("a+b@example.com")};
  w().btnChangeEMail->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, translateText("eFrmTriggersEMail") + ": a+b@example.com");
  EXPECT_EQ(w().lblEMail->text(), QString("demo@example.com"));
  EXPECT_TRUE(sentOf(rkUpdateUserContact).empty());
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].text, QString("demo@example.com")) << "prefilled with the address";

  dialogs.inputAnswers = {QStringLiteral("0151 123")};
  w().btnChangeMobile->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, translateText("eFrmTriggersPhone") + "0151 123");

  // The surrounding spaces are trimmed before the number is sent. The update sends the e-mail and
  // the phone together.
  dialogs.inputAnswers = {QStringLiteral(" 4915112345678 ")};
  w().btnChangeMobile->click();
  ASSERT_EQ(sentOf(rkUpdateUserContact).size(), 1u);
  EXPECT_EQ(sentOf(rkUpdateUserContact)[0].query, R"({"email":"demo@example.com","phone":"4915112345678"})");
  EXPECT_EQ(w().lblPhone->text(), QString("4915112345678"));
  EXPECT_TRUE(w().chkSendSMS->isEnabled());

  // When the server refuses the change, the request is still sent, no message is shown and the
  // label returns to the old address.
  canned[rkUpdateUserContact] = "[2, \"Invalid e-mail address\"]";
  dialogs.inputAnswers = {QStringLiteral("new@example.org")};
  w().btnChangeEMail->click();
  EXPECT_EQ(sentOf(rkUpdateUserContact).size(), 2u);
  EXPECT_EQ(w().lblEMail->text(), QString("demo@example.com")) << "the old address comes back";
  EXPECT_EQ(dialogs.messages.size(), 2u) << "no message for a refused change";

  // nullopt stands for Cancel, which sends nothing.
  dialogs.inputAnswers = {std::nullopt};
  w().btnChangeEMail->click();
  EXPECT_EQ(sentOf(rkUpdateUserContact).size(), 2u) << "Cancel sends nothing";
}

// Twenty rules give 21 grid rows and nineteen log entries give 20, so each grid shows one row more
// than its data once that exceeds 17.
TEST_F(TriggersWindow, CannedReplyGrowsTheGridsAndSortCyclesOnTheHeader) {
  std::string rules = "[";
  for (int i = 0; i < 20; ++i) {
    if (i) rules += ",";
    // Because 7 and 20 share no factor, (i * 7) % 20 takes every value from 0 to 19 once. The
    // vessels are therefore named VA to VT, one each; for i = 3, 21 % 20 = 1 gives "VB". Zones Z0
    // to Z4 occur four times each, actions cycle through 1 to 3, and DISABLED alternates 0 and 1.
    rules += "{\"ZONEID\": " + std::to_string(1000 + i) + ", \"IMO\": " + std::to_string(9000000 + i) +
             ", \"ACTION\": " + std::to_string(i % 3 + 1) + ", \"DISABLED\": " + std::to_string(i % 2) +
             ", \"SMS\": 0, \"VESSELNAME\": \"V" + std::string(1, static_cast<char>('A' + (i * 7) % 20)) +
             "\", \"ZNAME\": \"Z" + std::to_string(i % 5) + "\"}";
  }
  rules += "]";
  std::string log = "[";
  // Row i has status i % 14, so row 12 has status 12 and row 13 has status 13.
  for (int i = 0; i < 19; ++i) log += std::string(i ? "," : "") + "{\"SENDTSTAMP\": 1700000000, \"STATUS\": " + std::to_string(i % 14) + "}";
  log += "]";
  canned[rkCurrentTriggers] = "{\"user_triggers\": " + rules + ", \"sms_log\": " + log +
                              ", \"user_info\": [{\"EMAIL\": \"a@b.cc\", \"MOBILEPHONE\": \"0\", \"SMSCREDITS\": 0}]}";
  open();
  EXPECT_EQ(w().RowCount(w().gridTriggers), 21);
  EXPECT_EQ(w().RowCount(w().gridSMSLOG), 20);
  EXPECT_EQ(w().LogRows()[13][2], QString()) << "status 13 has no text";
  EXPECT_EQ(w().LogRows()[12][2], QString("Failure. Call for support!"));
  // Zero credits show lblNoCredits, and the phone "0" keeps SMS disabled.
  EXPECT_FALSE(w().lblNoCredits->isHidden());
  EXPECT_FALSE(w().chkSendSMS->isEnabled());
  EXPECT_EQ(w().ShownRuleCell(0, 0), QString("VA")) << "the first load sorts by vessel";
  EXPECT_EQ(w().ShownRuleCell(19, 0), QString("VT"));
  EXPECT_EQ(w().ShownRuleCell(0, 3), w().cbAction->itemText(1)) << "action 1 is a departure";

  // The first click on a column sorts it ascending and the second sorts it descending. Only the
  // sorted column's header shows an icon.
  w().gridTriggers->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(w().ShownRuleCell(0, 2), QString("Z0"));
  EXPECT_EQ(w().ShownRuleCell(19, 2), QString("Z4"));
  EXPECT_FALSE(w().gridTriggers->horizontalHeaderItem(2)->icon().isNull()) << "the sorted column shows its arrow";
  EXPECT_TRUE(w().gridTriggers->horizontalHeaderItem(1)->icon().isNull());
  w().gridTriggers->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(w().ShownRuleCell(0, 2), QString("Z4"));
  w().LoadTriggers();
  EXPECT_EQ(w().ShownRuleCell(0, 2), QString("Z4")) << "a reload keeps the column and direction";
  w().gridTriggers->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(w().ShownRuleCell(0, 4), QString("Yes"));

  // The empty reply fails the load. The grids fall back to 18 empty rows, and the labels keep the
  // values of the previous load.
  canned[rkCurrentTriggers] = "";  // a failed load: grids empty, labels as they were
  w().hide();
  open();
  EXPECT_EQ(w().RowCount(w().gridTriggers), 18);
  EXPECT_TRUE(w().RuleRows()[0][0].isEmpty());
  EXPECT_EQ(w().lblEMail->text(), QString("a@b.cc"));
}

// The Tools menu and the chart pop-up's notification on the real main window: which window each entry
// opens and what it presets there.
#include "maincommands_fixture.h"

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/vessels.h"
#include "support/fakedialogs.h"
#include "support/fakemodal.h"
#include "tools/frmtrafficanalysis.h"
#include "tools/frmtriggers.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace {

using tdw::test::MainCommands;

// Tests the Tools menu and the chart pop-up's notification entry on the main window, using fake
// dialogs and a fake modal runner that records each window it shows and runs the queued scripts
// while that window is open. SetUp stubs the notification window's server query and swaps in a
// one-port table (DEHAM, MID 211), bumping portListGeneration so the swap counts as a new table.
// TearDown clears the vessels and the selection, then restores the saved table with another bump.
// Vessels from addVessel carry a destination code, which decides whether the notification window
// gets a port preset.
class ToolsCommands : public MainCommands {
 protected:
  void SetUp() override {
    ASSERT_NE(frmTriggers, nullptr);
    frmTriggers->Query = [](ServerRequest&) { return false; };  // no server here: the rules stay empty
    savedPorts_ = portList;
    TPortInfo port;
    port.code = "DEHAM";
    port.name = "Hamburg";
    port.mid = 211;
    portList = {port};  // ordered by code, as FindPortByCode wants
    ++portListGeneration;  // another table, as after a chart load
  }
  void TearDown() override {
    if (vessels) vessels->Clear();
    selectedMmsi = -1;
    portList = savedPorts_;
    ++portListGeneration;
  }
  static void addVessel(std::uint32_t mmsi, std::uint32_t imo, const QString& destPort) {
    CVessel v;
    v.MMSI = mmsi;
    v.IMO = imo;
    v.SetDestPort(destPort);
    // ASSERT_TRUE in a void helper only returns from the helper, so the calling test goes on even
    // when the vessel was not stored.
    ASSERT_TRUE(vessels->AddOrUpdate(mmsi, v, true));
  }
  tdw::test::FakeDialogs dlg;
  tdw::test::FakeModal modal;
  std::vector<TPortInfo> savedPorts_;
};

TEST_F(ToolsCommands, TheToolsMenuHoldsItsEntries) {
  const struct {
    QAction* entry;
    bool visible;
  } table[] = {{frmMain->ddmTrafficAnalysis, true}, {frmMain->ddmTriggers, true}, {frmMain->ddmPortDataBase, false}};
  for (const auto& row : table) {
    ASSERT_NE(row.entry, nullptr);
    EXPECT_TRUE(frmMain->dropdownTools->actions().contains(row.entry)) << row.entry->objectName().toStdString();
    EXPECT_EQ(row.entry->isVisible(), row.visible) << row.entry->objectName().toStdString();
  }
  // The Port Database entry is hidden, and triggering it only shows a message pointing to Traffic
  // Analysis: no window opens.
  frmMain->actPortDatabase->trigger();
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].text,
            "Please use new version of Tools > Traffic Analysis.\r\nIt includes all features of Port Database.");
  EXPECT_TRUE(modal.shown.empty());
}

TEST_F(ToolsCommands, TrafficAnalysisOpensAtTheWindowsLastPort) {
  frmTrafficAnalysis->SetPort(0);
  // Starts at -2 so a script that never ran cannot be mistaken for a real port index.
  int shownPort = -2;
  modal.scripts.push_back([&](QDialog&) { shownPort = frmTrafficAnalysis->PortIndex; });
  frmMain->actTrafficAnalysis->trigger();
  ASSERT_EQ(modal.shown.size(), 1u);
  EXPECT_EQ(modal.shown[0], frmTrafficAnalysis);
  EXPECT_EQ(shownPort, 0);
}

TEST_F(ToolsCommands, NotificationsOpenBlankFromTheMenuAndPresetFromTheChartMenu) {
  const TPortInfo& port = portList[0];
  addVessel(211000001, 9123456, port.code);
  addVessel(211000002, 1234, port.code);         // no IMO number to watch
  addVessel(211000003, 9234567, "ZZZZZ");        // a destination the port table does not hold
  struct Case {
    QAction* entry;
    std::int32_t selected;
    bool opens;
    const char* imo;     // the IMO field as the window shows
    bool portPreset;
  };
  // The Tools entry opens blank even with a vessel selected. The chart entry presets the selected
  // vessel's IMO, and sets the port only when the destination code is found in portList (211000001
  // gets it, 211000003 does not).
  const Case cases[] = {{frmMain->ddmTriggers, 211000001, true, "", false},
                        {frmMain->popupRB_DefineTrigger, 211000001, true, "9123456", true},
                        {frmMain->popupRB_DefineTrigger, 211000002, false, "", false},
                        {frmMain->popupRB_DefineTrigger, 211000003, true, "9234567", false},
                        {frmMain->popupRB_DefineTrigger, 211999999, false, "", false},  // not in the store
                        {frmMain->popupRB_DefineTrigger, -1, false, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    selectedMmsi = c.selected;
    // A marker value: a trigger that opens nothing must leave it, and an opening one must replace
    // it (with "" for the blank case).
    frmTriggers->edtIMO->setText("7777777");
    modal.shown.clear();
    QString imo;
    int country = -2;
    QString code;
    modal.scripts.clear();
    modal.scripts.push_back([&](QDialog&) {
      imo = frmTriggers->edtIMO->text();
      country = frmTriggers->PortCountry;
      code = frmTriggers->PortLocode;
    });
    // QAction::trigger does nothing on a disabled action, so enabling it first makes the handler
    // itself decide whether to open.
    c.entry->setEnabled(true);
    c.entry->trigger();
    if (!c.opens) {
      EXPECT_TRUE(modal.shown.empty());
      EXPECT_EQ(frmTriggers->edtIMO->text(), "7777777");
      continue;
    }
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0], frmTriggers);
    EXPECT_EQ(imo, c.imo);
    // A preset port gives its MID (211 here) as the country. Otherwise the window holds -1 and an
    // empty code.
    EXPECT_EQ(country, c.portPreset ? static_cast<int>(port.mid) : -1);
    EXPECT_EQ(code, c.portPreset ? port.code : QString());
  }
}

}  // namespace

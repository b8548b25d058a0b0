// The connection settings window: servers, the refresh choices, the proxy with its port check, what OK
// stores in tdw.ini and proxy.ini, and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "core/globals.h"
#include "core/translator.h"
#include "platform/inifile.h"
#include "support/containers.h"
#include "support/fakedialogs.h"
#include "support/programfolder.h"
#include "tools/frmconnectionsettings.h"

namespace {

// The fixture saves the global params and proxy record the window changes and restores them in
// TearDown, so no test leaks settings into the next. The window is created only after the globals
// hold the test values: two servers, a 60 second interval and an empty proxy.
class ConnectionSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedParams_[0] = params.aisServer1;
    savedParams_[1] = params.aisServer2;
    savedParams_[2] = params.serverHost;
    savedInterval_ = params.refreshInterval;
    savedProxy_ = proxy.get();
    params.aisServer1 = QStringLiteral("main.example:8617");
    params.aisServer2 = QStringLiteral("backup.example:8617");
    // serverHost starts equal to the backup server, so the OK test can show that storing moves it
    // to the main server.
    params.serverHost = QStringLiteral("backup.example:8617");
    params.refreshInterval = 60;
    proxy.set({});
    window = new TfrmConnectionSettings();
  }
  void TearDown() override {
    delete window;
    params.aisServer1 = savedParams_[0];
    params.aisServer2 = savedParams_[1];
    params.serverHost = savedParams_[2];
    params.refreshInterval = savedInterval_;
    proxy.set(savedProxy_);
  }
  // Tests open through show and the activation hook, and opening the same window again runs the
  // activation again.
  void open() {
    window->show();
    window->runActivateForTest();
  }
  // A fresh IniFile on each call, so each read sees proxy.ini as the last OK left it.
  tdw::IniFile proxyIni() const { return tdw::IniFile(folder.file("proxy.ini")); }

  // The temporary program folder that tdw.ini and proxy.ini are written into and read back from.
  tdw::test::ProgramFolder folder;
  // Collects messages instead of showing them; tests count and read dlg.messages.
  tdw::test::FakeDialogs dlg;
  TfrmConnectionSettings* window = nullptr;
  QString savedParams_[3];
  std::int32_t savedInterval_ = 60;
  TPROXY savedProxy_;
};

TEST_F(ConnectionSettingsTest, StoredIntervalsChooseAnItemAndOkStoresItsSeconds) {
  // A stored interval selects the item that rounds it up among 60, 120, 180, 300 and 600, so 61
  // writes 120 and 181 writes 300. Zero, negatives and anything above 600 write 60.
  const std::pair<int, int> cases[] = {{0, 60},    {60, 60},   {61, 120},  {90, 120}, {120, 120}, {121, 180}, {180, 180},
                                       {181, 300}, {300, 300}, {301, 600}, {600, 600}, {601, 60},  {900, 60},  {-5, 60}};
  for (const auto& [stored, written] : cases) {
    params.refreshInterval = stored;
    open();
    EXPECT_EQ(TfrmConnectionSettings::RefreshSecondsOfItem(window->cmbRefresh->currentIndex()), written) << stored;
    // The first item's text comes from the language file, checked at each opening.
    EXPECT_EQ(window->cmbRefresh->itemText(0), translateText(QStringLiteral("tConnSettingsR_IntervalDefault")));
    window->btnOKClick();
    EXPECT_TRUE(window->Accepted);  // any OK, even without a change
    EXPECT_EQ(params.refreshInterval, written) << stored;
  }
  // The last case stored was -5, so tdw.ini holds 60; only the final OK remains in the file.
  EXPECT_EQ(tdw::IniFile(folder.file("tdw.ini")).readInteger("Main", "Refresh", 0), 60);
}

TEST_F(ConnectionSettingsTest, ProxyPortIsCheckedOnlyWhileTheProxyIsInUse) {
  struct Case {
    const char* port;
    bool useProxy;
    bool accepted;
    int stored;
  };
  // The port must be 1 to 65535 only while the proxy is used. Then 0, 65536, letters and an empty
  // field are refused, and " 3128 " stores 3128. With the proxy off, "abc" stores 0 and 70000 is
  // stored as typed.
  const Case cases[] = {{"0", true, false, 0},     {"1", true, true, 1},         {"65535", true, true, 65535},
                        {"65536", true, false, 0}, {"abc", true, false, 0},      {"", true, false, 0},
                        {"abc", false, true, 0},   {"70000", false, true, 70000}, {" 3128 ", true, true, 3128}};
  for (const Case& c : cases) {
    // Each case starts from an empty proxy record, which makes the empty proxyHost after a refusal
    // a real check.
    proxy.set({});
    open();
    window->chkProxy->setChecked(c.useProxy);
    window->txtProxyServer->setText(QStringLiteral("proxy.example"));
    window->txtProxyPort->setText(QString::fromLatin1(c.port));
    // The message count is taken before OK, so each refusal must add exactly one message.
    const auto messages = dlg.messages.size();
    window->btnOKClick();
    EXPECT_EQ(window->Accepted, c.accepted) << c.port << " " << c.useProxy;
    EXPECT_EQ(window->isVisible(), !c.accepted) << c.port;
    if (c.accepted) {
      EXPECT_EQ(proxy.get().proxyPort, c.stored) << c.port;
      EXPECT_EQ(proxy.get().proxyHost, "proxy.example");
    } else {
      ASSERT_EQ(dlg.messages.size(), messages + 1);
      EXPECT_EQ(dlg.messages.back().text, translateText(QStringLiteral("eConnSettingsHTTP_Port")));
      EXPECT_EQ(proxy.get().proxyHost, "");  // nothing stored
      // What the user typed stays for correcting: the message's closing does not reload the window.
      EXPECT_EQ(window->txtProxyPort->text(), QString::fromLatin1(c.port));
      // Closing the refused window makes every case end with the window hidden before the next
      // opening.
      window->btnCancelClick();
    }
  }
}

TEST_F(ConnectionSettingsTest, OkStoresBothFilesWithTheProtectedPasswordAndCancelStoresNothing) {
  open();
  // Basic authentication starts off, so the user name field is disabled at opening.
  EXPECT_FALSE(window->txtUserName->isEnabled());
  window->txtAISServer1->setText(QStringLiteral("new.example:9000"));
  window->txtAISServer2->setText(QString());  // not checked: stored as typed
  // Item 3 stands for 300 seconds, as the refreshInterval check below shows.
  window->cmbRefresh->setCurrentIndex(3);
  window->chkProxy->setChecked(true);
  window->txtProxyServer->setText(QStringLiteral("127.0.0.1"));
  window->txtProxyPort->setText(QStringLiteral("3128"));
  // The first click enables the name and password fields. The second turns basic authentication
  // off, yet the typed name and password are still stored.
  window->chkBasicAuth->click();
  EXPECT_TRUE(window->txtPassword->isEnabled());
  EXPECT_EQ(window->txtPassword->echoMode(), QLineEdit::Password);
  window->txtUserName->setText(QStringLiteral("skipper"));
  window->txtPassword->setText(QStringLiteral("s3cret pass"));
  window->chkBasicAuth->click();  // disabled again: still taken
  EXPECT_FALSE(window->txtUserName->isEnabled());
  window->btnOKClick();
  ASSERT_TRUE(window->Accepted);
  EXPECT_EQ(params.aisServer1.get(), "new.example:9000");
  EXPECT_EQ(params.serverHost.get(), "new.example:9000");  // the next poll goes to the main server
  EXPECT_EQ(params.aisServer2.get(), "");
  EXPECT_EQ(params.refreshInterval, 300);
  const TPROXY p = proxy.get();
  EXPECT_TRUE(p.useProxy);
  EXPECT_FALSE(p.proxyBasicAuth);
  EXPECT_EQ(p.proxyUserName, "skipper");
  EXPECT_EQ(p.proxyPassword, "s3cret pass");
  const tdw::IniFile tdwIni(folder.file("tdw.ini"));
  EXPECT_EQ(tdwIni.readString("Main", "AISServer1", ""), "new.example:9000");
  EXPECT_EQ(tdwIni.readInteger("Main", "Refresh", 0), 300);
  EXPECT_EQ(proxyIni().readInteger("Proxy", "Port", 0), 3128);
  // The stored password must not be empty and must not contain the typed text in plain form.
  const QString stored = proxyIni().readString("Proxy", "Password", "");
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_EQ(stored.indexOf("s3cret"), -1);

  // Cancel (and Esc) after changes: the records and files stay, Accepted is clear.
  open();
  EXPECT_EQ(window->txtPassword->text(), "s3cret pass");
  window->txtAISServer1->setText(QStringLiteral("changed"));
  window->chkProxy->setChecked(false);
  // Esc acts as Cancel: the window hides and nothing typed after the first OK is stored.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Accepted);
  EXPECT_EQ(params.aisServer1.get(), "new.example:9000");
  EXPECT_TRUE(proxy.get().useProxy);
  EXPECT_EQ(tdwIni.readString("Main", "AISServer1", ""), "new.example:9000");
}

TEST_F(ConnectionSettingsTest, AFailedSaveKeepsTheWindowOpenAndTheRecordsAsTheyWere) {
  // The program folder's path now holds a plain file, so writing either ini file fails.
  std::filesystem::remove_all(folder.path());
  tdw::test::writeFileBytes(folder.path(), "not a folder");  // nothing can be written into the program folder
  open();
  window->txtAISServer1->setText(QStringLiteral("unsaved"));
  window->btnOKClick();
  EXPECT_FALSE(window->Accepted);
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].kind, tdw::MessageKind::Error);
  // The globals keep their SetUp values, including serverHost, which a successful OK sets to the
  // main server.
  EXPECT_EQ(params.aisServer1.get(), "main.example:8617");
  EXPECT_EQ(params.serverHost.get(), "backup.example:8617");
  // A directory is put back at the folder's path, as the test began with one.
  std::filesystem::remove(folder.path());
  std::filesystem::create_directories(folder.path());
}

}  // namespace

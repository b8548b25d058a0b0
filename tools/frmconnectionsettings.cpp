/*
 * Edits the main and backup server hosts, the refresh interval and the HTTP proxy settings.
 * FormActivate loads the widgets from params and proxy and resets Accepted; btnOKClick checks the
 * proxy port, writes the records, saves both files, and if saving throws puts the previous values
 * back and tries to rewrite the first file. The refresh combo is filled with translation keys at
 * construction and relabelled on every FormShow; its item index converts to seconds through
 * RefreshSecondsOfItem and back through RefreshItemOfSeconds. The global frmConnectionSettings
 * follows the same set-in-constructor, clear-in-destructor rule as the other tool windows.
 */
#include "tools/frmconnectionsettings.h"

#include "core/globals.h"
#include "core/inifiles.h"
#include "core/translator.h"
#include "platform/dialogs.h"
#include "widgets/defaultbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

TfrmConnectionSettings* frmConnectionSettings = nullptr;

namespace {

// Parallel arrays: item i of the combo, kRefreshKeys[i] and kRefreshSeconds[i] describe the same
// choice, so all three must keep the same order and length.
constexpr std::array<std::int32_t, 5> kRefreshSeconds = {60, 120, 180, 300, 600};
constexpr std::array<const char*, 5> kRefreshKeys = {
    "tConnSettingsR_IntervalDefault", "tConnSettingsR_Interval2min", "tConnSettingsR_Interval3min",
    "tConnSettingsR_Interval5min", "tConnSettingsR_Interval10min"};

QLineEdit* makeEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QLabel* makeCaption(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setToolTip(QString::fromLatin1(hint));
  return l;
}

// A port as the user typed it: a decimal number, 0 when it is none.
std::int32_t portOf(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

}  // namespace

TfrmConnectionSettings::TfrmConnectionSettings(QWidget* owner) : TToolWindow(owner) {
  frmConnectionSettings = this;
  setObjectName(QStringLiteral("frmConnectionSettings"));
  setWindowTitle(QStringLiteral("Connection Settings"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  groupBoxServer = new QGroupBox(QStringLiteral("AIS Server"), this);
  groupBoxServer->setObjectName(QStringLiteral("groupBoxServer"));
  txtAISServer1 = makeEdit(groupBoxServer, "txtAISServer1");
  txtAISServer2 = makeEdit(groupBoxServer, "txtAISServer2");
  cmbRefresh = new QComboBox(groupBoxServer);
  cmbRefresh->setObjectName(QStringLiteral("cmbRefresh"));
  // The raw keys are only placeholders; FormShow replaces them with translated texts at the same
  // indexes.
  for (const char* key : kRefreshKeys) cmbRefresh->addItem(QString::fromLatin1(key));
  auto* server = new QFormLayout(groupBoxServer);
  server->addRow(makeCaption(groupBoxServer, "lblC_Server1", "Main server:", "Host name of the main data server"),
                 txtAISServer1);
  server->addRow(makeCaption(groupBoxServer, "lblC_Server2", "Backup server:", "Host name of the backup data server"),
                 txtAISServer2);
  server->addRow(makeCaption(groupBoxServer, "lblC_Refresh", "Refresh every:", "Time between two updates"),
                 cmbRefresh);

  groupBoxProxy = new QGroupBox(QStringLiteral("HTTP Proxy Setup"), this);
  groupBoxProxy->setObjectName(QStringLiteral("groupBoxProxy"));
  chkProxy = new QCheckBox(QStringLiteral("Use Proxy"), groupBoxProxy);
  chkProxy->setObjectName(QStringLiteral("chkProxy"));
  lblC_ProxyHost = makeCaption(groupBoxProxy, "lblC_ProxyHost", "Host:", "Host name or address of the proxy");
  txtProxyServer = makeEdit(groupBoxProxy, "txtProxyServer");
  lblC_ProxyPort = makeCaption(groupBoxProxy, "lblC_ProxyPort", "Port:", "Port of the proxy (1 to 65535)");
  txtProxyPort = makeEdit(groupBoxProxy, "txtProxyPort");
  txtProxyPort->setMaximumWidth(70);
  chkBasicAuth = new QCheckBox(QStringLiteral("Basic Authentication"), groupBoxProxy);
  chkBasicAuth->setObjectName(QStringLiteral("chkBasicAuth"));
  lblC_ProxyUser = makeCaption(groupBoxProxy, "lblC_ProxyUser", "User name:", "Your user name at the proxy");
  txtUserName = makeEdit(groupBoxProxy, "txtUserName");
  lblC_ProxyPass = makeCaption(groupBoxProxy, "lblC_ProxyPass", "Password:", "Your password at the proxy");
  txtPassword = makeEdit(groupBoxProxy, "txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  auto* grid = new QGridLayout(groupBoxProxy);
  // The two checkboxes span all four columns; user name and password span columns 1 to 3 so they
  // line up with the host edit.
  grid->addWidget(chkProxy, 0, 0, 1, 4);
  grid->addWidget(lblC_ProxyHost, 1, 0);
  grid->addWidget(txtProxyServer, 1, 1);
  grid->addWidget(lblC_ProxyPort, 1, 2);
  grid->addWidget(txtProxyPort, 1, 3);
  grid->addWidget(chkBasicAuth, 2, 0, 1, 4);
  grid->addWidget(lblC_ProxyUser, 3, 0);
  grid->addWidget(txtUserName, 3, 1, 1, 3);
  grid->addWidget(lblC_ProxyPass, 4, 0);
  grid->addWidget(txtPassword, 4, 1, 1, 3);

  // MakeOkCancelRow provides the btnOK and btnCancel used below.
  QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);
  // Cancel never becomes the default when focused, so Enter stays with OK.
  btnCancel->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupBoxServer);
  layout->addWidget(groupBoxProxy);
  layout->addLayout(buttons);
  setFixedWidth(380);

  // clicked fires only on user clicks, not on setChecked; FormActivate therefore calls
  // chkBasicAuthClick itself.
  connect(chkBasicAuth, &QCheckBox::clicked, this, [this] { chkBasicAuthClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmConnectionSettings::~TfrmConnectionSettings() {
  if (frmConnectionSettings == this) frmConnectionSettings = nullptr;
}

std::int32_t TfrmConnectionSettings::RefreshSecondsOfItem(int item) {
  // Any index outside the five choices, such as -1 from an empty selection, falls back to 60
  // seconds.
  return item >= 0 && item < static_cast<int>(kRefreshSeconds.size()) ? kRefreshSeconds[static_cast<std::size_t>(item)]
                                                                       : kRefreshSeconds[0];
}

int TfrmConnectionSettings::RefreshItemOfSeconds(std::int32_t seconds) {
  for (std::size_t i = 0; i < kRefreshSeconds.size(); ++i) {
    // Rounds up to the first choice at least as long: 90 gives item 1 (120 s), 600 gives item 4,
    // and 0 or a negative value gives item 0.
    if (seconds <= kRefreshSeconds[i]) return static_cast<int>(i);
  }
  return 0;  // longer than the longest choice: the default
}

void TfrmConnectionSettings::FormShow() {
  for (std::size_t i = 0; i < kRefreshKeys.size(); ++i) {
    // Translated on every showing, so a language chosen since the last showing appears;
    // setItemText keeps the current index.
    cmbRefresh->setItemText(static_cast<int>(i), translateText(QString::fromLatin1(kRefreshKeys[i])));
  }
}

void TfrmConnectionSettings::FormActivate() {
  FormShow();
  const TPROXY p = proxy.get();
  txtAISServer1->setText(params.aisServer1.get());
  txtAISServer2->setText(params.aisServer2.get());
  cmbRefresh->setCurrentIndex(RefreshItemOfSeconds(params.refreshInterval));
  chkProxy->setChecked(p.useProxy);
  txtProxyServer->setText(p.proxyHost);
  txtProxyPort->setText(QString::number(p.proxyPort));
  chkBasicAuth->setChecked(p.proxyBasicAuth);
  txtUserName->setText(p.proxyUserName);
  txtPassword->setText(p.proxyPassword);
  // Reset on every activation, so an OK from an earlier showing is not reported again after a
  // cancel.
  Accepted = false;
  // Brings the enabled state of user name and password into line with the checkbox just loaded.
  chkBasicAuthClick();
  const std::pair<QLabel*, QLineEdit*> hinted[] = {
      {lblC_ProxyHost, txtProxyServer}, {lblC_ProxyPort, txtProxyPort}, {lblC_ProxyUser, txtUserName},
      {lblC_ProxyPass, txtPassword}};
  // Each edit gets the same hint as its caption.
  for (const auto& [label, edit] : hinted) edit->setToolTip(label->toolTip());
}

void TfrmConnectionSettings::chkBasicAuthClick() {
  txtUserName->setEnabled(chkBasicAuth->isChecked());
  txtPassword->setEnabled(chkBasicAuth->isChecked());
}

void TfrmConnectionSettings::btnOKClick() {
  const std::int32_t port = portOf(txtProxyPort->text());
  // The port is checked only while the proxy is on; with the proxy off an unreadable port is
  // stored as 0.
  if (chkProxy->isChecked() && (port < 1 || port > 65535)) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eConnSettingsHTTP_Port")));
    return;
  }
  // Kept to put back when a file cannot be written: the records never hold settings that were not stored.
  const QString server1 = params.aisServer1, server2 = params.aisServer2, host = params.serverHost;
  const std::int32_t interval = params.refreshInterval;
  const TPROXY proxyBefore = proxy.get();
  params.aisServer1 = txtAISServer1->text();
  params.aisServer2 = txtAISServer2->text();
  // serverHost is reset as well, so a switch to the backup host made before is dropped along with
  // the old main host.
  params.serverHost = params.aisServer1.get();  // the next poll goes to the main server
  params.refreshInterval = RefreshSecondsOfItem(cmbRefresh->currentIndex());
  TPROXY p;
  p.useProxy = chkProxy->isChecked();
  p.proxyHost = txtProxyServer->text();
  p.proxyPort = port;
  p.proxyUserName = txtUserName->text();  // taken while disabled too
  p.proxyPassword = txtPassword->text();
  p.proxyBasicAuth = chkBasicAuth->isChecked();
  // proxy is replaced as a whole record built from the widgets, not field by field.
  proxy.set(p);
  try {
    // Order matters for the rollback: if SaveSettings succeeds and SaveProxySettings throws,
    // tdw.ini already holds the new values and is written again below.
    SaveSettings();
    SaveProxySettings();
  } catch (const std::exception& e) {
    params.aisServer1 = server1;
    params.aisServer2 = server2;
    params.serverHost = host;
    params.refreshInterval = interval;
    proxy.set(proxyBefore);
    try {
      SaveSettings();  // tdw.ini may have been written before proxy.ini failed: it follows the records again
    } catch (const std::exception&) {
      // It was not written at all.
    }
    // The dialog stays open with Accepted false, so the user can correct the values or cancel.
    tdw::dialogs().message(this, tdw::MessageKind::Error, QString::fromLocal8Bit(e.what()));
    return;
  }
  Accepted = true;
  // Accepted is set before accept(), so code that reacts to the dialog closing already sees true.
  accept();
}

void TfrmConnectionSettings::btnCancelClick() { reject(); }

// Any dismissal other than OK goes through Cancel and saves nothing.
void TfrmConnectionSettings::DismissRequested(Dismiss) { btnCancelClick(); }

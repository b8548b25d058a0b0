// The Configure and Help menus: the account name, the connection and visualization settings with what the
// main window does after them, quick help, the online manual, the change log, the home page and the about box.
#include "mainwindow/frmmain.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/osmrender.h"
#include "core/configbackup.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/translator.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/mainlayoutkit.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/hub.h"
#include "platform/inifile.h"
#include "platform/modal.h"
#include "tdw_build_settings.h"
#include "tools/frmabout.h"
#include "tools/frmconnectionsettings.h"
#include "tools/frmquickhelp.h"
#include "tools/frmvisualizationsettings.h"
#include "widgets/skins.h"

#include <QAction>
#include <QMenu>

namespace {

// The translation key of what is wrong with an account name (the check a restored backup's name passes too), or
// empty when it is good.
QString accountNameError(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("eEmptyUname");
  if (!tdw::IsValidAccountName(name)) return QStringLiteral("eUnameInvalidChar");
  return {};
}

// A page of the product's web site (a setting of the build).
QString homePage(const char* path = "") {
  QString base = QString::fromLatin1(tdw::build::HomePage);
  while (base.endsWith(u'/')) base.chop(1);
  return base + QString::fromLatin1(path);
}

}  // namespace

void TfrmMain::SetupSettingsCommands() {
  // Configure: the account and the two settings windows above the languages (and the backup entries).
  QAction* languages = ddmLanguage->menuAction();
  const auto configure = [this, languages](const char* name, const char* text) {
    QAction* a = tdw::makeAction(this, name, QString::fromLatin1(text));
    dropdownConfigure->insertAction(languages, a);
    return a;
  };
  actUserAccount = configure("actUserAccount", "User account");
  actConnectionSettings = configure("actConnectionSettings", "Connection settings");
  actVisualizationSettings = configure("actVisualizationSettings", "Visualization settings");
  dropdownConfigure->insertSeparator(languages);
  ddmUserAccount = actUserAccount;
  ddmConnectionSettings = actConnectionSettings;
  ddmVisualizationSettings = actVisualizationSettings;

  const auto help = [this](const char* name, const char* text) {
    QAction* a = tdw::makeAction(this, name, QString::fromLatin1(text));
    dropdownHelp->addAction(a);
    return a;
  };
  actQuickHelp = help("actQuickHelp", "Quick help");
  ddmOnlineHelp = help("ddmOnlineHelp", "Online help");
  ddmOnlineHelp->setVisible(false);
  actChangeLog = help("actChangeLog", "Change log");
  actChangeLog->setVisible(false);
  dropdownHelp->addSeparator();
  actHomePage = help("actHomePage", "Home page");
  actAbout = help("actAbout", "About Tidewise");
  ddmHelp = actQuickHelp;
  ddmChangeLog = actChangeLog;
  ddmHomePage = actHomePage;
  ddmAboutTDW = actAbout;

  const std::pair<QAction*, void (TfrmMain::*)()> commands[] = {
      {actUserAccount, &TfrmMain::actUserAccountExecute},
      {actConnectionSettings, &TfrmMain::actConnectionSettingsExecute},
      {actVisualizationSettings, &TfrmMain::actVisualizationSettingsExecute},
      {actQuickHelp, &TfrmMain::actQuickHelpExecute},
      {ddmOnlineHelp, &TfrmMain::ddmOnlineHelpClick},
      {actChangeLog, &TfrmMain::actChangeLogExecute},
      {actHomePage, &TfrmMain::actHomePageExecute},
      {actAbout, &TfrmMain::actAboutExecute}};
  for (const auto& [action, handler] : commands) {
    const auto h = handler;
    connect(action, &QAction::triggered, this, [this, h] { tdw::guarded([this, h] { (this->*h)(); }); });
  }
}

void TfrmMain::actUserAccountExecute() {
  QString accountInput = params.userName.get();
  // Asked again after every refusal, with the text as the user left it, until a good name or Cancel.
  for (;;) {
    const auto answer = tdw::dialogs().inputQuery(this, translateText(QStringLiteral("tQueryUname")),
                                                  actUserAccount->text(), accountInput);
    if (!answer) return;
    accountInput = answer->trimmed();
    const QString error = accountNameError(accountInput);
    if (error.isEmpty()) break;
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(error));
  }
  params.userName = accountInput;
  BuildPackets();
  ClientInfo = BuildClientInfo(params.userName.get(), params.userKey, screenText, memAvailText, memTotalText,
                               settings.language);
  tdw::IniFile(ProgramFilePath(QStringLiteral("tdw.ini")))
      .writeString(QStringLiteral("Main"), QStringLiteral("UserName"), accountInput);
  RequestFullSnapshot(3);
  if (!UpdateThreadRunning()) StartUpdateThread();
}

void TfrmMain::actConnectionSettingsExecute() {
  if (!frmConnectionSettings) return;
  const TPROXY before = proxy.get();
  const QString host = params.serverHost.get();
  tdw::ShowModal(*frmConnectionSettings);
  if (!frmConnectionSettings->Accepted) return;
  RequestFullSnapshot(3);
  // The HTTP clients take the proxy record before every request; the live positions follow a new server.
  if (liveOn && params.serverHost.get() != host) tdw::MessageHub::instance().post(ncLiveOn, 1);
  // The tile downloaders copied the proxy when they were made: a changed proxy needs new ones.
  const TPROXY after = proxy.get();
  const bool proxyChanged = before.useProxy != after.useProxy || before.proxyHost != after.proxyHost ||
                            before.proxyPort != after.proxyPort || before.proxyUserName != after.proxyUserName ||
                            before.proxyPassword != after.proxyPassword || before.proxyBasicAuth != after.proxyBasicAuth;
  if (proxyChanged && tileMode && TileRenderer) {
    CreateTileRenderer(params.chartType.get());
    CadUpdate(cadDrawing);
  }
}

void TfrmMain::actVisualizationSettingsExecute() {
  if (!frmVisualizationSettings) return;
  const std::int32_t satDelayIndex = settings.satDelayIndex;
  tdw::ShowModal(*frmVisualizationSettings);
  TSkinManager& skins = SkinManager();
  if (!frmVisualizationSettings->Accepted) {
    if (skins.SkinName() != settings.skinName) {
      skins.SetSkinName(settings.skinName);
      skins.RepaintAllForms();
    }
    return;
  }
  if (settings.satDelayIndex != satDelayIndex) RequestFullSnapshot(3);
  settings.skinName = skins.SkinName();
  SaveSettings();
  ApplyChartColors(false);
  CheckCoordinatesEntry();
  CadSetViewCoefs(tileMode ? 2.0 : settings.zoomSpeed * 0.1, 0.1, 0.1);
  tdw::MessageHub::instance().post(ncPlaceVessels, 0);
}

void TfrmMain::actQuickHelpExecute() {
  if (frmQuickHelp) tdw::ShowModal(*frmQuickHelp);
}

namespace {

// Without a browser to open it in, the user gets the address in a box to copy it from.
void openOrShowAddress(QWidget* owner, const QString& address) {
  if (tdw::dialogs().openWebAddress(address)) return;
  tdw::dialogs().message(owner, tdw::MessageKind::Information,
                         QStringLiteral("No web browser could be started. The page is at:\n\n") + address);
}

}  // namespace

void TfrmMain::ddmOnlineHelpClick() {
  openOrShowAddress(this, homePage("/en/vessel-tracking-system-user-manual.html"));
}

void TfrmMain::actChangeLogExecute() {
  if (frmChangeLog) tdw::ShowModal(*frmChangeLog);
}

void TfrmMain::actHomePageExecute() { openOrShowAddress(this, homePage()); }

void TfrmMain::actAboutExecute() {
  if (frmAbout) tdw::ShowModal(*frmAbout);
}

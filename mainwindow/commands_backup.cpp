// Backup and restore of the configuration: the configure menu's "Backup Configuration" and "Restore
// Configuration", and the My Ships sheet's Export and Import buttons. What goes into a backup and what
// a restore takes from one is core/configbackup.h; here are the dialogs and the reload of everything a
// restored file feeds.
#include "mainwindow/frmmain.h"

#include "core/configbackup.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "mainwindow/mainstate.h"
#include "platform/atomicfile.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "tools/frmmanagemyships.h"
#include "widgets/skins.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPushButton>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

const QString kBackupFilter = QStringLiteral("Tidewise Backup (*.twb)|*.twb");

std::filesystem::path programFolder() { return std::filesystem::path(params.exeFolder.toStdString()); }

void showError(QWidget* owner, const QString& text) { tdw::dialogs().message(owner, tdw::MessageKind::Error, text); }

}  // namespace

void TfrmMain::InstallConfigBackup() {
  dropdownConfigure->addSeparator();
  ddmExport = dropdownConfigure->addAction(QStringLiteral("Backup Configuration"));
  ddmExport->setObjectName(QStringLiteral("ddmExport"));
  ddmImport = dropdownConfigure->addAction(QStringLiteral("Restore Configuration"));
  ddmImport->setObjectName(QStringLiteral("ddmImport"));
  connect(ddmExport, &QAction::triggered, this, [this] { tdw::guarded([this] { actExportSettignsExecute(ddmExport); }); });
  connect(ddmImport, &QAction::triggered, this, [this] { tdw::guarded([this] { actImportSettingsExecute(ddmImport); }); });
  connect(btnExportMS, &QPushButton::clicked, this,
          [this] { tdw::guarded([this] { actExportSettignsExecute(btnExportMS); }); });
  connect(btnImportMS, &QPushButton::clicked, this,
          [this] { tdw::guarded([this] { actImportSettingsExecute(btnImportMS); }); });
}

void TfrmMain::actExportSettignsExecute(QObject* sender) {
  const bool myShipsOnly = sender == btnExportMS;
  // The settings file on disk lags behind the window (the switches and the view are written when it
  // closes): a backup holds what is on screen now. When it cannot be written, that is told and the
  // backup takes the file as it is.
  if (!myShipsOnly) {
    try {
      StoreCurrentSettings();
    } catch (const std::exception& e) {
      showError(this, QString::fromLocal8Bit(e.what()));
    }
  }
  tdw::BackupArchive archive;
  QString error;
  // A file that cannot be read is told, and what was added before it is still offered.
  if (!tdw::BuildConfigBackup(programFolder(), myShipsOnly, QDateTime::currentSecsSinceEpoch(), archive, error))
    showError(this, error);
  // A backup without a member would restore nothing: none is offered.
  if (archive.members == 0) {
    showError(this, QStringLiteral("Export Failed"));
    return;
  }
  tdw::FileDialogRequest request;
  request.owner = this;
  request.title = myShipsOnly ? QStringLiteral("Tidewise Export \"My Ships\"") : QStringLiteral("Tidewise Export Settings");
  request.fileName = tdw::DefaultBackupFileName(myShipsOnly, QDateTime::currentDateTime());
  request.filter = kBackupFilter;
  request.defaultSuffix = QStringLiteral("twb");
  const auto chosen = tdw::dialogs().saveFile(request);
  if (!chosen) return;
  std::string why;
  if (!tdw::writeFileAtomic(std::filesystem::path(chosen->fileName.toStdString()), archive.tar, 0600, &why))
    showError(this, QString::fromStdString(why));
}

void TfrmMain::actImportSettingsExecute(QObject* /*sender*/) {
  tdw::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Tidewise Import Settings");
  request.filter = kBackupFilter;
  request.defaultSuffix = QStringLiteral("twb");
  const auto chosen = tdw::dialogs().openFile(request);
  if (!chosen) return;

  const std::filesystem::path file(chosen->fileName.toStdString());
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    showError(this, QString::fromStdString(ec.message()));
    return;
  }
  // Read and check the whole backup before any file is replaced.
  std::vector<tdw::RestoreMember> members;
  if (size <= static_cast<std::uintmax_t>(tdw::kMaxBackupFileSize)) {
    const auto bytes = tdw::readFileBytes(file);
    if (!bytes) {
      showError(this, QStringLiteral("Cannot read the file %1").arg(chosen->fileName));
      return;
    }
    if (!tdw::ReadConfigBackup(*bytes, members)) members.clear();
  }
  if (members.empty()) {
    showError(this, QStringLiteral("Invalid or empty backup file"));
    return;
  }
  const int count = tdw::ApplyConfigBackup(
      programFolder(), members,
      [this](tdw::BackupFile restored) {
        try {
          ReloadRestoredFile(restored);
        } catch (const std::exception& e) {
          showError(this, QString::fromLocal8Bit(e.what()));
        }
      },
      [this](const QString& message) { showError(this, message); });
  if (count > 0) RequestFullSnapshot(3);
}

void TfrmMain::ReloadRestoredFile(tdw::BackupFile restored) {
  switch (restored) {
    case tdw::BackupFile::Settings: {
      // The account name of another computer's backup passes the account command's check or is not
      // taken; the packets of live positions carry the name in use.
      const QString accountInUse = params.userName.get();
      // The restored LastChart is the chart of the next start; until then the snapshots name the chart
      // on screen.
      const QString chartOnScreen = params.chartType.get();
      LoadSettings();
      const QString restoredChart = params.chartType.get();
      params.chartType = chartOnScreen;
      nextStartChart_ = restoredChart == chartOnScreen ? QString() : restoredChart;
      if (!tdw::IsValidAccountName(params.userName.get())) {
        params.userName = accountInUse;
        SaveSettings();
      }
      BuildPackets();
      LoadFavoriteViews();
      LoadRefPoints();
      LoadLayerSwitches();
      applyLayerSwitches();
      applyTrackSwitches();  // the menu and the track request take the restored period
      SkinManager().SetSkinName(settings.skinName);  // the gauge's section follows the skin
      for (QAction* item : ddmLanguage->actions()) {
        if (item->objectName() == settings.language) {
          ChangeLng(item);
          break;
        }
      }
      break;
    }
    case tdw::BackupFile::Proxy:
      LoadProxySettings();
      break;
    case tdw::BackupFile::Notes:
      LoadNotes();
      break;
    case tdw::BackupFile::MyShips:
      if (frmManageMyShips) {
        frmManageMyShips->ReloadTree();
        frmManageMyShips->update();
        frmManageMyShips->FillGroupsCombo();
      }
      cbMyShipsGroupsChange();
      break;
  }
}

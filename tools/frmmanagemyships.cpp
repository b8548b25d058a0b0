#include "tools/frmmanagemyships.h"

#include "core/globals.h"
#include "core/inifiles.h"
#include "core/translator.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/frmmain.h"
#include "tools/frmmyshipsselectgroup.h"

#include <QComboBox>
#include <QMessageBox>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmManageMyShips* frmManageMyShips = nullptr;

TfrmManageMyShips::TfrmManageMyShips(QWidget* owner) : QDialog(owner) {
  frmManageMyShips = this;
  setObjectName(QStringLiteral("frmManageMyShips"));
  setWindowTitle(QStringLiteral("Manage My Ships"));
  MyShipsTree = new QTreeWidget(this);
  MyShipsTree->setObjectName(QStringLiteral("MyShipsTree"));
  MyShipsTree->setHeaderHidden(true);
  MyShipsTree->setIndentation(19);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MyShipsTree);

  book_ = std::make_unique<tdw::MyShipsBook>(MyShipsTree, ProgramFilePath(QStringLiteral("myships")));
  tdw::MyShipsBook::Hooks hooks;
  hooks.chooseGroup = []() -> QTreeWidgetItem* {
    if (!frmMyshipsSelectGroup) return nullptr;
    frmMyshipsSelectGroup->exec();
    return frmMyshipsSelectGroup->SelectedGroup;
  };
  hooks.groupsChanged = [this] { FillGroupsCombo(); };
  hooks.saveFailed = [this](const QString& reason) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), translateText(QStringLiteral("eMyShipsSave")) + "\n\n" + reason,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  book_->setHooks(std::move(hooks));
  ReloadTree();
  ImportIni(QString::fromStdString(ProgramFilePath(QStringLiteral("myships.ini")).string()));

  toolWindowCalls.isMyShip = [](std::uint32_t mmsi) { return frmManageMyShips && frmManageMyShips->IsMyShip(mmsi, false) != 0; };
  toolWindowCalls.isShownMyShip = [](std::uint32_t mmsi) {
    return frmManageMyShips && frmManageMyShips->IsMyShip(mmsi, true) != 0;
  };
  toolWindowCalls.fillGroupsCombo = [] {
    if (frmManageMyShips) frmManageMyShips->FillGroupsCombo();
  };
}

TfrmManageMyShips::~TfrmManageMyShips() {
  if (frmManageMyShips == this) {
    frmManageMyShips = nullptr;
    toolWindowCalls.isMyShip = nullptr;
    toolWindowCalls.isShownMyShip = nullptr;
    toolWindowCalls.fillGroupsCombo = nullptr;
  }
  book_->tree().SaveToFile(MyShipsTree);  // the last state of the tree, without reading it back
}

int TfrmManageMyShips::IsMyShip(std::uint32_t mmsi, bool askEnabled) const { return book_->isMyShip(mmsi, askEnabled); }

void TfrmManageMyShips::AddShip(std::uint32_t mmsi, std::uint32_t imo, const QString& name) {
  book_->addShip(mmsi, imo, name);
}

void TfrmManageMyShips::AddShips(const std::vector<my_ships_data_s>& list) { book_->addShips(list); }

void TfrmManageMyShips::RemoveShip(std::uint32_t mmsi) { book_->removeShip(mmsi); }

void TfrmManageMyShips::SaveTree() { book_->saveTree(); }

void TfrmManageMyShips::ReloadTree() {
  book_->reloadTree();
  FillGroupsCombo();
}

void TfrmManageMyShips::ImportIni(const QString& path) { book_->importIni(path.toStdString()); }

void TfrmManageMyShips::FillGroupsCombo() {
  if (!frmMain || !frmMain->cbMyShipsGroups) return;
  QComboBox* box = frmMain->cbMyShipsGroups;
  {
    const QSignalBlocker quiet(box);
    box->clear();
    for (int i = 0; i < MyShipsTree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* group = MyShipsTree->topLevelItem(i);
      box->addItem(group->text(0));
      box->setItemData(i, QVariant::fromValue(reinterpret_cast<quintptr>(group)), kMyShipsGroupRole);
    }
    box->setEnabled(box->count() >= 2);
    if (box->count() > 0) box->setCurrentIndex(0);
  }
  if (box->count() > 0) frmMain->cbMyShipsGroupsChange();
}

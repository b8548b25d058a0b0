/*
 * Wraps the tree view and its CJsonTree file binding so that callers change My Ships without a
 * window. Edits change the view first, then saveTree copies group states into the records, writes
 * the file and reloads it, which rebuilds every node and record and the MMSI-sorted index that
 * isMyShip searches. index_ points at tree_.records, which after a load holds the file's index and
 * after a failed save the index rebuilt from the view. The hooks choose the target group and
 * report changes and failures.
 */
#include "tools/myshipsbook.h"

#include "platform/inifile.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <system_error>

namespace tdw {

// tree_ is declared before index_, so its records exist when index_ takes their address; they stay
// empty, and isMyShip returns 0, until reloadTree or saveTree runs.
MyShipsBook::MyShipsBook(QTreeWidget* view, std::filesystem::path file)
    : view_(view), tree_(std::move(file), true), index_(&tree_.records) {
  view_->addTopLevelItem(NewMyShipNode(QString::fromUtf16(kDefaultMyShipsGroup), true));
}

int MyShipsBook::isMyShip(std::uint32_t mmsi, bool askEnabled) const {
  const auto& index = *index_;
  // Needs the index sorted by MMSI: for MMSIs [100, 200, 200, 300] and 200, it lands on the first
  // 200 and the loop below checks both; for 250 it lands on 300, which does not match, so 0.
  auto it = std::lower_bound(index.begin(), index.end(), mmsi,
                             [](const TMyShipRecord* r, std::uint32_t m) { return r->MMSI < m; });
  if (it == index.end() || (*it)->MMSI != mmsi) return 0;
  if (!askEnabled) return 1;
  // A vessel of two groups is shown when one of them is enabled.
  for (; it != index.end() && (*it)->MMSI == mmsi; ++it) {
    if ((*it)->groupEnabled) return 1;
  }
  return 0;
}

QTreeWidgetItem* MyShipsBook::newVesselNode(const QString& text, std::uint32_t mmsi, std::uint32_t imo) {
  QTreeWidgetItem* node = NewMyShipNode(text, true);
  TMyShipRecord value;
  value.MMSI = mmsi;
  value.IMO = imo;
  // The record lives in the tree's store until the next load and is not in the index, so isMyShip
  // does not see it before a save reloads.
  SetMyShipRecord(node, tree_.NewRecord(value));
  return node;
}

QTreeWidgetItem* MyShipsBook::targetGroup() {
  const int groups = view_->topLevelItemCount();
  if (groups == 0) return nullptr;
  if (groups == 1) return view_->topLevelItem(0);
  // A cancelled choice, or a node that is not a top-level item of this view, adds nothing.
  QTreeWidgetItem* chosen = hooks_.chooseGroup ? hooks_.chooseGroup() : nullptr;
  // Only a group of this tree as it stands now.
  return chosen && view_->indexOfTopLevelItem(chosen) >= 0 ? chosen : nullptr;
}

namespace {

QString NodeTextFor(std::uint32_t mmsi, const QString& name) {
  const QString text = name.trimmed();
  return text.isEmpty() ? QString::number(mmsi) : text;
}

}  // namespace

void MyShipsBook::addShip(std::uint32_t mmsi, std::uint32_t imo, const QString& name) {
  addShips({MyShipToAdd{mmsi, imo, name}});
}

void MyShipsBook::addShips(const std::vector<MyShipToAdd>& list) {
  QTreeWidgetItem* group = targetGroup();
  if (!group) return;
  // Each vessel goes to the end of the group; the reload after a successful save sorts them by
  // name.
  for (const MyShipToAdd& ship : list) group->addChild(newVesselNode(NodeTextFor(ship.MMSI, ship.name), ship.MMSI, ship.IMO));
  saveTree();
}

void MyShipsBook::removeShip(std::uint32_t mmsi) {
  for (int g = 0; g < view_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = view_->topLevelItem(g);
    for (int v = 0; v < group->childCount(); ++v) {
      const TMyShipRecord* record = MyShipRecordOf(group->child(v));
      if (record && record->MMSI == mmsi) {  // a vessel node without a record is passed over
        // The node is freed here; its record stays in the tree's store until the next load clears
        // it.
        delete group->takeChild(v);
        saveTree();
        return;
      }
    }
  }
}

bool MyShipsBook::saveTree() {
  // The states are copied before saving so that the index rebuilt after a failed save still
  // answers isMyShip with the current group states.
  for (int g = 0; g < view_->topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = view_->topLevelItem(g);
    const std::uint8_t enabled = MyShipNodeEnabled(group) ? 1 : 0;
    for (int v = 0; v < group->childCount(); ++v) {
      if (TMyShipRecord* record = MyShipRecordOf(group->child(v))) record->groupEnabled = enabled;
    }
  }
  std::string error;
  if (!tree_.SaveToFile(view_, &error)) {
    index_ = &tree_.IndexView(view_);  // the view stays the working copy; the filters follow it
    if (hooks_.saveFailed) hooks_.saveFailed(QString::fromStdString(error));
    return false;
  }
  // The reload replaces every node, so a node pointer taken before this call is dead afterwards.
  reloadTree();
  if (hooks_.groupsChanged) hooks_.groupsChanged();
  return true;
}

void MyShipsBook::reloadTree() { index_ = &tree_.LoadFromFile(view_); }

void MyShipsBook::importIni(const std::filesystem::path& iniPath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(iniPath, ec)) return;
  const IniFile ini(iniPath);
  const int count = ini.readInteger(QStringLiteral("Main"), QStringLiteral("Count"), 0);
  QTreeWidgetItem* target = view_->topLevelItemCount() > 0 ? view_->topLevelItem(0) : nullptr;
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    // A missing entry reads as -1, which becomes 4294967295.
    const auto mmsi = static_cast<std::uint32_t>(ini.readInteger(QStringLiteral("Ships"), "MMSI" + n, -1));
    QString name = ini.readString(QStringLiteral("Ships"), "Name" + n, QString());
    // Drops the first and last character: "xNAMEx" becomes "NAME"; names of two characters or
    // fewer are kept.
    if (name.size() > 2) name = name.mid(1, name.size() - 2);
    QTreeWidgetItem* node = newVesselNode(name, mmsi, 0);
    if (target) {
      target->addChild(node);
    } else {
      view_->addTopLevelItem(node);
    }
  }
  // Keeps the view in order even when the save below fails and nothing is read back.
  if (target) SortMyShipChildren(target);
  // The vessels are in the file before the list is put aside; when they cannot be saved the list stays
  // and is read again at the next start.
  if (count > 0 && !saveTree()) return;
  std::filesystem::path bak = iniPath;
  bak += ".bak";
  // An earlier .bak is removed so the rename finds the name free; both calls report through ec
  // instead of throwing.
  std::filesystem::remove(bak, ec);
  std::filesystem::rename(iniPath, bak, ec);
}

}  // namespace tdw

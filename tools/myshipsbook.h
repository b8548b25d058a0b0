// What the viewer reads and changes of My Ships, without a window: the tree view of groups and vessels
// (the working copy), its file binding and the index of the last load. The My Ships manager owns one
// and offers these operations to the rest of the viewer under their own names (IsMyShip, AddShip...).
//
// Every change is saved at once: the file is replaced whole, then read back into the view, which
// rebuilds every node and record (vessels sorted by name within their group); the groups-changed hook
// then refills whatever shows the groups. When the file cannot be written the view keeps the change,
// nothing is read back and the save-failed hook tells the user. UI thread only.
#pragma once

#include "tools/jsontree.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace tdw {

// One vessel to add: an empty name gives the MMSI in decimal as its text.
struct MyShipToAdd {
  std::uint32_t MMSI = 0;
  std::uint32_t IMO = 0;
  QString name;
};

// The default group of a first start.
inline constexpr char16_t kDefaultMyShipsGroup[] = u"My Ships (default)";

class MyShipsBook {
 public:
  struct Hooks {
    // Asked when there are two or more groups: the group that receives added vessels, or null when
    // the user cancelled.
    std::function<QTreeWidgetItem*()> chooseGroup;
    // After every load that a save made: the groups may have changed.
    std::function<void()> groupsChanged;
    // The file could not be written; the text says why.
    std::function<void(const QString& reason)> saveFailed;
  };

  // `view` (not owned) starts with the one enabled default group; nothing is read yet.
  MyShipsBook(QTreeWidget* view, std::filesystem::path file);
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  Hooks& hooks() { return hooks_; }

  // 0 when the MMSI is none of My Ships; else 1, or with `askEnabled` whether it is in an enabled group
  // (as the groups stood at the last save or load).
  int isMyShip(std::uint32_t mmsi, bool askEnabled) const;
  // Adds to the one group, or to the group the user chooses when there are more; then saves.
  void addShip(std::uint32_t mmsi, std::uint32_t imo, const QString& name);
  void addShips(const std::vector<MyShipToAdd>& list);
  // Deletes the first vessel node of that MMSI, then saves; nothing when there is none.
  void removeShip(std::uint32_t mmsi);
  // Copies each group's Enabled state into its vessels' records, saves, reads the file back. False
  // when the file could not be written (the view is then kept as it is).
  bool saveTree();
  // The view from the file; changes not saved are lost.
  void reloadTree();
  // The legacy list "myships.ini": its vessels go into the first group, are saved, and only then is
  // the list renamed with ".bak" appended, so that it is imported once. Nothing when it is missing.
  void importIni(const std::filesystem::path& iniPath);

  QTreeWidget* view() const { return view_; }
  CJsonTree& tree() { return tree_; }
  const std::vector<TMyShipRecord*>& index() const { return *index_; }

  // A new vessel node with its own record (not in the index until the next load).
  QTreeWidgetItem* newVesselNode(const QString& text, std::uint32_t mmsi, std::uint32_t imo);

 private:
  QTreeWidgetItem* targetGroup();

  QTreeWidget* view_;
  CJsonTree tree_;
  const std::vector<TMyShipRecord*>* index_;
  Hooks hooks_;
};

}  // namespace tdw

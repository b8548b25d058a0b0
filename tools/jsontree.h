// The My Ships file bound to a tree view. The file (UTF-8 JSON) is an array of group nodes; every node
// is an object of four members in this order: "Text" (the name), "Enabled" (1 or 0), "Data" (for a
// vessel {"MMSI": n, "IMO": n}, else null) and "Childs" (an array of the child nodes, or null).
// Non-ASCII characters are written as \u escapes, formatted output is indented with tabs and has
// CR LF line ends; reading ignores whitespace.
//
// The tree holder owns every record of the view: a load frees the records of the view it replaces,
// so record pointers of an earlier load are dead after the next one. UI thread only.
#pragma once

#include "tools/myshiprecord.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
struct cJSON;

class CJsonTree {
 public:
  CJsonTree(std::filesystem::path path, bool pretty);
  ~CJsonTree();
  CJsonTree(const CJsonTree&) = delete;
  CJsonTree& operator=(const CJsonTree&) = delete;

  // Fills `view` from the file and returns the index of its records, sorted by MMSI (a vessel of two
  // groups is there twice). A missing file is first written from the view's present content. A file
  // that does not parse, or whose top level is no array, leaves the view and the index empty and the
  // file as it is.
  const std::vector<TMyShipRecord*>& LoadFromFile(QTreeWidget* view);
  // Writes `view` into the file: a temporary file renamed over the old one, so the file is always
  // whole. An empty view writes nothing. False, with the reason in `error`, when it cannot be written.
  bool SaveToFile(const QTreeWidget* view, std::string* error = nullptr);

  // One node and, recursively, its children: into a JSON object appended to `parentArray`, and from a
  // JSON object into a new node (the last child of `parentNode`, or the last top-level node of `view`).
  void NodeToJson(const QTreeWidgetItem* node, cJSON* parentArray) const;
  QTreeWidgetItem* JsonToNode(const cJSON* item, QTreeWidget* view, QTreeWidgetItem* parentNode);

  // The file's text for `view` (the bytes SaveToFile writes).
  std::string Print(const QTreeWidget* view);
  // A record owned by this tree until the next load, for a vessel added to the view between loads;
  // it is not in the index.
  TMyShipRecord* NewRecord(const TMyShipRecord& value);
  // The index rebuilt from the records that `view` holds now (when the view stays the working copy
  // because the file could not be written).
  const std::vector<TMyShipRecord*>& IndexView(const QTreeWidget* view);

  bool pretty;
  std::filesystem::path path;
  cJSON* root = nullptr;                 // the document while a save builds it
  std::vector<TMyShipRecord*> records;   // the index of the last load

 private:
  void clearRecords();

  std::deque<TMyShipRecord> owned_;  // a deque keeps its elements in place as it grows
};

// Sorts the children of `node`, and theirs, by text: locale-aware and case-sensitive.
void SortMyShipChildren(QTreeWidgetItem* node);

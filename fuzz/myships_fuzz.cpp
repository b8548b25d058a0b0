// libFuzzer target: the My Ships file, loaded into a tree view as the My Ships window loads it. What loads is
// printed as the save prints it, and the print must load again to the same vessels. Each run has its own tree
// binding and writes the file anew; the two views live as long as the process (a new widget costs more than the
// run) and every load begins by clearing its view, as the window's reload does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include "fuzz/fuzzfolder.h"
#include "tools/jsontree.h"

namespace {

std::filesystem::path folder;

std::vector<std::pair<std::uint32_t, std::uint32_t>> vesselsOf(const std::vector<TMyShipRecord*>& records) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const TMyShipRecord* r : records) out.emplace_back(r->MMSI, r->IMO);
  std::sort(out.begin(), out.end());  // the index is sorted by MMSI only; vessels of equal MMSI in any order
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  folder = tdw::fuzz::MakeFuzzFolder("tdw-myships-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = folder / "myships.json";
  tdw::fuzz::WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  static QTreeWidget& view = *new QTreeWidget;
  static QTreeWidget& view2 = *new QTreeWidget;
  CJsonTree tree(path, (size & 1) != 0);
  const auto loaded = vesselsOf(tree.LoadFromFile(&view));
  if (view.topLevelItemCount() == 0) return 0;

  const std::filesystem::path again = folder / "printed.json";
  tdw::fuzz::WriteFuzzFile(again, tree.Print(&view));
  CJsonTree tree2(again, false);
  if (vesselsOf(tree2.LoadFromFile(&view2)) != loaded) __builtin_trap();
  if (view2.topLevelItemCount() != view.topLevelItemCount()) __builtin_trap();
  return 0;
}

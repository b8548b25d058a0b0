// Start-up's work with a tdw.ini that holds 100,000 favourite views: the current form, and the older form that
// is converted (read once, written once). Each run does what a start does with the file, in its order: the
// translator's language, the skin's name, the start tables (favourites, reference points, settings, layers,
// change log), the favourites box filled, and the last chart position when the main window first shows.
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/translator.h"
#include "tools/frmfavorites.h"
#include "widgets/skins.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

constexpr int kViews = 100000;

class ProgramFolder {
 public:
  ProgramFolder() { params.exeFolder = dir_.path() + "/"; }
  std::string ini() const { return (dir_.path() + "/tdw.ini").toStdString(); }

 private:
  QTemporaryDir dir_;
};

void writeCurrentForm(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[Main]\r\nUserName=demo\r\n[Settings]\r\nSpeedVector=15\r\n[FavoriteViews]\r\n";
  for (int n = 0; n < kViews; ++n) {
    out << "Name_" << n << "=View " << n << "\r\nLatMin_" << n << "=51.25\r\nLatMax_" << n << "=58.5\r\nLonMin_" << n
        << "=-2.125\r\nLonMax_" << n << "=9.75\r\nCLat_" << n << "=54.875\r\nCLon_" << n << "=3.8125\r\nZoom_" << n
        << "=6\r\n";
  }
  out << "[ReferencePoints]\r\nNumber=1\r\nName1=Home\r\nX1=100000\r\nY1=6000000\r\n";
}

void writeOlderForm(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[Main]\r\nUserName=demo\r\n[FavoriteViews]\r\nNumber=" << kViews << "\r\n";
  for (int i = 1; i <= kViews; ++i) {
    out << "Name" << i << "=View " << i << "\r\nXMIN" << i << "=-100000\r\nYMIN" << i << "=6000000\r\nXMAX" << i
        << "=300000\r\nYMAX" << i << "=7000000\r\n";
  }
}

// The favourites box lives in a window system of its own.
QComboBox& favouritesBox() {
  static int argc = 1;
  static char name[] = "tdw_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  static QComboBox* box = new QComboBox();
  (void)app;
  return *box;
}

void readStartupSections() {
  QComboBox& box = favouritesBox();
  {
    const CTranslator language;  // reads the language code
    StartSkin();
    LoadStartupTables();
    FillFavoritesBox(box);
  }
  double l = 0, r = 0, t = 0, b = 0;
  std::int32_t z = 0;
  LoadLastChartPosition(l, r, t, b, z);
  benchmark::DoNotOptimize(box.count());
}

void BM_StartupReads100kFavoriteViews(benchmark::State& state) {
  ProgramFolder folder;
  favouritesBox();  // the window system is up before the start's work begins
  for (auto _ : state) {
    // A file of its own for each run, as a start finds it: nothing of it read before in this process.
    state.PauseTiming();
    writeCurrentForm(folder.ini());
    state.ResumeTiming();
    readStartupSections();
    benchmark::DoNotOptimize(favoriteViews.data());
  }
  state.counters["views"] = static_cast<double>(favoriteViews.size());
}
BENCHMARK(BM_StartupReads100kFavoriteViews)->Unit(benchmark::kMillisecond);

void BM_StartupConverts100kOlderFavoriteViews(benchmark::State& state) {
  ProgramFolder folder;
  favouritesBox();
  for (auto _ : state) {
    state.PauseTiming();
    writeOlderForm(folder.ini());
    state.ResumeTiming();
    readStartupSections();
    benchmark::DoNotOptimize(favoriteViews.data());
  }
  state.counters["views"] = static_cast<double>(favoriteViews.size());
}
BENCHMARK(BM_StartupConverts100kOlderFavoriteViews)->Unit(benchmark::kMillisecond);

}  // namespace

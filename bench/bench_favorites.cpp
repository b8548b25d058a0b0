// Start-up's reading of tdw.ini when it holds 100,000 favourite views: the current form, and the older form that
// is converted (read once, written once). Each run reads every section the start-up reads from the file.
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"

#include <benchmark/benchmark.h>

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

void readStartupSections() {
  LoadStartupTables();
  double l = 0, r = 0, t = 0, b = 0;
  std::int32_t z = 0;
  LoadLastChartPosition(l, r, t, b, z);
}

void BM_StartupReads100kFavoriteViews(benchmark::State& state) {
  ProgramFolder folder;
  writeCurrentForm(folder.ini());
  for (auto _ : state) {
    readStartupSections();
    benchmark::DoNotOptimize(favoriteViews.data());
  }
  state.counters["views"] = static_cast<double>(favoriteViews.size());
}
BENCHMARK(BM_StartupReads100kFavoriteViews)->Unit(benchmark::kMillisecond);

void BM_StartupConverts100kOlderFavoriteViews(benchmark::State& state) {
  ProgramFolder folder;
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

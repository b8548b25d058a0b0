// Speed of the workbook writer: a 50,000-row sheet shaped like a long track export (a time text,
// two coordinate texts and two numbers with the "0.0" format a row), built and turned into the
// bytes of the file.
#include "platform/xlswriter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 50000;

void BM_XlsTrackSheet50000Rows(benchmark::State& state) {
  tdw::XlsStyle header;
  header.font.weight = 700;
  header.align = tdw::XlsAlign::Centre;
  tdw::XlsStyle tenths;
  tenths.numberFormat = QStringLiteral("0.0");
  std::size_t bytes = 0;
  for (auto _ : state) {
    tdw::XlsWorkbook book;
    tdw::XlsSheet& sheet = book.addSheet(QStringLiteral("Timeline"));
    sheet.setDefaultColumnWidth(8);
    const int widths[] = {6912, 3840, 3840, 2560, 2560};
    for (int c = 0; c < 5; ++c) sheet.setColumnWidth(c, widths[c]);
    const char* titles[] = {"Time", "Latitude", "Longitude", "Course", "Speed"};
    for (int c = 0; c < 5; ++c) sheet.setText(0, c, QString::fromLatin1(titles[c]), header);
    for (int r = 1; r <= kRows; ++r) {
      sheet.setText(r, 0, QStringLiteral("Wed Dec 16 2026 %1:%2").arg(r / 60 % 24, 2, 10, QChar(u'0')).arg(r % 60, 2, 10, QChar(u'0')));
      sheet.setText(r, 1, QStringLiteral("%1 %2.%3 N").arg(r % 90).arg(r % 60).arg(r % 1000, 3, 10, QChar(u'0')));
      sheet.setText(r, 2, QStringLiteral("%1 %2.%3 E").arg(r % 180).arg(r % 60).arg(r % 997, 3, 10, QChar(u'0')));
      sheet.setNumber(r, 3, (r % 3600) * 0.1, tenths);
      sheet.setNumber(r, 4, (r % 300) * 0.1, tenths);
    }
    const std::string file = book.bytes();
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_XlsTrackSheet50000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

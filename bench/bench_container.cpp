// Speed of opening a data container (decrypt, gunzip, index) and of reading every member by name: a container
// of 400 members, about 8 MiB of plain data, the size of a large chart container.
#include "core/tgzcontainer.h"
#include "core/tgzwriter.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <random>

namespace {

struct Fixture {
  Fixture() {
    std::mt19937 rng(42);
    tdw::TTGZWriter w;
    for (int i = 0; i < 400; ++i) {
      // Compressible data, as chart files are: short runs of a few byte values.
      std::string data(20000, '\0');
      for (auto& c : data) c = static_cast<char>(rng() % 16);
      const std::string name = "member" + std::to_string(i) + ".bin";
      names.push_back(QString::fromStdString(name));
      w.AddFile(name, std::move(data));
    }
    tdw::ContainerOptions options;
    options.seed = 7;
    path = std::filesystem::path(dir.path().toStdString()) / "bench.dat";
    w.Save(path, options);
  }
  QTemporaryDir dir;
  std::filesystem::path path;
  std::vector<QString> names;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OpenContainer(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    TTGZContainer c(f.path, true);
    benchmark::DoNotOptimize(c.Files.data());
  }
}
BENCHMARK(BM_OpenContainer)->Unit(benchmark::kMillisecond);

void BM_ReadEveryMember(benchmark::State& state) {
  Fixture& f = fixture();
  TTGZContainer c(f.path, true);
  for (auto _ : state) {
    for (const QString& name : f.names) {
      auto stream = c.ReadFileToStream(name);
      benchmark::DoNotOptimize(stream->data());
    }
  }
}
BENCHMARK(BM_ReadEveryMember)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_DecryptOnly(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    TFileDecrypter d;
    auto s = d.DecryptFile(f.path);
    benchmark::DoNotOptimize(s->data());
    state.SetBytesProcessed(state.bytes_processed() + s->size());
  }
}
BENCHMARK(BM_DecryptOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// Locating a resource in a directory of 65,535 entries: the first entry, the
// middle one and the last, against reading the same directory bytes alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tarvik/container.h"
#include "tools/resdb/ResourceDbWriter.h"

namespace {

constexpr uint32_t kId = trvtools::identifier("cbch");
constexpr uint32_t kWave = trvtools::fourcc("WAVE");
constexpr int kCount = 65535;

struct BenchDb {
  std::string dir;
  DatabaseHandle db{};

  BenchDb() {
    char tmpl[] = "/tmp/tarvik-container-bench-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    trvtools::ResourceDbWriter w;
    for (int i = 0; i < kCount; ++i) w.add(kWave, uint16_t(i), trvtools::Bytes(16, uint8_t(i)));
    if (!w.writeFile(trvtools::ResourceDbWriter::fileName(dir, kId))) std::abort();
    if (trvOpenDictionary(&db, kId, dir.c_str()) != 0) std::abort();
  }
  ~BenchDb() {
    trvCloseDictionary(&db);
    std::filesystem::remove_all(dir);
  }
};

BenchDb &bench() {
  static BenchDb b;
  return b;
}

void BM_Locate(benchmark::State &state) {
  BenchDb &b = bench();
  const int number = int(state.range(0));
  for (auto _ : state) {
    ResourceHandle res{};
    if (trvGetResource(&res, &b.db, kWave, number) != 0) state.SkipWithError("not found");
    benchmark::DoNotOptimize(res.data);
    trvCloseResource(&res);
  }
}
BENCHMARK(BM_Locate)->Arg(0)->Arg(kCount / 2)->Arg(kCount - 1)->Unit(benchmark::kMicrosecond);

// Floor: seeking to the directory and reading all of it through the same
// stream, which a search that keeps nothing between loads must do for the
// last entry.
void BM_ReadWholeDirectory(benchmark::State &state) {
  BenchDb &b = bench();
  std::vector<uint8_t> dir(size_t(kCount) * 10);
  for (auto _ : state) {
    std::fseek(b.db.file, 78, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(dir.data(), 1, dir.size(), b.db.file));
  }
}
BENCHMARK(BM_ReadWholeDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace

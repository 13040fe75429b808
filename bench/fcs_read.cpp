// Reading FCS files: a float32 little-endian file (written by the core's FCS writer) and a 16-bit
// big-endian integer file of 1,000,000 events x 8 parameters, written to a temporary folder.
//
//   BM_FullRead           the file read fully (open, HEADER, TEXT, DATA decoded into the event
//                         matrix); events per second
//   BM_PlainRead          the file's bytes read as `cat` reads them: 128 KiB at a time into one
//                         buffer
//   BM_InfoToPlainRatio   both alternately in each iteration, the plain read and what `quorix-cli
//                         info` does (the TEXT, then the events streamed through the statistics);
//                         counters: CPU time of each (plain_us, info_us) and ratio = info / plain
//                         (target at most 2 for the whole process, see scripts/bench-cli.sh)
//
//   build/release/bench/bench_fcs_read [--events N]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fcs/column_stats.h"
#include "fcs/fcs_reader.h"
#include "fcs/fcs_writer.h"
#include "infra/atomic_file.h"

namespace {

int gEvents = 1000000;
constexpr int kPars = 8;

std::string Field8(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(v));
  return buf;
}

// 16-bit big-endian integers ($BYTEORD 2,1; the core's writer writes floats only): HEADER, TEXT at
// 58 with $BEGINDATA/$ENDDATA, DATA right after it.
std::string Int16File(const std::string& data) {
  std::string keywords = "$DATATYPE/I/$BYTEORD/2,1/$MODE/L/$PAR/" + std::to_string(kPars) + "/$TOT/" +
                         std::to_string(gEvents) + "/";
  for (int p = 1; p <= kPars; ++p) {
    const std::string n = std::to_string(p);
    keywords += "$P" + n + "N/Ch" + n + "/$P" + n + "B/16/$P" + n + "R/65536/$P" + n + "E/0,0/";
  }
  int64_t dataStart = 0;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text = "/$BEGINDATA/" + std::to_string(dataStart) + "/$ENDDATA/" +
           std::to_string(dataStart + static_cast<int64_t>(data.size()) - 1) + "/" + keywords;
    dataStart = 58 + static_cast<int64_t>(text.size());
  }
  return "FCS3.1    " + Field8(58) + Field8(57 + static_cast<int64_t>(text.size())) + Field8(dataStart) +
         Field8(dataStart + static_cast<int64_t>(data.size()) - 1) + Field8(0) + Field8(0) + text + data;
}

struct Files {
  std::filesystem::path dir, float32, int16;
  Files() {
    dir = std::filesystem::temp_directory_path() / ("quorix-bench-fcs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<float> values;
    std::string i;
    values.reserve(static_cast<size_t>(gEvents) * kPars);
    i.reserve(static_cast<size_t>(gEvents) * kPars * 2);
    for (int64_t e = 0; e < int64_t{gEvents} * kPars; ++e) {
      values.push_back(static_cast<float>(next() % 262144) * 0.25f);
      const uint32_t w = next() % 65536;
      i += static_cast<char>(w >> 8);
      i += static_cast<char>(w & 0xFF);
    }
    float32 = dir / "float32.fcs";
    int16 = dir / "int16_be.fcs";
    quorix::TFCSWrite w(float32);
    w.Text.Set_PAR(kPars);
    for (int32_t n = 0; n < kPars; ++n) {
      w.Text.SetPnN(n, "Ch" + std::to_string(n + 1));
      w.Text.SetPnB(n, 32);
      w.Text.SetPnE(n, "0,0");
    }
    w.WriteData(values, kPars);
    quorix::WriteFileAtomic(int16, Int16File(i));
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

const std::filesystem::path& PathOf(int which) { return which == 0 ? TheFiles().float32 : TheFiles().int16; }
const char* LabelOf(int which) { return which == 0 ? "float32" : "int16 big-endian"; }

// What `cat` does: the whole file through one 128 KiB buffer.
void PlainRead(const std::filesystem::path& path) {
  static std::vector<char> buffer(128 * 1024);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  int64_t total = 0;
  for (ssize_t r; (r = ::read(fd, buffer.data(), buffer.size())) > 0;) total += r;
  ::close(fd);
  benchmark::DoNotOptimize(total);
}

// What `quorix-cli info` does: the TEXT, then the events streamed through the statistics.
void InfoRead(const std::filesystem::path& path) {
  quorix::TFCStream fcs(path, {}, 0, false);
  if (fcs.badfile) throw std::runtime_error("the file did not read");
  quorix::TDataSet& ds = *fcs.dataset[0];
  std::vector<quorix::TColumnStatsAccumulator> stats(static_cast<size_t>(ds.ParCountAfter()));
  ds.StreamEvents([&stats](const float* const* columns, int64_t count, int64_t) {
    for (size_t j = 0; j < stats.size(); ++j) stats[j].Add(columns[j], static_cast<size_t>(count));
  });
  if (ds.GetEventCount() != gEvents) throw std::runtime_error("the file did not read");
  for (const auto& s : stats) benchmark::DoNotOptimize(s.Result());
}

void BM_FullRead(benchmark::State& state) {
  const auto& path = PathOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    quorix::TFCStream fcs(path);
    if (fcs.badfile || fcs.dataset[0]->GetEventCount() != gEvents)
      state.SkipWithError("the file did not read");
    benchmark::DoNotOptimize(fcs.dataset[0]->data.Values[0].data());
  }
  state.SetItemsProcessed(state.iterations() * gEvents);  // events per second
  state.SetLabel(LabelOf(static_cast<int>(state.range(0))));
}

void BM_PlainRead(benchmark::State& state) {
  const auto& path = PathOf(static_cast<int>(state.range(0)));
  for (auto _ : state) PlainRead(path);
  state.SetItemsProcessed(state.iterations() * gEvents);
  state.SetLabel(LabelOf(static_cast<int>(state.range(0))));
}

// CPU time of this thread (user and system) in microseconds: unlike the wall clock it does not count
// the time other programs on a shared machine take.
double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Both alternately in each iteration, so that both see the same conditions.
void BM_InfoToPlainRatio(benchmark::State& state) {
  const auto& path = PathOf(static_cast<int>(state.range(0)));
  double info = 0, plain = 0;
  for (auto _ : state) {
    const double t0 = ThreadMicros();
    PlainRead(path);
    const double t1 = ThreadMicros();
    InfoRead(path);
    const double t2 = ThreadMicros();
    plain += t1 - t0;
    info += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain / n;
  state.counters["info_us"] = info / n;
  state.counters["ratio"] = plain > 0 ? info / plain : 0;
  state.SetLabel(LabelOf(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_FullRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoToPlainRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // --events N (before the benchmark flags): events of both files.
  if (argc >= 3 && std::strcmp(argv[1], "--events") == 0) {
    gEvents = std::max(1, std::atoi(argv[2]));
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

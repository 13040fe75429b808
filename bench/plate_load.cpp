// Loading a 384-well plate of 10,000 events x 6 parameters per well (float32 files, two parameters
// shown logarithmic), written to a temporary folder by the small writer below.
//
//   BM_PlainRead          the 384 files' bytes read as `cat` reads them (128 KiB at a time into
//                         one buffer)
//   BM_ReadFilesAlone     the 384 files read fully with the FCS reader, one after the other
//   BM_LoadPlate/0        Tdata::LoadPlate reading one file after the other
//   BM_LoadPlate/1        Tdata::LoadPlate with the worker pool
//   BM_LoadToPlainRatio   each iteration, in fresh processes (this program run again, as a command
//                         starts): the plain read (plain_ms), the files read with the reader alone,
//                         each dropped before the next (reader_ms), and the whole load (load_ms,
//                         with the display matrix); ratio = load / plain (target at most 3);
//                         matrices_MB is the size of the plate's linear and display matrices,
//                         peak_MB the loading process's peak resident size and peak_ratio their
//                         quotient (target at most 1.2)
//   BM_LoadToPlainRatioWarm  the plain read and the load again and again in this process
//
//   build/release/bench/bench_plate_load
//   build/release/bench/bench_plate_load --write-plate DIR   (writes the plate into DIR and stops)
//   build/release/bench/bench_plate_load --plain|--read-alone|--load|--load-pool DIR   (one timed
//     run: prints the seconds, the peak resident MB and the CPU seconds)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fcs/fcs_reader.h"
#include "infra/atomic_file.h"
#include "infra/large_buffer.h"
#include "infra/multi_thread.h"
#include "plate_events/plate_data.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWells = 384;
constexpr int kEvents = 10000;
constexpr int kPars = 6;
const char* const kNames[kPars] = {"FSC-A", "SSC-A", "FSC-H", "DAPI-A", "DAPI-H", "Time"};

std::string Field8(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(v));
  return buf;
}

// HEADER, TEXT at 58 with $BEGINDATA/$ENDDATA, float32 DATA right after it.
std::string FcsFile(const std::string& data) {
  std::string keywords = "$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$PAR/" + std::to_string(kPars) + "/$TOT/" +
                         std::to_string(kEvents) + "/";
  for (int p = 1; p <= kPars; ++p) {
    const std::string n = std::to_string(p);
    keywords += "$P" + n + "N/" + kNames[p - 1] + "/$P" + n + "B/32/$P" + n + "R/262144/$P" + n + "E/0,0/";
    if (p == 4 || p == 5) keywords += "$P" + n + "DISPLAY/LOG/";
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

void WritePlate(const fs::path& dir) {
  fs::create_directories(dir);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto uniform = [&] { return (next() >> 8) * (1.0 / 16777216.0); };
  std::string data(static_cast<size_t>(kEvents) * kPars * 4, '\0');
  for (int w = 0; w < kWells; ++w) {
    float* out = reinterpret_cast<float*>(data.data());
    for (int e = 0; e < kEvents; ++e) {
      const double g1 = uniform() < 0.6 ? 200 : 400;  // a G1 and a G2 population
      const double dna = g1 * (1 + 0.04 * (uniform() + uniform() + uniform() - 1.5));
      const float v[kPars] = {float(30000 + 20000 * uniform()),
                              float(10000 + 8000 * uniform()),
                              float(25000 + 15000 * uniform()),
                              float(dna * 100),
                              float(dna * 60),
                              float(e) * 0.01f};
      std::memcpy(out, v, sizeof v);
      out += kPars;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Bench_%c%02d.fcs", 'A' + w / 24, w % 24 + 1);
    quorix::WriteFileAtomic(dir / name, FcsFile(data));
  }
}

struct Plate {
  fs::path dir;
  std::vector<fs::path> files;
  Plate() {
    quorix::KeepHeapForRepeatedBuffers();  // as in TimedMode: the reader alone on the same footing
    dir = fs::temp_directory_path() / ("quorix-bench-plate-" + std::to_string(::getpid()));
    WritePlate(dir);
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    // Freshly written files may have left the page cache; every timed read finds them there.
    for (const auto& f : files) benchmark::DoNotOptimize(quorix::ReadFileBytes(f).size());
  }
  ~Plate() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Plate& ThePlate() {
  static Plate plate;
  return plate;
}

quorix::TMultiThread& ThePool() {
  static quorix::TMultiThread pool;
  return pool;
}

// What `cat` does with the files: their bytes through one 128 KiB buffer.
void PlainRead(const std::vector<fs::path>& files) {
  static std::vector<char> buffer(128 * 1024);
  int64_t total = 0;
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + f.string());
    for (ssize_t r; (r = ::read(fd, buffer.data(), buffer.size())) > 0;) total += r;
    ::close(fd);
  }
  benchmark::DoNotOptimize(total);
}

void ReadAlone() {
  for (const auto& f : ThePlate().files) {
    quorix::TFCStream fcs(f);
    if (fcs.badfile) throw std::runtime_error("a file did not read");
    benchmark::DoNotOptimize(fcs.dataset[0]->data.Values[0].data());
  }
}

std::unique_ptr<quorix::Tdata> Load(quorix::TMultiThread* pool) {
  fs::path dir = ThePlate().dir;
  std::vector<quorix::TWellPoint> excluded;
  quorix::TPlateLoadContext ctx;
  ctx.DecodedWellsWithoutMap = true;
  ctx.Pool = pool;
  auto plate = quorix::Tdata::LoadPlate(dir, excluded, 0, false, true, {}, ctx);
  if (!plate || plate->Getevents() != kWells * kEvents) throw std::runtime_error("the plate did not load");
  return plate;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double PeakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double MatricesMB(double events, int pars) {
  const double linear = events * (4.0 * pars + 4);       // values, event numbers
  const double display = events * (4.0 * pars + 4 + 4);  // values, event numbers, colours
  return (linear + display) / (1024.0 * 1024.0);
}

void BM_PlainRead(benchmark::State& state) {
  ThePlate();
  for (auto _ : state) PlainRead(ThePlate().files);
  state.SetItemsProcessed(state.iterations() * kWells * kEvents);
}

void BM_ReadFilesAlone(benchmark::State& state) {
  ThePlate();
  for (auto _ : state) ReadAlone();
  state.SetItemsProcessed(state.iterations() * kWells * kEvents);
}

void BM_LoadPlate(benchmark::State& state) {
  ThePlate();
  for (auto _ : state) benchmark::DoNotOptimize(Load(state.range(0) != 0 ? &ThePool() : nullptr).get());
  state.SetItemsProcessed(state.iterations() * kWells * kEvents);
  state.SetLabel(state.range(0) ? "worker pool" : "one file after the other");
}

struct TTimedRun {
  double seconds = -1;
  double peakMB = -1;
};

// Runs this program again with `args` (a fresh process, as a command starts: the files in the
// page cache, nothing else) and returns the wall time in seconds and the peak resident size that
// it prints.
TTimedRun TimedRun(const std::string& args) {
  const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' " + args;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  TTimedRun r;
  if (std::fscanf(pipe, "%lf %lf", &r.seconds, &r.peakMB) != 2) r.seconds = -1;
  if (pclose(pipe) != 0 || r.seconds < 0) throw std::runtime_error("the timed run failed: " + command);
  return r;
}

// Each iteration reads the files plainly in one fresh process, with the reader in another and loads
// the plate in a third; the counters give the mean wall times, their ratios and the load's peak
// memory against the matrices it holds.
void BM_LoadToPlainRatio(benchmark::State& state) {
  const std::string dir = "'" + ThePlate().dir.string() + "'";
  const bool pool = state.range(0) != 0;
  double plain = 0, reader = 0, load = 0, peak = 0;
  for (auto _ : state) {
    plain += TimedRun("--plain " + dir).seconds;
    reader += TimedRun("--read-alone " + dir).seconds;
    const TTimedRun l = TimedRun(std::string(pool ? "--load-pool " : "--load ") + dir);
    load += l.seconds;
    peak = std::max(peak, l.peakMB);
  }
  const auto n = static_cast<double>(state.iterations());
  const double matrices = MatricesMB(kWells * kEvents, kPars);
  state.counters["plain_ms"] = 1000 * plain / n;
  state.counters["reader_ms"] = 1000 * reader / n;
  state.counters["load_ms"] = 1000 * load / n;
  state.counters["ratio"] = plain > 0 ? load / plain : 0;
  state.counters["matrices_MB"] = matrices;
  state.counters["peak_MB"] = peak;
  state.counters["peak_ratio"] = peak / matrices;
  state.SetLabel(pool ? "worker pool" : "one file after the other");
}

// The same in this process, again and again.
void BM_LoadToPlainRatioWarm(benchmark::State& state) {
  ThePlate();
  double plain = 0, load = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    PlainRead(ThePlate().files);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Load(state.range(0) != 0 ? &ThePool() : nullptr).get());
    const auto t2 = std::chrono::steady_clock::now();
    plain += Seconds(t0, t1);
    load += Seconds(t1, t2);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = 1000 * plain / n;
  state.counters["load_ms"] = 1000 * load / n;
  state.counters["ratio"] = plain > 0 ? load / plain : 0;
  state.SetLabel(state.range(0) ? "worker pool" : "one file after the other");
}

BENCHMARK(BM_LoadToPlainRatio)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadToPlainRatioWarm)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The runs BM_LoadToPlainRatio times: the wall time in seconds, the peak resident MB and the CPU
// seconds of the timed part (user and system, all threads) on stdout.
int TimedMode(const std::string& mode, const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  // The reader alone gets the heap setting the load makes too: without it, whether glibc hands each
  // file's buffers back to the system (and faults them in again) turns on details as small as the
  // length of the folder's path, and the reader's time with it (25 ms or 600 ms here).
  quorix::KeepHeapForRepeatedBuffers();
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = CpuSeconds();
  if (mode == "--plain") {
    PlainRead(files);
  } else if (mode == "--read-alone") {
    for (const auto& f : files) {
      quorix::TFCStream fcs(f);
      if (fcs.badfile) return 1;
      benchmark::DoNotOptimize(fcs.dataset[0]->data.Values[0].data());
    }
  } else {
    std::unique_ptr<quorix::TMultiThread> pool;
    if (mode == "--load-pool") pool = std::make_unique<quorix::TMultiThread>();
    fs::path folder = dir;
    std::vector<quorix::TWellPoint> excluded;
    quorix::TPlateLoadContext ctx;
    ctx.DecodedWellsWithoutMap = true;
    ctx.Pool = pool.get();
    const auto plate = quorix::Tdata::LoadPlate(folder, excluded, 0, false, true, {}, ctx);
    if (!plate || plate->Getevents() != kWells * kEvents) return 1;
  }
  std::printf("%.6f %.1f %.6f\n", Seconds(t0, std::chrono::steady_clock::now()), PeakMB(),
              CpuSeconds() - cpu0);
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "--write-plate") {
    WritePlate(argv[2]);
    return 0;
  }
  if (mode == "--plain" || mode == "--read-alone" || mode == "--load" || mode == "--load-pool")
    return TimedMode(mode, argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

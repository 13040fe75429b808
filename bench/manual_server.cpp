// The manual server answering a 100 KB page over loopback (the size of a long manual chapter):
//
//   BM_ManualPage/threads:N   GET of the page on one keep-alive connection per client thread;
//                             items/s is requests per second over all clients
//   BM_SmallFile              GET of a 33-byte page on one keep-alive connection
//   BM_ResolvePath            resolving one request path to its file (no network)
//
//   build/release/bench/bench_manual_server

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "help/manual_path.h"
#include "help/manual_server.h"

namespace {

namespace fs = std::filesystem;
using namespace quorix;

struct TSite {
  fs::path dir = fs::temp_directory_path() / ("quorix-bench-manual-" + std::to_string(::getpid()));
  TManualServer server;
  TSite() {
    fs::create_directories(dir / "chapters");
    std::ofstream(dir / "index.html") << "<html><title>Front</title></html>";
    std::string page = "<html><head><title>Chapter</title></head><body>";
    while (page.size() < 100 * 1024) page += "<p>Band gates and ploidy levels of the plate. </p>\n";
    std::ofstream(dir / "chapters" / "page.html", std::ios::binary) << page;
    if (!server.Start(dir)) throw std::runtime_error(server.LastError());
  }
  ~TSite() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TSite& Site() {
  static TSite site;
  return site;
}

void BM_ManualPage(benchmark::State& state) {
  httplib::Client client("127.0.0.1", Site().server.Port());
  client.set_keep_alive(true);
  size_t bytes = 0;
  for (auto _ : state) {
    const auto res = client.Get("/chapters/page.html");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    bytes += res->body.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ManualPage)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// A small file (a style sheet, a script): the cost of one request itself.
void BM_SmallFile(benchmark::State& state) {
  httplib::Client client("127.0.0.1", Site().server.Port());
  client.set_keep_alive(true);
  for (auto _ : state) {
    const auto res = client.Get("/index.html");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallFile)->UseRealTime();

void BM_ResolvePath(benchmark::State& state) {
  const fs::path root = fs::canonical(Site().dir);
  for (auto _ : state) benchmark::DoNotOptimize(ResolveManualPath(root, "/chapters/page.html?x=1#top"));
}
BENCHMARK(BM_ResolvePath);

}  // namespace

BENCHMARK_MAIN();

// quorix-manual-server ROOT [PORT]: serves the manual folder ROOT on 127.0.0.1 until SIGINT or
// SIGTERM. Started by `quorix-cli manual`, which checks the arguments and finds the folder: the HTTP
// server and its TLS libraries stay out of the batch command, whose every call pays for what it
// loads at start.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "help/manual_server.h"
#include "infra/text_utils.h"

int main(int argc, char** argv) {
  using namespace quorix;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quorix-manual-server ROOT [PORT] (started by quorix-cli manual)\n");
    return 2;
  }
  uint16_t port = 0;
  if (argc == 3) {
    const std::optional<int32_t> n = ParseInt32(argv[2]);
    if (!n || *n < 0 || *n > 65535) {
      std::fprintf(stderr, "quorix-manual-server: PORT must be 0 (any free port) to 65535\n");
      return 2;
    }
    port = static_cast<uint16_t>(*n);
  }
  // The signals are blocked before the server's threads exist, so they inherit the mask and only
  // sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  TManualServer server;
  if (!server.Start(argv[1], port)) {
    std::fprintf(stderr, "quorix-cli manual: %s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("Quorix User Manual: http://127.0.0.1:%u/index.html\n", static_cast<unsigned>(server.Port()));
  std::printf("Serving %s on 127.0.0.1 only; Ctrl+C stops.\n", server.Root().string().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop, &received);
  server.Stop();
  return 0;
}

// quorix-cli manual: serves the user manual on the loopback interface until interrupted.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_command.h"
#include "help/manual_server.h"
#include "infra/text_utils.h"

namespace quorix::cli {
namespace {

constexpr const char* kUsage =
    "usage: quorix-cli manual [--port N]\n"
    "\n"
    "Serves the Quorix User Manual on 127.0.0.1 (this machine only) and prints its address; Ctrl+C\n"
    "stops it. On a machine reached over SSH, forward the port and open the address on your own\n"
    "computer:  ssh -L N:127.0.0.1:N user@host\n"
    "\n"
    "  --port N  listen on port N, 1 to 65535 (default: a free port chosen by the system)\n"
    "\n"
    "The manual is looked for in share/quorix/manual beside the installed program, then in the\n"
    "build folder (manual/site).\n"
    "\n"
    "Exit status 0 when stopped by Ctrl+C or SIGTERM; 1 when the manual is not found or the port\n"
    "cannot be used; 2 on a usage error.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "quorix-cli manual: %s\n\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

int RunManual(const std::vector<std::string>& args) {
  uint16_t port = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port") {
      if (i + 1 >= args.size()) return UsageError("--port needs a number");
      const std::optional<int32_t> n = ParseInt32(args[++i]);
      if (!n || *n < 1 || *n > 65535) return UsageError("--port must be 1 to 65535");
      port = static_cast<uint16_t>(*n);
    } else {
      return UsageError("unknown argument '" + args[i] + "'");
    }
  }
  const std::filesystem::path folder = FindManualFolder("Quorix");
  if (folder.empty()) {
    std::fprintf(stderr, "quorix-cli manual: %s\n", ManualNotFoundMessage("Quorix").c_str());
    return kExitFailure;
  }
  // The signals are blocked before the server's threads exist, so they inherit the mask and only
  // sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  TManualServer server;
  if (!server.Start(folder, port)) {
    std::fprintf(stderr, "quorix-cli manual: %s\n", server.LastError().c_str());
    return kExitFailure;
  }
  std::printf("Quorix User Manual: http://127.0.0.1:%u/index.html\n", static_cast<unsigned>(server.Port()));
  std::printf("Serving %s on 127.0.0.1 only; Ctrl+C stops.\n", server.Root().string().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop, &received);
  server.Stop();
  return kExitOk;
}

const Registrar kManual({"manual", "serve the user manual on 127.0.0.1 and print its address", kUsage,
                         RunManual});

}  // namespace
}  // namespace quorix::cli

// quorix-cli manual: serves the user manual on the loopback interface until interrupted.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_command.h"
#include "command_line.h"
#include "help/manual_folder.h"
#include "infra/app_paths.h"
#include "infra/text_utils.h"

namespace quorix::cli {
namespace {

// Help text for Describe; kAfter follows it at the end of the help.
constexpr const char* kAbout =
    "Serves the Quorix User Manual on 127.0.0.1 (this machine only) and prints its address; Ctrl+C\n"
    "stops it. On a machine reached over SSH, forward the port and open the address on your own\n"
    "computer:  ssh -L N:127.0.0.1:N user@host";
constexpr const char* kAfter =
    "The manual is looked for in share/quorix/manual beside the installed program, then in the\n"
    "build folder (manual/site).\n"
    "\n"
    "Exit status 0 when stopped by Ctrl+C or SIGTERM; 1 when the manual is not found or the port\n"
    "cannot be used; 2 on a usage error.";

// Looked up in the same folder as this executable.
constexpr const char* kServerProgram = "quorix-manual-server";

// Passes the manual folder and the port as text to the server. The port is 0 when --port was not
// given.
int RunManual(uint16_t port) {
  const std::filesystem::path folder = FindManualFolder("Quorix");
  if (folder.empty()) {
    std::fprintf(stderr, "quorix-cli manual: %s\n", ManualNotFoundMessage("Quorix").c_str());
    return kExitFailure;
  }
  // The server runs as a program of its own beside this one (it links the HTTP and TLS libraries
  // that every batch call would otherwise load at start); it takes this process's place.
  const std::filesystem::path server = ExecutableFolder() / kServerProgram;
  const std::string root = folder.string(), portText = std::to_string(port);
  char* argv[] = {const_cast<char*>(server.c_str()), const_cast<char*>(root.c_str()),
                  const_cast<char*>(portText.c_str()), nullptr};
  // Flushes every stdio stream, because buffered output would be lost when execv replaces the
  // process image.
  std::fflush(nullptr);
  // execv returns only when it fails, and errno then holds the reason printed below.
  execv(server.c_str(), argv);
  std::fprintf(stderr, "quorix-cli manual: cannot start %s: %s\n", server.string().c_str(),
               std::strerror(errno));
  return kExitFailure;
}

TRun DeclareManual(TCommandLine& line) {
  // Shared with the closure, which reads the value only after parsing has set it.
  auto port = std::make_shared<std::optional<int64_t>>();
  line.Describe(kAbout, kAfter);
  line.SetUnknownWord("unknown argument");
  line.Value<int64_t>("--port", *port, "N",
                      "listen on port N, 1 to 65535 (default: a free port chosen by the system)",
                      WholeNumberIn(1, 65535), "--port must be 1 to 65535", "--port needs a number");
  // WholeNumberIn admits only 1 to 65535, so any given value fits in uint16_t; an absent value
  // becomes 0.
  return [port] { return RunManual(static_cast<uint16_t>(port->value_or(0))); };
}

const Registrar kManual({"manual", "serve the user manual on 127.0.0.1 and print its address",
                         DeclareManual});

}  // namespace
}  // namespace quorix::cli

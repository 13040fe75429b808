#pragma once
// Commands of quorix-cli register themselves here; each lives in its own cmd_<name>.cpp, declares
// its arguments on a TCommandLine and returns what runs it once they are parsed and checked.

#include <functional>
#include <string>
#include <vector>

namespace quorix::cli {

class TCommandLine;

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using TRun = std::function<int()>;

struct Command {
  std::string name;
  std::string summary;  // one line for the command list
  // Declares the command's arguments into slots of its own and returns the run over them.
  std::function<TRun(TCommandLine&)> declare;
};

std::vector<Command>& Registry();

struct Registrar {
  explicit Registrar(Command c) { Registry().push_back(std::move(c)); }
};

}  // namespace quorix::cli

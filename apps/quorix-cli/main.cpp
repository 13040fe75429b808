// quorix-cli: batch access to the Quorix core (inspect FCS files, load and analyse plates).

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli_command.h"
#include "command_line.h"
#include "infra/error_list.h"
#include "infra/syslog.h"
#include "quorix_version.h"

namespace quorix::cli {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace quorix::cli

namespace {

using namespace quorix::cli;

// A command as the program declared it on the command line.
struct TDeclared {
  std::string name;
  CLI::App* app = nullptr;
  std::unique_ptr<TCommandLine> line;
  TRun run;
};

std::string Usage(const std::vector<Command>& commands) {
  std::string out = "usage: quorix-cli COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto& c : commands) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
    out += line;
  }
  return out + "\n'quorix-cli COMMAND --help' describes a command; 'quorix-cli --version' prints the\n"
               "version and the commit the program was built from.\n";
}

int UsageError(const TDeclared& command, const EUsageError& e) {
  const std::string why = e.what();
  if (!why.empty()) std::fprintf(stderr, "quorix-cli %s: %s\n\n", command.name.c_str(), why.c_str());
  std::fputs(command.line->Help().c_str(), stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // The log belongs to the thread that first asks for it: this one. Lines logged by workers are
  // written when the main thread drains them (and at exit).
  quorix::TSyslog::Instance();
  // Messages meant for a message box go to stderr in batch use.
  quorix::SetShowMessageHandler([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });

  std::vector<Command> commands = Registry();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  CLI::App app("Flow-cytometry ploidy analysis of plates", "quorix-cli");
  app.set_help_flag("-h,--help", "this help");
  app.add_subcommand("help", "the commands")->group("");  // "quorix-cli help" as "--help"
  // One command per run: a folder named like a command ("simulate plate") is the command's value.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", std::string("quorix-cli ") + quorix::kVersionLine, "the version and commit");
  std::vector<TDeclared> declared;
  for (const auto& c : commands) {
    TDeclared d{c.name, app.add_subcommand(c.name, c.summary), nullptr, {}};
    d.line = std::make_unique<TCommandLine>(*d.app, "quorix-cli " + c.name);
    d.run = c.declare(*d.line);
    declared.push_back(std::move(d));
  }
  if (argc < 2) {
    std::fputs(Usage(commands).c_str(), stderr);
    return kExitUsage;
  }
  auto chosen = [&declared]() -> const TDeclared* {
    for (const auto& d : declared)
      if (d.app->parsed()) return &d;
    return nullptr;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return kExitOk;
  } catch (const CLI::CallForHelp&) {
    const TDeclared* d = chosen();
    std::fputs(d ? d->line->Help().c_str() : Usage(commands).c_str(), stdout);
    return kExitOk;
  } catch (const EUsageError& e) {
    if (const TDeclared* d = chosen()) return UsageError(*d, e);
    std::fprintf(stderr, "quorix-cli: %s\n\n%s", e.what(), Usage(commands).c_str());
    return kExitUsage;
  } catch (const CLI::ArgumentMismatch& e) {
    const TDeclared* d = chosen();
    if (d) return UsageError(*d, d->line->MissingValue(e));
    std::fprintf(stderr, "quorix-cli: %s\n\n%s", e.what(), Usage(commands).c_str());
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // Nothing a command could take: the first word names no command.
    std::fprintf(stderr, "quorix-cli: unknown command '%s'\n\n%s", argv[1], Usage(commands).c_str());
    return kExitUsage;
  }
  const TDeclared* d = chosen();
  if (!d) {
    std::fputs(Usage(commands).c_str(), stdout);  // "quorix-cli help"
    return kExitOk;
  }
  try {
    d->line->CheckRest();
  } catch (const EUsageError& e) {
    return UsageError(*d, e);
  }
  try {
    return d->run();
  } catch (const EUsageError& e) {
    return UsageError(*d, e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix-cli %s: %s\n", d->name.c_str(), e.what());
    return kExitFailure;
  } catch (...) {
    std::fprintf(stderr, "quorix-cli %s: unknown error\n", d->name.c_str());
    return kExitFailure;
  }
}

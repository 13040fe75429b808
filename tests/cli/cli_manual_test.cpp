// quorix-cli manual: its usage errors, the message when there is no manual, and a run that serves
// the built manual on loopback until it is interrupted.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "cli_run.h"
#include "support/test_support.h"

extern char** environ;

namespace quorix {
namespace {

using test::RunCli;

// Ends the server when a check fails half-way.
struct TChild {
  pid_t pid = 0;
  ~TChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(CliManual, RefusesBadArguments) {
  test::TempDir dir;
  for (const std::string args :
       {"--port", "--port 0", "--port 65536", "--port http", "--root /tmp", "extra"}) {
    const auto r = RunCli("manual " + args, dir);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: quorix-cli manual"), std::string::npos) << args;
  }
}

TEST(CliManual, SaysWhereTheManualBelongsWhenThereIsNone) {
  // A copy of the program in a folder without a manual beside it or above it.
  test::TempDir dir;
  const auto bin = dir.path() / "a" / "b" / "c" / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(QUORIX_CLI_PATH, bin / "quorix-cli");
  const std::string command = "QUORIX_HOME='" + dir.path().string() + "' '" + (bin / "quorix-cli").string() +
                              "' manual 2>'" + (dir.path() / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = test::ReadFile(dir.path() / "err.txt");
  EXPECT_NE(err.find("The user manual was not found. It is installed in\n" +
                     (dir.path() / "a" / "b" / "c" / "share" / "quorix" / "manual").string()),
            std::string::npos)
      << err;
}

TEST(CliManual, ServesTheBuiltManualOnLoopbackUntilInterrupted) {
  const auto site = std::filesystem::path(QUORIX_CLI_PATH).parent_path() / "manual" / "site";
  if (!std::filesystem::exists(site / "index.html"))
    GTEST_SKIP() << "the manual of this build was not made (mkdocs missing?): " << site;
  test::TempDir dir;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string home = "QUORIX_HOME=" + dir.path().string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(home.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QUORIX_CLI_PATH), const_cast<char*>("manual"), nullptr};
  TChild child;
  ASSERT_EQ(posix_spawn(&child.pid, QUORIX_CLI_PATH, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  // The first line names the address.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const std::string prefix = "Quorix User Manual: http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const int port = std::stoi(line.substr(prefix.size()));
  EXPECT_EQ(line, prefix + std::to_string(port) + "/index.html");

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  const auto front = client.Get("/index.html");
  ASSERT_TRUE(front);
  EXPECT_EQ(front->status, 200);
  EXPECT_NE(front->body.find("<title>Quorix User Manual</title>"), std::string::npos);
  EXPECT_EQ(client.Get("/../index.html")->status, 404);

  kill(child.pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  child.pid = 0;
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  httplib::Client after("127.0.0.1", port);
  after.set_connection_timeout(2);
  EXPECT_FALSE(after.Get("/index.html")) << "stopped with the program";
}

}  // namespace
}  // namespace quorix

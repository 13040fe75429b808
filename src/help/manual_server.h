#pragma once
// The user manual is a static web site. A small HTTP server on the loopback interface serves it to
// the help window (or to a browser, through an SSH tunnel from quorix-cli); it answers GET and HEAD
// with files inside its root folder only (see manual_path.h) and runs on its own threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "help/manual_folder.h"
#include "infra/app_paths.h"

namespace httplib {
class Server;
}

namespace quorix {

class TManualServer {
 public:
  TManualServer();
  ~TManualServer();  // stops the server
  TManualServer(const TManualServer&) = delete;
  TManualServer& operator=(const TManualServer&) = delete;

  // Serves `root` (a folder holding "index.html") on 127.0.0.1, on `port` or, when it is 0, on a
  // free port that the system picks. Starting again with the same folder (and no other port)
  // returns at once; another folder restarts the server. False when the folder has no index.html or
  // the port cannot be bound (LastError says why); the server is then stopped.
  bool Start(const std::filesystem::path& root, uint16_t port = 0);
  void Stop();
  uint16_t Port() const { return FPort; }                      // 0 when stopped
  const std::filesystem::path& Root() const { return FRoot; }  // canonical; empty when stopped
  const std::string& LastError() const { return FLastError; }

 private:
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  std::filesystem::path FRoot;
  uint16_t FPort = 0;
  std::string FLastError;
};

// The program-wide server, created on first use.
bool StartManualServer(const std::filesystem::path& root);
void StopManualServer();
bool ManualServerRunning();
// "http://127.0.0.1:<port>/<path>" while the server runs (an empty path names "index.html", one
// leading "/" is dropped); empty otherwise.
std::string ManualUrl(std::string_view path);

// "file:///..." of the folder's index.html, for when the server cannot start.
std::string ManualFileUrl(const std::filesystem::path& folder);
// The address of the manual's front page: served when the program-wide server starts, else the
// file address.
std::string ManualAddress(const std::filesystem::path& folder);

}  // namespace quorix

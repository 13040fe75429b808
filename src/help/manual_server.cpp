#include "help/manual_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

#include "help/manual_path.h"
#include "infra/atomic_file.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kPlainText = "text/plain; charset=utf-8";

// Runs on the server's connection threads; `root` is the handler's own copy.
void Answer(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
  if (!SameText(req.method, "GET") && !SameText(req.method, "HEAD")) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("Method not allowed", kPlainText);
    return;
  }
  if (const std::optional<std::filesystem::path> file = ResolveManualPath(root, req.target)) {
    try {
      std::string body = ReadFileBytes(*file);
      res.status = 200;
      res.set_header("Content-Disposition", "inline");
      res.set_header("Cache-Control", "no-cache");
      res.body = std::move(body);
      res.set_header("Content-Type", ManualContentType(*file));
      return;
    } catch (const std::exception&) {
      // Gone or unreadable since it was resolved: not found.
    }
  }
  res.status = 404;
  res.set_content("Not found", kPlainText);
}

struct ProgramServer {
  std::mutex lock;
  std::unique_ptr<TManualServer> server;
};

ProgramServer& Program() {
  static ProgramServer p;
  return p;
}

bool HasIndex(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "index.html", ec);
}

}  // namespace

TManualServer::TManualServer() = default;

TManualServer::~TManualServer() { Stop(); }

bool TManualServer::Start(const std::filesystem::path& root, uint16_t port) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  if (!ec && FServer && canonical == FRoot && (port == 0 || port == FPort)) return true;
  Stop();
  FLastError.clear();
  if (ec || !HasIndex(canonical)) {
    FLastError = "no index.html in " + root.string();
    return false;
  }
  try {
    auto server = std::make_unique<httplib::Server>();
    server->set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; without TCP_NODELAY every small file waits for
    // the client's delayed acknowledgement (about 40 ms each).
    server->set_tcp_nodelay(true);
    // A browser keeps up to six idle connections open per page and opens new ones for the next
    // page; each holds a worker until it times out. With the library's eight workers and five
    // seconds, a second page waited seconds for a free worker.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server->set_keep_alive_timeout(1);
    // The library's default shares the port (SO_REUSEPORT), so a second listener on it would take
    // part of the requests; the manual's port belongs to this server alone.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Every request is answered here, whatever its method, before the library's own routing.
    server->set_pre_routing_handler([canonical](const httplib::Request& req, httplib::Response& res) {
      Answer(canonical, req, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    int bound = 0;
    if (port == 0)
      bound = server->bind_to_any_port(kLoopback);
    else if (server->bind_to_port(kLoopback, port))
      bound = port;
    if (bound <= 0 || bound > 65535) {
      FLastError = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port) +
                   (port ? " (the port may be in use)" : "");
      return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    httplib::Server* s = server.get();
    FThread = std::thread([s, done] {
      s->listen_after_bind();
      *done = true;
    });
    FServer = std::move(server);
    // stop() only takes effect once the listening loop runs, so wait for it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FServer->is_running() && !*done && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!FServer->is_running()) {
      FLastError = "the server did not start";
      Stop();
      return false;
    }
    FRoot = canonical;
    FPort = static_cast<uint16_t>(bound);
    return true;
  } catch (const std::exception& e) {
    FLastError = e.what();
    Stop();
    return false;
  }
}

void TManualServer::Stop() {
  if (FServer) FServer->stop();
  if (FThread.joinable()) FThread.join();
  FServer.reset();
  FPort = 0;
  FRoot.clear();
}

bool StartManualServer(const std::filesystem::path& root) {
  ProgramServer& p = Program();
  std::lock_guard<std::mutex> g(p.lock);
  if (!p.server) p.server = std::make_unique<TManualServer>();
  return p.server->Start(root);
}

void StopManualServer() {
  ProgramServer& p = Program();
  std::lock_guard<std::mutex> g(p.lock);
  p.server.reset();
}

bool ManualServerRunning() {
  ProgramServer& p = Program();
  std::lock_guard<std::mutex> g(p.lock);
  return p.server && p.server->Port() != 0;
}

std::string ManualUrl(std::string_view path) {
  ProgramServer& p = Program();
  std::lock_guard<std::mutex> g(p.lock);
  if (!p.server || p.server->Port() == 0) return {};
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  return "http://" + std::string(kLoopback) + ":" + std::to_string(p.server->Port()) + "/" +
         std::string(path);
}

std::string ManualFileUrl(const std::filesystem::path& folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string path = (std::filesystem::absolute(folder) / "index.html").lexically_normal().string();
  std::string url = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string ManualAddress(const std::filesystem::path& folder) {
  if (StartManualServer(folder)) return ManualUrl("index.html");
  return ManualFileUrl(folder);
}

}  // namespace quorix

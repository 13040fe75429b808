// The manual server over loopback, asked with an HTTP client as a browser would: what it answers,
// with which types, to which methods, on which addresses, and where it finds the manual.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>
#include <thread>

#include "help/manual_server.h"
#include "manual_site.h"

namespace quorix {
namespace {

class ManualServerTest : public ::testing::Test {
 protected:
  // Each test starts its own server on the fixture's site. Start is given no port here, and the
  // server's LastError explains a failed start.
  void SetUp() override { ASSERT_TRUE(server.Start(site.root())) << server.LastError(); }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", server.Port());
    c.set_url_encode(false);  // the targets below go out exactly as written
    // The 5-second connect timeout keeps a server that does not answer from hanging the test.
    c.set_connection_timeout(5);
    return c;
  }
  test::ManualSite site;
  TManualServer server;
};

// 200 answers carry the file's exact bytes. A refused or missing target gets 404 with "Not found"
// as plain text.
TEST_F(ManualServerTest, AnswersGetWithTheFileItsTypeAndHeaders) {
  struct Case {
    std::string target;
    int status;
    std::string type, body;
  };
  const std::string html = "text/html; charset=utf-8", text = "text/plain; charset=utf-8";
  const std::string front = "<html><head><title>Front</title></head><body>front page</body></html>";
  const std::vector<Case> cases = {
      {"/", 200, html, front},
      {"/index.html", 200, html, front},
      {"/guide", 200, html, "guide index"},
      {"/guide/", 200, html, "guide index"},
      {"/guide/page.html?lang=en", 200, html, "guide page"},
      {"/guide/page.html#section", 200, html, "guide page"},
      {"/notes.txt", 200, text, "plain notes"},
      {"/style.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/app.js", 200, "application/javascript; charset=utf-8", "var a;"},
      {"/module.mjs", 200, "application/javascript; charset=utf-8", "export{}"},
      {"/data.json", 200, "application/json; charset=utf-8", "{}"},
      {"/font.woff2", 200, "font/woff2", "wOF2"},
      {"/picture.PNG", 200, "image/png", "png"},
      {"/drawing.svg", 200, "image/svg+xml", "<svg/>"},
      {"/blob.xyz", 200, "application/octet-stream", "blob"},
      {"/img/a%20b.png", 200, "image/png", "spaced"},
      {"/%252e%252e", 200, "application/octet-stream", "literal name"},
      {"/missing.html", 404, text, "Not found"},
      {"/../secret.txt", 404, text, "Not found"},
      {"/guide/../../secret.txt", 404, text, "Not found"},
      {"/%2e%2e/secret.txt", 404, text, "Not found"},
      {"/%2e%2e%2fsecret.txt", 404, text, "Not found"},
      {"/%252e%252e/secret.txt", 404, text, "Not found"},
      {"/..%5csecret.txt", 404, text, "Not found"},
      {"/index.html%00", 404, text, "Not found"},
      {"/escape", 404, text, "Not found"},
      {"/outdir/secret.txt", 404, text, "Not found"},
      {"/prefix", 404, text, "Not found"},
      {"/case", 404, text, "Not found"},
      {"/fifo", 404, text, "Not found"},
      {"/emptydir/", 404, text, "Not found"},
  };
  auto client = Client();
  for (const Case& c : cases) {
    const auto res = client.Get(c.target);
    // A false result means no HTTP answer came at all. In that case nothing else about this case
    // can be checked, so the test stops.
    ASSERT_TRUE(res) << c.target << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.target;
    EXPECT_EQ(res->body, c.body) << c.target;
    // Content-Disposition "inline" and Cache-Control "no-cache" are checked only on successful
    // answers.
    if (c.status == 200) {
      EXPECT_EQ(res->get_header_value("Content-Disposition"), "inline") << c.target;
      EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << c.target;
    }
  }
}

TEST_F(ManualServerTest, HeadIsServedLikeGetWithoutBodyAndOtherMethodsGet405) {
  auto client = Client();
  const auto head = client.Head("/guide/page.html");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // 10 is the length of "guide page", the body GET returns for this file. HEAD reports that length
  // but sends no body.
  EXPECT_EQ(head->get_header_value("Content-Length"), "10");
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(client.Head("/missing")->status, 404);

  // All five refused methods go over the same client, and each result is kept with its method name
  // for the messages.
  const std::vector<std::pair<std::string, httplib::Result>> others = [&] {
    std::vector<std::pair<std::string, httplib::Result>> r;
    r.emplace_back("POST", client.Post("/index.html", "field=1", "application/x-www-form-urlencoded"));
    r.emplace_back("PUT", client.Put("/index.html", "overwrite", "text/plain"));
    r.emplace_back("DELETE", client.Delete("/index.html"));
    r.emplace_back("PATCH", client.Patch("/index.html", "x", "text/plain"));
    r.emplace_back("OPTIONS", client.Options("/index.html"));
    return r;
  }();
  for (const auto& [method, res] : others) {
    ASSERT_TRUE(res) << method;
    EXPECT_EQ(res->status, 405) << method;
    EXPECT_EQ(res->body, "Method not allowed") << method;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8") << method;
  }
  // The file still starts with "<html>", so neither POST nor PUT wrote to it.
  EXPECT_EQ(test::ReadFile(site.root() / "index.html").substr(0, 6), "<html>") << "nothing was written";
  // The connection is still good for reading after the refused methods.
  const auto again = client.Get("/notes.txt");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "plain notes");
}

// Every IPv4 address of this machine's interfaces other than 127.0.0.1, plus 127.0.0.2 (also
// loopback, but not the bound address).
std::vector<std::string> OtherAddresses() {
  std::vector<std::string> out = {"127.0.0.2"};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries without an address, and entries that are not IPv4, are skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text) != "127.0.0.1") out.emplace_back(text);
  }
  // The list from getifaddrs is freed with freeifaddrs once the addresses are copied out as text.
  freeifaddrs(list);
  return out;
}

// Every other IPv4 address and ::1 must fail with a connection error. The final request shows the
// server was up all along.
TEST_F(ManualServerTest, ListensOnlyOn127001) {
  for (const std::string& address : OtherAddresses()) {
    httplib::Client other(address, server.Port());
    other.set_connection_timeout(2);
    const auto res = other.Get("/");
    EXPECT_FALSE(res) << "answered on " << address;
    // res.error() is read only when there was no response.
    if (!res) {
      EXPECT_EQ(res.error(), httplib::Error::Connection) << address;
    }
  }
  httplib::Client v6("::1", server.Port());
  v6.set_connection_timeout(2);
  EXPECT_FALSE(v6.Get("/")) << "answered on ::1";
  EXPECT_TRUE(Client().Get("/")) << "but on 127.0.0.1";
}

TEST_F(ManualServerTest, ServesManyClientsAtOnceByteForByte) {
  // The 100 KiB body has bytes that vary with their position, so a truncated, shifted or mixed-up
  // body does not compare equal.
  std::string big(100 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  site.Write("big.html", big);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // 8 threads each send 25 requests on their own client, which makes the 200 expected below. Odd
  // requests fetch the big file and even ones the small page.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      auto client = Client();
      for (int i = 0; i < 25; ++i) {
        const auto res = client.Get(i % 2 ? "/big.html" : "/guide/page.html");
        // The counter is atomic because all threads increment it at once.
        if (res && res->status == 200 && res->body == (i % 2 ? big : std::string("guide page"))) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
}

TEST_F(ManualServerTest, RestartsOnlyForAnotherFolder) {
  const uint16_t port = server.Port();
  EXPECT_NE(port, 0);
  EXPECT_EQ(server.Root(), site.root());
  // The same folder written with "." and a trailing slash counts as the same, so the running
  // server and its port stay.
  ASSERT_TRUE(server.Start(site.root() / "." / ""));
  EXPECT_EQ(server.Port(), port) << "the same folder keeps the running server";

  // Another folder restarts; a folder in other letter case is another folder here.
  const test::ManualSite other;
  ASSERT_TRUE(server.Start(other.root()));
  EXPECT_EQ(server.Root(), other.root());
  EXPECT_EQ(Client().Get("/")->status, 200);

  // A failed Start leaves the server stopped, with port 0 and an empty root, even though it was
  // running before.
  EXPECT_FALSE(server.Start(site.root() / "guide" / "missing")) << "no such folder";
  EXPECT_EQ(server.Port(), 0);
  EXPECT_TRUE(server.Root().empty());
  // A folder without index.html is refused, just like a missing one.
  EXPECT_FALSE(server.Start(site.root() / "img")) << "a folder without index.html is no manual";
  EXPECT_EQ(server.Port(), 0);

  ASSERT_TRUE(server.Start(site.root()));
  const uint16_t last = server.Port();
  // Stop sets the port to 0 and closes the socket: the old port then refuses connections.
  server.Stop();
  EXPECT_EQ(server.Port(), 0);
  httplib::Client closed("127.0.0.1", last);
  closed.set_connection_timeout(2);
  EXPECT_FALSE(closed.Get("/")) << "stopped means closed";
}

TEST_F(ManualServerTest, AGivenPortIsUsedAndABusyOneIsReported) {
  TManualServer second;
  // A port already in use by the first server is refused, and the port shows in LastError.
  EXPECT_FALSE(second.Start(site.root(), server.Port()));
  EXPECT_NE(second.LastError().find("cannot listen on 127.0.0.1:" + std::to_string(server.Port())),
            std::string::npos)
      << second.LastError();
  const uint16_t port = server.Port();
  server.Stop();
  // Once the first server stops, the same port can be taken, so Stop releases it.
  ASSERT_TRUE(second.Start(site.root(), port)) << second.LastError();
  EXPECT_EQ(second.Port(), port);
}

TEST(ManualUrl, NamesThePageOnTheProgramWideServer) {
  // The server is program-wide, so it is stopped first to begin from a known state. ManualUrl
  // gives "" while no server runs.
  StopManualServer();
  EXPECT_FALSE(ManualServerRunning());
  EXPECT_EQ(ManualUrl("index.html"), "");
  const test::ManualSite site;
  ASSERT_TRUE(StartManualServer(site.root()));
  EXPECT_TRUE(ManualServerRunning());
  const std::string url = ManualUrl("");
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const std::string prefix = url.substr(0, url.size() - std::string("index.html").size());
  EXPECT_EQ(url, prefix + "index.html");
  EXPECT_EQ(ManualUrl("/"), prefix + "index.html");
  EXPECT_EQ(ManualUrl("/guide/page.html"), prefix + "guide/page.html");
  EXPECT_EQ(ManualAddress(site.root()), prefix + "index.html");
  StopManualServer();
  EXPECT_FALSE(ManualServerRunning());
  EXPECT_EQ(ManualUrl(""), "");
  // When the server cannot start, the manual is opened from disk.
  const test::TempDir noManual;
  // The empty folder has no index.html, so the server cannot start there and ManualAddress falls
  // back to the file URL.
  EXPECT_EQ(ManualAddress(noManual.path()), ManualFileUrl(noManual.path()));
  EXPECT_FALSE(ManualServerRunning());
}

TEST(ManualFolder, InstalledFolderFirstThenTheBuildTree) {
  const test::TempDir dir;
  const auto base = std::filesystem::canonical(dir.path());
  auto make = [&](const std::filesystem::path& folder, bool index) {
    std::filesystem::create_directories(folder);
    if (index) test::WriteFile(folder / "index.html", "x");
  };
  // An installed program: <prefix>/bin with <prefix>/share/quorix/manual.
  make(base / "prefix" / "bin", false);
  // The installed folder is looked for as share/quorix/manual beside the program's bin folder,
  // with the name lower-cased. It counts only once index.html is there.
  EXPECT_EQ(FindManualFolder("Quorix", base / "prefix" / "bin"), std::filesystem::path());
  make(base / "prefix" / "share" / "quorix" / "manual", false);
  EXPECT_EQ(FindManualFolder("Quorix", base / "prefix" / "bin"), std::filesystem::path())
      << "a folder without index.html does not count";
  make(base / "prefix" / "share" / "quorix" / "manual", true);
  EXPECT_EQ(FindManualFolder("Quorix", base / "prefix" / "bin"),
            base / "prefix" / "share" / "quorix" / "manual");
  EXPECT_EQ(ManualInstallFolder("Quorix", base / "prefix" / "bin"),
            base / "prefix" / "share" / "quorix" / "manual");

  // A build tree: programs at the top or up to two folders down, the site in manual/site.
  make(base / "build" / "apps" / "quorix", false);
  make(base / "build" / "tests", false);
  make(base / "build" / "manual" / "site", true);
  // The build tree's manual/site is found from the build folder itself, from one folder down and
  // from two folders down.
  for (const auto& exe : {base / "build", base / "build" / "tests", base / "build" / "apps" / "quorix"})
    EXPECT_EQ(FindManualFolder("Quorix", exe), base / "build" / "manual" / "site") << exe;
  make(base / "build" / "a" / "b" / "c", false);
  // Three folders down is too deep, so the result is an empty path.
  EXPECT_EQ(FindManualFolder("Quorix", base / "build" / "a" / "b" / "c"), std::filesystem::path());

  // The file URL percent-encodes the blank and appends index.html.
  EXPECT_EQ(ManualFileUrl("/opt/Quorix Lab/manual"), "file:///opt/Quorix%20Lab/manual/index.html");
  EXPECT_EQ(ManualNotFoundMessage("Quorix").rfind("The user manual was not found. It is installed in\n", 0),
            0u);
}

}  // namespace
}  // namespace quorix

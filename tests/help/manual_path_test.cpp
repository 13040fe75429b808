// Which file a request names: only regular files inside the manual folder, whatever the encoding.

#include <gtest/gtest.h>

#include "help/manual_path.h"
#include "manual_site.h"

namespace quorix {
namespace {

TEST(PercentDecode, DecodesOnceAndRefusesBrokenEscapes) {
  // The function decodes exactly one level. Both %2F and %2f give "/", and "+" stays "+", not a
  // blank.
  EXPECT_EQ(PercentDecode("a%20b%2Fc%2f+"), "a b/c/+");
  EXPECT_EQ(PercentDecode("%252e"), "%2e") << "one level only";
  // An encoded NUL is decoded into a one-byte string, not refused here; the path resolver refuses
  // it later.
  EXPECT_EQ(PercentDecode("%00"), std::string(1, '\0'));
  // A lone "%", a single hex digit or a non-hex digit gives no value at all rather than a partly
  // decoded string.
  EXPECT_FALSE(PercentDecode("%").has_value());
  EXPECT_FALSE(PercentDecode("%4").has_value());
  EXPECT_FALSE(PercentDecode("%zz").has_value());
  EXPECT_FALSE(PercentDecode("a%g1").has_value());
}

// The query and fragment are cut off before lookup, so "../../secret.txt" inside a query does no
// harm. A folder resolves to its index.html. Any ".." segment is refused after decoding, whether
// written plain, percent-encoded, double-encoded or with backslashes. Symbolic links count by
// where they lead, and a name that only shares a prefix with the root counts as outside.
TEST(ResolveManualPath, NamesOnlyRegularFilesInsideTheRoot) {
  const test::ManualSite site;
  const auto& root = site.root();
  const std::string none;
  const std::string secret = (site.base() / "secret.txt").string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/guide", "guide/index.html"},
      {"/guide/", "guide/index.html"},
      {"/guide/page.html?x=1&y=../../secret.txt", "guide/page.html"},
      {"/guide/page.html#top", "guide/page.html"},
      {"/guide/page.html?q#f", "guide/page.html"},
      {"/./guide//page.html", "guide/page.html"},
      {"/img/a%20b.png", "img/a b.png"},
      {"/inside", "guide/page.html"},  // a link that stays inside is followed
      {"/%252e%252e", "%2e%2e"},       // decoded once: a file of that literal name
      {"/..", none},
      {"/../secret.txt", none},
      {"/guide/../../secret.txt", none},
      {"/guide/../index.html", none},  // no ".." at all, even one that stays inside
      {"/%2e%2e/secret.txt", none},
      {"/%2E%2E%2fsecret.txt", none},
      {"/guide%2f..%2f..%2fsecret.txt", none},
      {"/%252e%252e/secret.txt", none},
      {"/..%5csecret.txt", none},
      {"/guide\\..\\..\\secret.txt", none},
      {"/index.html%00.txt", none},
      {"/%zz", none},
      {"/%4", none},
      {"//" + secret, none},  // an absolute path after the first "/" stays under the root
      {"/escape", none},      // symbolic link out of the root
      {"/outdir/secret.txt", none},
      {"/prefix", none},  // "site2" starts like "site" but is outside
      {"/case", none},    // "Site" is another folder: letter case counts
      {"/fifo", none},
      {"/emptydir", none},
      {"/emptydir/", none},
      {"/missing.html", none},
  };
  for (const auto& [target, expected] : cases) {
    const auto got = ResolveManualPath(root, target);
    if (expected.empty()) {
      EXPECT_FALSE(got.has_value()) << "'" << target << "' gave " << (got ? got->string() : "");
    } else {
      ASSERT_TRUE(got.has_value()) << "'" << target << "'";
      // The result must equal the canonical path of the expected file, so what the resolver
      // returns is canonical.
      EXPECT_EQ(*got, std::filesystem::canonical(root / expected)) << "'" << target << "'";
    }
  }
  // An empty root resolves nothing, not even "/".
  EXPECT_FALSE(ResolveManualPath({}, "/").has_value()) << "nothing resolves without a root";
}

// The extension is matched in lower case, and only the last extension counts: "a.js.map" is JSON.
// Text types carry "charset=utf-8", images and fonts do not, and an unknown or missing extension
// gives octet-stream.
TEST(ManualContentType, ByLowerCaseExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.html", "text/html; charset=utf-8"},
      {"a.HTM", "text/html; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.js", "application/javascript; charset=utf-8"},
      {"a.mjs", "application/javascript; charset=utf-8"},
      {"a.json", "application/json; charset=utf-8"},
      {"a.js.map", "application/json; charset=utf-8"},
      {"a.svg", "image/svg+xml"},
      {"a.Png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"favicon.ico", "image/x-icon"},
      {"a.woff2", "font/woff2"},
      {"a.woff", "font/woff"},
      {"a.ttf", "font/ttf"},
      {"sitemap.xml", "application/xml; charset=utf-8"},
      {"a.txt", "text/plain; charset=utf-8"},
      {"a.gz", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(ManualContentType(file), type) << file;
}

}  // namespace
}  // namespace quorix

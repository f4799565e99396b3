/*
 * Checks the embedded page table from both sides: what it holds, compared with the source folders
 * on disk, and what serve_page answers for good and bad paths. The security policy is tested first
 * as text in the response header, then split into directives so that the served policy and the
 * ones written in the pages can be held to the same picture rules. The helpers turn a missing
 * header, page or policy into an empty string, which the tests then compare or reject.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "asset_table.h"

namespace fs = std::filesystem;
using namespace kestrin;

namespace {

// Reads in binary mode so that the comparison with the embedded bytes is exact; a file that cannot
// be opened reads as empty.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the first header whose name matches exactly, including case. An absent header and an
// empty one both give "", which is what the 404 test relies on.
std::string header(const PageResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

}  // namespace

// The table holds the page folder plus the build settings generated beside it.
TEST(AssetTable, ServesEveryPageFileByteIdenticalWithItsType) {
  std::set<std::string> on_disk;
  // Both roots map onto one URL space, since each key is taken relative to its own root.
  for (const char* root : {KESTRIN_SRC_DIR, KESTRIN_PAGE_SETTINGS_DIR}) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      // For example, js/store.js below the root becomes "/js/store.js"; generic_string keeps
      // forward slashes on every platform.
      std::string key = "/" + fs::relative(e.path(), root).generic_string();
      // Only the file's own name is looked at. A skipped file must be absent from the table too,
      // or the set comparison below fails.
      if (fs::path(key).filename().string().starts_with(".")) continue;
      on_disk.insert(key);
      PageResponse r = serve_page(embedded_pages(), key);
      ASSERT_EQ(r.status, 200) << key;
      EXPECT_EQ(r.body, read_file(e.path())) << key;
      EXPECT_EQ(r.content_type, content_type_for(key)) << key;
      EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << key;
    }
  }
  auto keys = embedded_pages().keys();
  // The loop proves that each file on disk is served; this also catches table entries that have no
  // file behind them.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), on_disk);
  // Two empty sets would compare equal, so one known file from the pages and one settings file are
  // asked for by name.
  EXPECT_TRUE(on_disk.count("/index.html"));
  EXPECT_TRUE(on_disk.count("/js/cloud-config.js"));
}

TEST(AssetTable, ContentTypeByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/js/store.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/assets/images/quote_default_1.jpg", "image/jpeg"},
      {"/logo.png", "image/png"},
      {"/unknown.bin", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetTable, HtmlCarriesAPolicyWithoutInlineScriptOrEval) {
  // The query and fragment must not take part in the lookup: this request has to find the page
  // and, as checked last, give the same body as "/".
  PageResponse r = serve_page(embedded_pages(), "/index.html?from=test#top");
  ASSERT_EQ(r.status, 200);
  std::string csp = header(r, "Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // Searches for the two sources together with the directive name, so 'unsafe-inline' in some
  // other directive does not fail the test.
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' https:"), std::string::npos);
  EXPECT_EQ(serve_page(embedded_pages(), "/").body, r.body);
}

namespace {

// The sources of each directive of a policy.
std::map<std::string, std::set<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::set<std::string>> out;
  std::istringstream parts(policy);
  // Splits at semicolons, then at white space: "img-src 'self' https:; connect-src 'self'" gives
  // two entries, the first with two sources.
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name, source;
    // Skips the blank piece that a doubled semicolon or a space after the last one leaves.
    if (!(words >> name)) continue;
    auto& sources = out[name];
    while (words >> source) sources.insert(source);
  }
  return out;
}

// The policy a page states itself (its meta element), which applies beside the served one.
std::string meta_policy(const std::string& page) {
  // A page missing from the table ends up as an empty policy, which the picture test rejects
  // because its img-src set is then empty.
  auto html = embedded_pages().read(page).value_or("");
  const std::string marker = "http-equiv=\"Content-Security-Policy\" content=\"";
  auto at = html.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  // The policy ends at the next double quote, so it can itself contain only single quotes, as in
  // 'self'.
  return html.substr(at, html.find('"', at) - at);
}

}  // namespace

// Pictures of the configured service (brand logo, avatars, check-in photos) load wherever its
// replies do, a service on this machine over plain http included, and from no other http origin;
// in the served policy and in each page's own, since both must allow a picture.
TEST(AssetTable, PicturesComeFromWhereTheServiceIsReachedAndNowhereWider) {
  const std::pair<std::string, std::string> policies[] = {
      {"served", kContentSecurityPolicy},
      {"index.html", meta_policy("/index.html")},
      {"ball.html", meta_policy("/ball.html")},
      {"panel.html", meta_policy("/panel.html")},
  };
  const std::set<std::string> loopback = {"http://127.0.0.1:*", "http://localhost:*", "http://[::1]:*"};
  for (const auto& [where, text] : policies) {
    SCOPED_TRACE(where);
    auto policy = directives(text);
    // The operator adds an empty set when the directive is absent, so the check below fails
    // cleanly. The reference stays valid when "connect-src" is looked up later, since inserting
    // into a std::map moves no elements.
    const auto& images = policy["img-src"];
    ASSERT_FALSE(images.empty());
    for (const auto& source : policy["connect-src"]) EXPECT_TRUE(images.count(source)) << source;
    // The pages' own policies leave out the bracketed address, which Chromium's parser refuses.
    for (const auto& source : {"http://127.0.0.1:*", "http://localhost:*"}) EXPECT_TRUE(images.count(source)) << source;
    EXPECT_TRUE(images.count("https:"));
    // The checks above ask for required sources; this loop limits the rest. A bare "*" or "http:"
    // would admit any http origin, and a full http source must be one of the loopback three.
    for (const auto& source : images) {
      EXPECT_NE(source, "*");
      EXPECT_NE(source, "http:");
      if (source.starts_with("http://")) EXPECT_TRUE(loopback.count(source)) << source;
    }
  }
}

TEST(AssetTable, UnknownAndTraversalPathsAre404) {
  // Several of these would name a real page after decoding, case folding or path clean-up. They
  // must still miss, because the table is matched on the exact path.
  const char* paths[] = {"/nope.html", "/../CMakeLists.txt", "/js/../../README.md", "/%2e%2e/README.md",
                         "/..%2fREADME.md", "//index.html", "/index.html/..", "/INDEX.HTML", "/js/",
                         "/index.html\\..\\secret", "/./index.html"};
  for (const char* p : paths) {
    PageResponse r = serve_page(embedded_pages(), p);
    EXPECT_EQ(r.status, 404) << p;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "") << p;
  }
}

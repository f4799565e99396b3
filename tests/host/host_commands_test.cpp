/*
 * Runs host commands by name with JSON arguments against the fake platform and checks the answer,
 * the exact error text and the side effects. Host ties together the platform, the hotkey registry
 * and the export grants that the commands share, and each test builds its own, so no state carries
 * over. Export tests must grant a path before writing to it. Most calls go through Host::run,
 * which expects the answer at once; the last test calls the commands directly because there the
 * store answers late.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "export_grants.h"
#include "fake_platform.h"
#include "host_commands.h"
#include "hotkey_registry.h"

using namespace kestrin;
using kestrin::testing::FakePlatform;
namespace fs = std::filesystem;

namespace {

// Commands whose answer has not come yet read as this failure.
const char* const kPending = "pending";

// Members are constructed in this order, and later ones receive references to earlier ones, so
// platform and grants must stay above commands.
struct Host {
  FakePlatform platform;
  HotkeyRegistry hotkeys{platform};
  ExportGrants grants;
  HostCommands commands{platform, hotkeys, grants};
  // The callback writes to a local variable, so use this only for commands that answer before run
  // returns. With slow_store the secret commands answer later, when that variable is gone.
  Result<Json> run(std::string_view name, const Json& args) {
    Result<Json> out = fail(kPending);
    commands.run(name, args, [&out](Result<Json> r) { out = std::move(r); });
    return out;
  }
  Result<Json> run(const char* name, const char* args) { return run(name, Json::parse(args)); }
};

}  // namespace

TEST(HostCommands, RejectsBadCallsBeforeRunning) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"format_disk", "{}", "未知命令：format_disk"},
      {"secure_get", "{}", "参数错误：缺少参数 key"},
      {"secure_get", "{\"key\":null}", "参数错误：缺少参数 key"},
      {"secure_get", "{\"key\":5}", "参数错误：参数 key 应为文本"},
      {"secure_get", "[\"cloud-token\"]", "参数错误：参数必须是一个对象"},
      {"secure_set", "{\"key\":\"k\"}", "参数错误：缺少参数 value"},
      {"secure_set", "{\"key\":\"k\",\"value\":false}", "参数错误：参数 value 应为文本"},
      {"secure_delete", "{\"name\":\"k\"}", "参数错误：缺少参数 key"},
      {"open_external", "{\"url\":[\"https://x\"]}", "参数错误：参数 url 应为文本"},
      {"notify_desktop", "{\"title\":\"t\"}", "参数错误：缺少参数 body"},
      {"write_export_file", "{\"path\":\"/tmp/x\"}", "参数错误：缺少参数 contents"},
      {"write_export_binary", "{\"path\":1,\"base64\":\"\"}", "参数错误：参数 path 应为文本"},
      {"open_external", "{\"url\":\"https://a.example\\u0000.evil\"}", "参数错误：参数 url 含有空字符"},
      {"secure_set", "{\"key\":\"k\",\"value\":\"t\\u0000k\"}", "参数错误：参数 value 含有空字符"},
      {"write_export_file", "{\"path\":\"/tmp/a.csv\\u0000.desktop\",\"contents\":\"\"}",
       "参数错误：参数 path 含有空字符"},
  };
  for (const auto& [name, args, error] : cases) {
    // A new host for each case, so the check below sees only side effects of this call.
    Host h;
    Result<Json> r = h.run(name, args);
    ASSERT_FALSE(r) << name << " " << args;
    EXPECT_EQ(r.error(), error) << name << " " << args;
    EXPECT_TRUE(h.platform.opened.empty() && h.platform.notifications.empty());
  }
}

TEST(HostCommands, CredentialRoundTrip) {
  Host h;
  // A key that was never stored is a success with null, not an error.
  EXPECT_EQ(h.run("secure_get", R"({"key":"cloud-token"})").value(), nullptr);
  EXPECT_TRUE(h.run("secure_set", R"({"key":"cloud-token","value":"t0k"})"));
  EXPECT_EQ(h.run("secure_get", R"({"key":"cloud-token"})").value(), "t0k");
  EXPECT_EQ(h.run("secure_set", R"({"key":"cloud-token","value":""})").value(), nullptr);  // empty deletes
  EXPECT_EQ(h.run("secure_get", R"({"key":"cloud-token"})").value(), nullptr);
  // Deleting something absent succeeds, and so does setting it to empty, although the store
  // reports that nothing was removed.
  EXPECT_TRUE(h.run("secure_delete", R"({"key":"never-stored"})"));
  EXPECT_TRUE(h.run("secure_set", R"({"key":"never-stored","value":""})"));
}

TEST(HostCommands, CredentialFailureTexts) {
  constexpr bool kUnreachable = true, kFailed = false;
  // An unreachable store gives the same text for each command here, while other failures name the
  // operation. Setting an empty value is reported as clearing, because it takes the delete path.
  const std::tuple<bool, const char*, const char*, const char*> cases[] = {
      {kUnreachable, "secure_get", R"({"key":"k"})", "无法访问安全存储：store says no"},
      {kFailed, "secure_get", R"({"key":"k"})", "读取安全存储失败：store says no"},
      {kUnreachable, "secure_set", R"({"key":"k","value":"v"})", "无法访问安全存储：store says no"},
      {kFailed, "secure_set", R"({"key":"k","value":"v"})", "写入安全存储失败：store says no"},
      {kFailed, "secure_set", R"({"key":"k","value":""})", "清除凭据失败：store says no"},
      {kUnreachable, "secure_delete", R"({"key":"k"})", "无法访问安全存储：store says no"},
      {kFailed, "secure_delete", R"({"key":"k"})", "删除凭据失败：store says no"},
  };
  for (const auto& [unreachable, name, args, error] : cases) {
    Host h;
    h.platform.failing = true;
    h.platform.unreachable = unreachable;
    auto r = h.run(name, args);
    ASSERT_FALSE(r) << name << " " << args;
    EXPECT_EQ(r.error(), error) << name << " " << args;
  }
}

TEST(HostCommands, OpenExternalHandsOnlyAllowedLinksOver) {
  Host h;
  // The scheme is matched by case, so the upper-case form is refused although it names the same
  // scheme.
  EXPECT_EQ(h.run("open_external", R"({"url":"HTTPS://x"})").error(), "不支持的链接类型");
  EXPECT_EQ(h.run("open_external", R"({"url":"file:///etc/passwd"})").error(), "不支持的链接类型");
  EXPECT_TRUE(h.platform.opened.empty());
  // Quotes, semicolons and $() must arrive unchanged: the link is handed over as one string,
  // without escaping or cutting.
  const char* hostile = "https://x/?a=\"1\"&b=2;c=$(id)";
  EXPECT_TRUE(h.run("open_external", Json{{"url", hostile}}));
  ASSERT_EQ(h.platform.opened.size(), 1u);
  EXPECT_EQ(h.platform.opened[0], hostile);
  // mailto passes the link check, so this error comes from the platform and only gets a prefix.
  h.platform.open_error = "no handler";
  EXPECT_EQ(h.run("open_external", R"({"url":"mailto:a@b"})").error(), "打开失败：no handler");
}

TEST(HostCommands, NotifyAnswersNull) {
  Host h;
  // In a raw string the escape reaches the JSON parser untouched and becomes a NUL there.
  Result<Json> r = h.run("notify_desktop", R"({"title":"任务提醒","body":"<b>x</b> & y \u0000"})");
  EXPECT_EQ(r.error(), "参数错误：参数 body 含有空字符");
  r = h.run("notify_desktop", R"({"title":"任务提醒","body":"<b>x</b> & y"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value(), nullptr);
  ASSERT_EQ(h.platform.notifications.size(), 1u);
  // The body is passed on as given; markup is not escaped at this level.
  EXPECT_EQ(h.platform.notifications[0].second, "<b>x</b> & y");
}

TEST(HostCommands, ExportWritesAndBinaryDecodes) {
  Host h;
  fs::path dir = fs::temp_directory_path() / ("kestrin-cmd-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  std::string csv = (dir / "out.csv").string(), png = (dir / "out.png").string();
  std::string bad = (dir / "bad.png").string(), missing = (dir / "missing" / "x.csv").string();
  // All four are granted up front, so the failures below come from decoding or writing and not
  // from a missing grant.
  for (const auto& chosen : {csv, png, bad, missing}) h.grants.grant(chosen);
  EXPECT_TRUE(h.run("write_export_file", Json{{"path", csv}, {"contents", "标题,日期\n"}}));
  EXPECT_EQ(fs::file_size(csv), std::string("标题,日期\n").size());
  EXPECT_TRUE(h.run("write_export_binary", Json{{"path", png}, {"base64", "iVBORw=="}}));
  // Eight base64 characters with two of padding decode to 4 bytes.
  EXPECT_EQ(fs::file_size(png), 4u);

  Result<Json> r = h.run("write_export_binary", Json{{"path", bad}, {"base64", "not base64!"}});
  // rfind from position 0 tests for a prefix, leaving the detail after it free to vary.
  EXPECT_EQ(r.error().rfind("图片数据无效：", 0), 0u) << r.error();
  EXPECT_FALSE(fs::exists(bad));
  // The two files are the csv and the png: a failed decode must not create its target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no stray temp files

  // The path is granted but its folder does not exist, so this failure comes from the write
  // itself.
  r = h.run("write_export_file", Json{{"path", missing}, {"contents", "x"}});
  EXPECT_EQ(r.error().rfind("写入失败：", 0), 0u) << r.error();
  fs::remove_all(dir);
}

TEST(HostCommands, ShortcutStatusAndReset) {
  Host h;
  // Makes the fake refuse Alt+N, the third of the five shortcuts, while the others are grabbed.
  h.platform.held_elsewhere.push_back({kAlt, "N"});
  Json reset = h.run("reset_shortcuts", "{}").value();
  ASSERT_EQ(reset.size(), 5u);
  EXPECT_EQ(reset[2].dump(), R"({"key":"Alt+N","ok":false,"reason":"held by another program"})");
  EXPECT_EQ(reset[0].dump(), R"({"key":"Alt+H","ok":true,"reason":""})");
  Json status = h.run("shortcut_status", "null").value();
  // The reason appears only in the answer to the reset; a later status query still reports the
  // failure, but with an empty reason.
  EXPECT_EQ(status[2].dump(), R"({"key":"Alt+N","ok":false,"reason":""})");
  EXPECT_EQ(status[4].dump(), R"({"key":"Ctrl+M","ok":true,"reason":""})");
}

TEST(HostCommands, ExportsWriteOnlyWhereTheSaveDialogJustChose) {
  Host h;
  fs::path dir = fs::temp_directory_path() / ("kestrin-grant-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  std::string chosen = (dir / "chosen.csv").string();
  // The second path leads to the chosen file, yet it is refused because grants go by the path as
  // written. Relative paths get their own error text.
  const std::tuple<std::string, const char*> refused[] = {
      {(dir / "other.csv").string(), "写入失败：只能写入刚在保存对话框中选定的文件"},
      {(dir / "sub" / ".." / "chosen.csv").string(), "写入失败：只能写入刚在保存对话框中选定的文件"},
      {"chosen.csv", "写入失败：路径必须是完整的绝对路径"},
      {"../../chosen.csv", "写入失败：路径必须是完整的绝对路径"},
  };
  // Granted before the refused calls, so they also show that a failed attempt on another path does
  // not use up this grant.
  h.grants.grant(chosen);
  for (const auto& [path, error] : refused) {
    EXPECT_EQ(h.run("write_export_file", Json{{"path", path}, {"contents", "x"}}).error(), error) << path;
    EXPECT_EQ(h.run("write_export_binary", Json{{"path", path}, {"base64", "eA=="}}).error(), error) << path;
  }
  EXPECT_TRUE(h.run("write_export_file", Json{{"path", chosen}, {"contents", "x"}}));
  EXPECT_EQ(h.run("write_export_file", Json{{"path", chosen}, {"contents", "again"}}).error(),
            "写入失败：只能写入刚在保存对话框中选定的文件");  // one write per choice
  // Only the chosen file exists: neither the refused calls nor the second write left anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(HostCommands, CredentialCallsAnswerWhenTheStoreDoes) {
  Host h;
  h.platform.secrets["cloud-token"] = "t0k";
  h.platform.slow_store = true;
  std::vector<std::string> answers;
  // Calls commands directly, since answers outlives the delayed callbacks.
  h.commands.run("secure_get", Json{{"key", "cloud-token"}}, [&](Result<Json> r) { answers.push_back(r->dump()); });
  h.commands.run("secure_delete", Json{{"key", "cloud-token"}}, [&](Result<Json> r) { answers.push_back(r->dump()); });
  EXPECT_TRUE(answers.empty());
  // This command does not use the secret store, so Host::run still gets its answer immediately.
  EXPECT_TRUE(h.run("shortcut_status", "{}"));  // other commands answer meanwhile
  ASSERT_EQ(h.platform.pending.size(), 2u);
  // Runs the answers in the order of the calls: the lookup reads the map while the token is still
  // there, and the deletion follows.
  for (auto& answer : h.platform.pending) answer();
  // dump gives JSON text, which is why the token appears with its quotes.
  EXPECT_EQ(answers, (std::vector<std::string>{"\"t0k\"", "null"}));
}

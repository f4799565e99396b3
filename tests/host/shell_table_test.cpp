/*
 * Drives the shell operation table from a JSON call to its answer, with a fake shell that records
 * window calls, events and dialog requests. A call first has its arguments checked, then reaches
 * the shell, and its answer comes back through a callback, either before the call returns or, for
 * the save dialog, once a path is chosen. Export grants tie that chosen path to a later file
 * write. The last test compares the operation names in the page's bridge script with the table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "export_grants.h"
#include "fake_platform.h"
#include "identity.h"
#include "shell_table.h"

using namespace kestrin;
using kestrin::testing::FakeShell;

namespace {

// Runs one call from the main window's page; the answer, or "error: <text>", or "pending".
std::string call(FakeShell& shell, const char* op, const char* args, ExportGrants&& grants = ExportGrants()) {
  // This value survives only if the callback has not run by the time run_shell_call returns, which
  // is how a test sees that an answer is still outstanding.
  std::string out = "pending";
  // The callback writes to a local variable by reference, so it must not be run after this
  // function has returned. Tests that answer later pass a callback over their own variable
  // instead.
  run_shell_call(shell, grants, "main", op, Json::parse(args), [&](Result<Json> r) {
    // Answers are compared as JSON text, so a string keeps its quotes and an empty answer reads
    // "null".
    out = r ? r->dump() : "error: " + r.error();
  });
  return out;
}

}  // namespace

TEST(ShellTable, ChecksArgumentsBeforeAnythingRuns) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"window.show", R"({})", "参数错误：缺少参数 label"},
      {"window.show", R"({"label":"settings"})", "参数错误：未知的窗口标签 settings"},
      {"window.show", R"({"label":"ball"})", "窗口不存在：ball"},
      {"window.setSize", R"({"label":"main","width":"64","height":64})", "参数错误：参数 width 应为数字"},
      {"window.setSize", R"({"label":"main","width":0,"height":64})", "参数错误：窗口尺寸必须大于 0"},
      {"window.setSize", R"({"label":"main","width":64,"height":-30000})", "参数错误：窗口尺寸必须大于 0"},
      {"window.setSize", R"({"label":"main","width":0.4,"height":64})", "参数错误：窗口尺寸必须大于 0"},
      {"window.create", R"({"label":"ball","options":{"width":0}})", "参数错误：窗口尺寸必须大于 0"},
      {"window.create", R"({"label":"ball","options":{"title":"a\u0000b"}})", "参数错误：参数 title 含有空字符"},
      {"event.emit", R"({"event":"ks:ball\u0000x"})", "参数错误：参数 event 含有空字符"},
      {"dialog.save", R"({"filters":[{"name":"CSV","extensions":["csv\u0000.desktop"]}]})",
       "参数错误：参数 filters 含有空字符"},
      {"window.setPosition", R"({"label":"main","x":1})", "参数错误：缺少参数 y"},
      {"window.setAlwaysOnTop", R"({"label":"main","value":1})", "参数错误：参数 value 应为布尔值"},
      {"window.create", R"({"label":"ball","options":{"url":"https://evil.example/"}})",
       "参数错误：页面地址必须是应用内的页面"},
      {"window.create", R"({"label":"ball","options":{"width":"big"}})", "参数错误：参数 width 应为数字"},
      {"window.create", R"({"label":"ball"})", "参数错误：缺少参数 options"},
      {"window.create", R"({"label":"tray","options":{}})", "参数错误：未知的窗口标签 tray"},
      {"event.emit", R"({"event":"kestrin:window-moved"})", "参数错误：保留的事件名 kestrin:window-moved"},
      {"event.emit", R"({"payload":1})", "参数错误：缺少参数 event"},
      {"dialog.save", R"({"filters":"csv"})", "参数错误：参数 filters 应为数组"},
      {"window.eval", R"({"label":"main"})", "未知操作：window.eval"},
  };
  for (const auto& [op, args, error] : cases) {
    // A fresh shell for each row means that anything found in its log or events was caused by this
    // one refused call.
    FakeShell shell;
    EXPECT_EQ(call(shell, op, args), std::string("error: ") + error) << op << " " << args;
    EXPECT_TRUE(shell.log.empty() && shell.events.empty()) << op << " " << args;
  }
}

TEST(ShellTable, CarriesCallsOutAndAnswers) {
  // Queries have an empty last column because they leave nothing in the log. The width 1e300 fits
  // no integer type and arrives as 1000000000, which still fits in 32 bits.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      // operation, arguments, answer, what the shell was asked to do
      {"window.show", R"({"label":"main"})", "null", "show main"},
      {"window.setSize", R"({"label":"main","width":320.4,"height":420})", "null", "size 320x420 main"},
      // the backend fits sizes to the screen; the table passes huge ones on without overflow
      {"window.setSize", R"({"label":"main","width":1e300,"height":30000})", "null", "size 1000000000x30000 main"},
      {"window.setPosition", R"({"label":"main","x":400,"y":300})", "null", "move 400,300 main"},
      {"window.setAlwaysOnTop", R"({"label":"main","value":true})", "null", "on-top main"},
      {"window.create", R"({"label":"ball","options":{"url":"ball.html","width":64,"transparent":true}})", "null",
       "create ball"},
      {"window.exists", R"({"label":"panel"})", "false", ""},
      {"window.outerPosition", R"({"label":"main"})", R"({"x":10,"y":20})", ""},
      {"window.currentMonitor", R"({"label":"main"})",
       R"({"position":{"x":0,"y":0},"size":{"width":1600,"height":1000},"scaleFactor":1})", ""},
      {"monitors.all", "null", R"([{"position":{"x":0,"y":0},"size":{"width":1600,"height":1000},"scaleFactor":1}])", ""},
      {"autostart.isEnabled", "{}", "false", ""},
      {"app.version", "null", "\"" KESTRIN_VERSION "\"", ""},
  };
  for (const auto& [op, args, answer, done] : cases) {
    FakeShell shell;
    EXPECT_EQ(call(shell, op, args), answer) << op << " " << args;
    // An empty column must become an empty list, not a list holding one empty string. Otherwise a
    // non-empty column demands exactly one log entry, so an extra call to the shell fails the row.
    EXPECT_EQ(shell.log, std::string(done).empty() ? std::vector<std::string>{} : std::vector<std::string>{done})
        << op << " " << args;
  }
}

TEST(ShellTable, WindowOptionsAndEvents) {
  FakeShell shell;
  call(shell, "window.create",
       R"({"label":"panel","options":{"url":"panel.html","width":360,"height":560,"x":5,"y":6,"focus":false}})");
  EXPECT_EQ(shell.created.url, "panel.html");
  EXPECT_EQ(shell.created.width, 360);
  EXPECT_EQ(shell.created.x, 5);
  EXPECT_FALSE(shell.created.focus);
  EXPECT_TRUE(shell.created.decorations);  // absent members keep their defaults
  // Makes the fake refuse the creation, to show that the shell's own error text reaches the caller
  // unchanged.
  shell.create_error = "窗口已存在：panel";
  EXPECT_EQ(call(shell, "window.create", R"({"label":"panel","options":{}})"), "error: 窗口已存在：panel");

  EXPECT_EQ(call(shell, "event.emit", R"({"event":"ks:ball","payload":{"n":1}})"), "null");
  EXPECT_EQ(call(shell, "event.emit", R"({"event":"ks:ball-open-main"})"), "null");
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events[0], (std::pair<std::string, Json>{"ks:ball", Json{{"n", 1}}}));
  // An event sent without a payload is delivered with a JSON null, not dropped or refused.
  EXPECT_TRUE(shell.events[1].second.is_null());
}

TEST(ShellTable, SaveDialogAnswersWhenTheUserHasChosen) {
  FakeShell shell;
  std::string answer = call(shell, "dialog.save",
                            R"({"defaultPath":"/home/x/kestrin-export.csv","filters":[{"name":"CSV","extensions":["csv"]}]})");
  EXPECT_EQ(answer, "pending");
  EXPECT_EQ(shell.save_request.proposed_name, "kestrin-export.csv");  // a name, never a folder
  // Stops the test here if the list is empty, since the next line indexes into it.
  ASSERT_EQ(shell.save_request.filters.size(), 1u);
  EXPECT_EQ(shell.save_request.filters[0].extensions, std::vector<std::string>{"csv"});

  std::string later;
  ExportGrants grants;
  // The calling window's label is passed on with the request, so a dialog asked for by the ball is
  // logged as "save-dialog ball".
  run_shell_call(shell, grants, "ball", "dialog.save", Json::object(), [&](Result<Json> r) { later = r->dump(); });
  EXPECT_EQ(shell.log.back(), "save-dialog ball");
  // Running the stored callback plays the user's part. Without a path the page gets null and
  // nothing is granted.
  shell.pending_save(std::nullopt);  // cancelled
  EXPECT_EQ(later, "null");
  EXPECT_FALSE(grants.redeem("/home/x/kestrin-export.csv"));

  // The chosen path is granted to one export write.
  run_shell_call(shell, grants, "main", "dialog.save", Json::object(), [&](Result<Json> r) { later = r->dump(); });
  shell.pending_save("/home/x/chosen.csv");
  EXPECT_EQ(later, R"("/home/x/chosen.csv")");
  EXPECT_TRUE(grants.redeem("/home/x/chosen.csv"));
  // The first redeem uses up the grant, so the same path is refused the second time.
  EXPECT_FALSE(grants.redeem("/home/x/chosen.csv"));
}

TEST(ShellTable, PageUrlsStayInTheOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"ball.html", "kestrin://app/ball.html"},
      {"/panel.html", "kestrin://app/panel.html"},
      {"panel.html?tab=2", "kestrin://app/panel.html?tab=2"},
      {"https://evil.example/", nullptr},
      {"//evil.example/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"../secret", nullptr},
      {"", nullptr},
  };
  for (const auto& [page, url] : cases) {
    auto r = page_url_for(page);
    if (url) EXPECT_EQ(r.value_or("<none>"), url) << page;
    else EXPECT_FALSE(r) << page;
  }
}

// The page-side bridge script names shell operations itself; every name it sends must be in the
// table, and every row of the table must be reachable from it.
TEST(ShellTable, BridgeScriptNamesTheTablesOperations) {
  // The directory macro has to be a string literal, because it is joined to the path at compile
  // time.
  std::ifstream in(KESTRIN_HOST_DIR "/core/page_scripts/bridge.js");
  ASSERT_TRUE(in) << "bridge.js not found";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string js = ss.str();
  std::set<std::string> sent;
  // The first pattern takes full names such as shell('app.version'), the second takes short window
  // names, so op('show') counts as window.show. Both need a literal name in single quotes right
  // after the bracket; a name written another way would be missed and reported as absent from the
  // script.
  const std::regex shell_call(R"(shell\('(\w+\.\w+)')"), window_op(R"(\bop\('(\w+)')");
  // The iterators point into js, so that string has to stay alive and unchanged while both loops
  // run.
  for (std::sregex_iterator it(js.begin(), js.end(), shell_call), end; it != end; ++it) sent.insert((*it)[1]);
  for (std::sregex_iterator it(js.begin(), js.end(), window_op), end; it != end; ++it)
    sent.insert("window." + (*it)[1].str());
  std::set<std::string> table;
  for (auto name : shell_operation_names()) table.emplace(name);
  // Sets ignore order and repeats, so an operation the script calls in several places still counts
  // once.
  EXPECT_EQ(sent, table);
}

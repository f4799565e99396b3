/*
 * Checks shell calls by operation name and JSON arguments alone, with no shell object to carry
 * them out, and checks how page names become application addresses. Both functions are fed literal
 * tables, so a new rule is covered by adding a row.
 */
#include <gtest/gtest.h>

#include "shell_ops.h"

using namespace kestrin;

TEST(ShellOps, ArgumentChecks) {
  // The third column is the exact error text, and an empty one means that the call is accepted.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"window.show", R"({"label":"main"})", ""},
      {"window.show", R"({})", "参数错误：缺少参数 label"},
      {"window.show", R"({"label":"settings"})", "参数错误：未知的窗口标签 settings"},
      {"window.setSize", R"({"label":"ball","width":"64","height":64})", "参数错误：参数 width 应为数字"},
      {"window.setPosition", R"({"label":"ball","x":1})", "参数错误：缺少参数 y"},
      {"window.setAlwaysOnTop", R"({"label":"main","value":1})", "参数错误：参数 value 应为布尔值"},
      {"window.create", R"({"label":"ball","options":{"url":"ball.html","width":64,"transparent":true}})", ""},
      {"window.create", R"({"label":"ball","options":{"url":"https://evil.example/"}})",
       "参数错误：页面地址必须是应用内的页面"},
      {"window.create", R"({"label":"ball","options":{"width":"big"}})", "参数错误：参数 width 应为数字"},
      {"window.create", R"({"label":"ball"})", "参数错误：缺少参数 options"},
      {"event.emit", R"({"event":"ks:ball","payload":{"n":1}})", ""},
      {"event.emit", R"({"event":"kestrin:window-moved"})", "参数错误：保留的事件名 kestrin:window-moved"},
      {"event.emit", R"({"payload":1})", "参数错误：缺少参数 event"},
      {"dialog.save", R"({"defaultPath":"kestrin-export.csv","filters":[]})", ""},
      {"dialog.save", R"({"filters":"csv"})", "参数错误：参数 filters 应为数组"},
      {"app.version", "null", ""},
      {"window.eval", R"({"label":"main"})", "未知操作：window.eval"},
  };
  for (const auto& [op, args, error] : cases) {
    auto r = check_shell_call(op, Json::parse(args));
    // The check returns a text only when it refuses a call, so value_or("") makes an accepted call
    // compare equal to the empty column.
    EXPECT_EQ(r.value_or(""), error) << op << " " << args;
  }
}

TEST(ShellOps, PageUrlsStayInTheOrigin) {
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

/*
 * Turns the environment and the command line into Options and builds the help text from the same
 * action table the parser looks options up in. The data folder is settled in order: the
 * environment variable first, then --data-dir over it, then the default if it is still empty.
 * Parsing stops at the first error and leaves `out` partly filled.
 */
#include "options.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "cli_actions.h"

namespace kestrin {

Result<> parse_options(int argc, char** argv, Options& out) {
  if (const char* env = std::getenv("KESTRIN_DATA_DIR"); env && *env) out.data_dir = env;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not
    // read it again as an option. False means the option was the last argument.
    auto value = [&](std::string& dest) -> bool {
      if (i + 1 >= argc) return false;
      dest = argv[++i];
      return true;
    };
    if (a == "--debug") out.debug = true;
    else if (a == "--help" || a == "-h") out.help = true;
    else if (a == "--console-stdout") out.console_to_stdout = true;
    else if (a == "--accept-save-dialogs") out.accept_save_dialogs = true;
    else if (a == "--gl-compositing") { if (!value(out.gl_compositing)) return fail("--gl-compositing 缺少取值"); }
    else if (a == "--data-dir") { if (!value(out.data_dir)) return fail("--data-dir 缺少文件夹"); }
    else if (a == "--automation-script") { if (!value(out.automation_script)) return fail("--automation-script 缺少文件"); }
    else if (const CliAction* action = cli_action_for_option(a)) {
      // Repeating one action is accepted: --toggle --toggle passes, --toggle --show fails.
      if (!out.action.empty() && out.action != action->name) return fail("一次只能给一个动作：" + std::string(a));
      out.action = action->name;
    }
    else return fail("未知的启动参数 " + std::string(a) + "（--help 列出全部参数）");
  }
  if (out.data_dir.empty()) out.data_dir = default_data_dir();
  return Done{};
}

std::string default_data_dir() {
  g_autofree gchar* dir = g_build_filename(g_get_user_data_dir(), "kestrin", nullptr);
  return dir;
}

std::string usage_text() {
  std::string text =
      "用法：kestrin [动作] [选项]\n"
      "\n"
      "动作（交给正在运行的Kestrin待办；没有在运行时先启动它）：\n";
  for (const auto& a : CLI_ACTIONS) {
    std::string option = a.option;
    // Pads to 16 columns but keeps at least two spaces before the help: --toggle (8 characters)
    // grows to 16, an option of 15 characters to 17.
    option.resize(std::max<size_t>(option.size() + 2, 16), ' ');
    text += "  " + option + a.help + "\n";
  }
  text +=
      "\n"
      "可以在桌面的键盘设置里把这些命令绑定为自定义快捷键，例如 kestrin --toggle。\n"
      "\n"
      "选项：\n"
      "  --data-dir 文件夹          数据文件夹（也可用环境变量 KESTRIN_DATA_DIR）\n"
      "  --gl-compositing auto|on|off  网页的 GL 合成（也可用 KESTRIN_GL_COMPOSITING）\n"
      "  --debug                   打开网页检查器\n"
      "  --console-stdout          把页面的控制台消息打印到标准输出\n"
      "  --automation-script 文件  页面加载后执行的脚本（测试用）\n"
      "  --accept-save-dialogs     保存对话框直接用建议的文件名（测试用）\n"
      "  --help                    显示这段说明\n";
  return text;
}

}  // namespace kestrin

#include "options.h"

#include <glib.h>

#include <cstdlib>
#include <string_view>

namespace kestrin {

Result<> parse_options(int argc, char** argv, Options& out) {
  if (const char* env = std::getenv("KESTRIN_DATA_DIR"); env && *env) out.data_dir = env;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::string& dest) -> bool {
      if (i + 1 >= argc) return false;
      dest = argv[++i];
      return true;
    };
    if (a == "--debug") out.debug = true;
    else if (a == "--console-stdout") out.console_to_stdout = true;
    else if (a == "--accept-save-dialogs") out.accept_save_dialogs = true;
    else if (a == "--gl-compositing") { if (!value(out.gl_compositing)) return fail("--gl-compositing 缺少取值"); }
    else if (a == "--data-dir") { if (!value(out.data_dir)) return fail("--data-dir 缺少文件夹"); }
    else if (a == "--automation-script") { if (!value(out.automation_script)) return fail("--automation-script 缺少文件"); }
    else return fail("未知的启动参数 " + std::string(a));
  }
  if (out.data_dir.empty()) {
    g_autofree gchar* dir = g_build_filename(g_get_user_data_dir(), "kestrin", nullptr);
    out.data_dir = dir;
  }
  return Done{};
}

}  // namespace kestrin

#pragma once
// The command-line actions a later start hands to the running copy: each does what its hotkey
// does, so that any desktop can bind them in its own keyboard settings.
#include <array>
#include <string_view>

namespace kestrin {

struct CliAction {
  const char* option;  // "--toggle"
  const char* name;    // what travels to the running copy: "toggle"
  const char* hotkey;  // the hotkey action it runs, or nullptr for "show"
  const char* help;    // the line --help prints
  bool shows_main;     // the main window is shown before the hotkey action runs
};

inline constexpr std::array<CliAction, 6> CLI_ACTIONS{{
    {"--toggle", "toggle", "open-window", "显示或隐藏主窗口（同 Alt+H）", false},
    {"--show", "show", nullptr, "显示主窗口并放到最前", true},
    {"--quick-task", "quick-task", "quick-task", "悬浮添加任务（同 Alt+N）", true},
    {"--quick-note", "quick-note", "quick-note", "悬浮笔记（同 Alt+B）", true},
    {"--float", "float", "toggle-mode", "切换工作模式：悬浮球 / 窗口（同 Ctrl+M）", false},
    {"--panel", "panel", "toggle-panel", "呼出便携窗（同 Alt+P）", false},
}};

const CliAction* cli_action_for_option(std::string_view option);
const CliAction* cli_action_named(std::string_view name);

}  // namespace kestrin

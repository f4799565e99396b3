#pragma once
#include <string>

#include "result.h"

namespace kestrin {

struct Options {
  std::string data_dir;           // Web Storage and caches live below it
  bool debug = false;             // developer extras (inspector) on
  bool console_to_stdout = false; // page console messages are printed on standard output
  std::string automation_script;  // test runs: a script evaluated in every window after its page loads
  bool accept_save_dialogs = false;  // test runs: save dialogs take the proposed name in the download folder
  std::string gl_compositing;     // "auto" (by the GL renderer), "on" or "off"; else KESTRIN_GL_COMPOSITING
  std::string action;             // a command-line action for the running copy ("toggle", "quick-task", ...), or ""
  bool help = false;              // --help: print the usage and end
};

// Reads --data-dir DIR (or KESTRIN_DATA_DIR), --debug, --console-stdout, --automation-script FILE,
// --accept-save-dialogs, --gl-compositing auto|on|off, one of the actions --toggle, --show,
// --quick-task, --quick-note, --float, and --help.
// Fails for an unknown or incomplete option, or for two different actions.
Result<> parse_options(int argc, char** argv, Options& out);

// Where the data lives when neither --data-dir nor KESTRIN_DATA_DIR says otherwise.
std::string default_data_dir();

// What --help prints.
std::string usage_text();

}  // namespace kestrin

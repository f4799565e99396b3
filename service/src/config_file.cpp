/*
 * Merges a configuration file into the command line by turning both into lists of settings and
 * comparing their keys. withConfigFile first removes --config from the arguments, then parses the
 * chosen file, drops the file's settings that the command line also gives, and puts the rest in
 * front. Admin commands take a separate path that adds at most a --db option. Faults in the file
 * or in --config itself are thrown as std::invalid_argument.
 */
#include "config_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace kestrin {
namespace {

// hasValue tells a bare flag from an option whose value is an empty string, which the command line
// can pass.
struct Setting {
  std::string name, value;
  bool hasValue = false;
};

// The carriage return is included so that files with Windows line ends parse the same.
const char *const kBlanks = " \t\r";

std::string trimmed(const std::string &s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool isOptionName(const std::string &s) {
  if (s.empty() || s.front() == '-') return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// What an option sets: its name, and for a NAME=VALUE value (--limit) that NAME as well, so a
// command-line "--limit a=1" replaces the file's "limit a=…" but keeps its "limit b=…".
std::string settingKey(const Setting &s) {
  auto eq = s.value.find('=');
  if (eq != std::string::npos && isOptionName(s.value.substr(0, eq))) return s.name + " " + s.value.substr(0, eq);
  return s.name;
}

std::vector<Setting> parseFile(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read the configuration file " + path + ": " + std::strerror(errno));
  std::vector<Setting> settings;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A UTF-8 byte order mark would otherwise become part of the first option's name and get it
    // refused.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    auto where = path + ":" + std::to_string(number) + ": ";
    auto gap = line.find_first_of(kBlanks);
    Setting s;
    s.name = line.substr(0, gap);
    if (gap != std::string::npos) s.value = trimmed(line.substr(gap)), s.hasValue = true;
    if (s.name.rfind("--", 0) == 0)
      throw std::invalid_argument(where + "write the option without its leading \"--\": " + s.name.substr(2));
    if (!isOptionName(s.name)) throw std::invalid_argument(where + "expected an option name, got \"" + s.name + "\"");
    // --config has already been taken out of the arguments by now, so one coming from the file
    // would be passed on unread.
    if (s.name == "config") throw std::invalid_argument(where + "a configuration file cannot name another one");
    settings.push_back(std::move(s));
  }
  // getline ends the loop in the same way at the end of the file and on a read error; bad() tells
  // them apart.
  if (in.bad()) throw std::invalid_argument("cannot read the configuration file " + path + ": " + std::strerror(errno));
  return settings;
}

// The command line as settings: "--name" followed by a value unless the next word is an option.
std::vector<Setting> settingsOf(const std::vector<std::string> &args) {
  std::vector<Setting> out;
  for (size_t i = 0; i < args.size(); ++i) {
    // Words that belong to no option, such as "admin" and its command, are not settings.
    if (args[i].rfind("--", 0) != 0) continue;
    Setting s{args[i].substr(2), "", false};
    if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) s.value = args[++i], s.hasValue = true;
    out.push_back(std::move(s));
  }
  return out;
}

// Takes "--config FILE" out of args; returns FILE, or "" when it was not given.
std::string takeConfigOption(std::vector<std::string> &args) {
  std::string path;
  for (size_t i = 0; i < args.size();) {
    if (args[i] != "--config") {
      ++i;
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
      throw std::invalid_argument("--config needs a file");
    // i stays put because the erase moves the next word into its place. When --config is repeated,
    // the last file wins.
    path = args[i + 1];
    args.erase(args.begin() + i, args.begin() + i + 2);
  }
  return path;
}

}  // namespace

std::vector<std::string> withConfigFile(std::vector<std::string> args, const std::string &defaultPath) {
  std::string path = takeConfigOption(args);
  if (path.empty()) {
    // The error_code overload keeps exists from throwing; a default path that cannot be checked
    // counts as absent.
    std::error_code missing;
    if (defaultPath.empty() || !std::filesystem::exists(defaultPath, missing)) return args;
    path = defaultPath;
  }
  std::vector<Setting> file = parseFile(path);

  std::set<std::string> given;
  for (const auto &s : settingsOf(args)) given.insert(settingKey(s));

  if (!args.empty() && args[0] == "admin") {
    // "admin COMMAND [--db …]": the file's database unless the command line names one.
    if (args.size() < 2 || given.count("db")) return args;
    // Searched from the end, so the last db line of the file is the one used.
    for (auto it = file.rbegin(); it != file.rend(); ++it)
      if (it->name == "db" && it->hasValue) {
        args.insert(args.begin() + 2, {"--db", it->value});
        break;
      }
    return args;
  }

  std::vector<std::string> merged;
  for (const auto &s : file) {
    // With "limit a=1" and "limit b=2" in the file and "--limit a=5" on the command line, the
    // result is --limit b=2 --limit a=5.
    if (given.count(settingKey(s))) continue;
    merged.push_back("--" + s.name);
    if (s.hasValue) merged.push_back(s.value);
  }
  merged.insert(merged.end(), args.begin(), args.end());
  return merged;
}

}  // namespace kestrin

#include "host_commands.h"

#include <array>
#include <span>
#include <variant>

#include "arg_check.h"
#include "base64.h"
#include "export_writer.h"
#include "hotkey_registry.h"
#include "identity.h"
#include "link_policy.h"
#include "platform.h"

namespace kestrin {
namespace {

using Status = SecretOutcome::Status;

struct CommandSpec {
  const char* name;
  std::span<const ArgSpec> args;
};

constexpr ArgSpec kKey[] = {{"key", ArgType::Text}};
constexpr ArgSpec kKeyValue[] = {{"key", ArgType::Text}, {"value", ArgType::Text}};
constexpr ArgSpec kUrl[] = {{"url", ArgType::Text}};
constexpr ArgSpec kNotify[] = {{"title", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kFile[] = {{"path", ArgType::Text}, {"contents", ArgType::Text}};
constexpr ArgSpec kBinary[] = {{"path", ArgType::Text}, {"base64", ArgType::Text}};

constexpr std::array<CommandSpec, 9> kCommands{{
    {"secure_get", kKey},
    {"secure_set", kKeyValue},
    {"secure_delete", kKey},
    {"open_external", kUrl},
    {"notify_desktop", kNotify},
    {"write_export_file", kFile},
    {"write_export_binary", kBinary},
    {"shortcut_status", {}},
    {"reset_shortcuts", {}},
}};

CommandResult reject_with(const char* prefix, const std::string& description) {
  return CommandResult::reject(std::string(prefix) + description);
}

}  // namespace

CommandResult HostCommands::run(std::string_view name, const Json& args) {
  const CommandSpec* spec = nullptr;
  for (const auto& c : kCommands)
    if (name == c.name) spec = &c;
  if (!spec) return CommandResult::reject("未知命令：" + std::string(name));
  if (auto bad = check_args(args, spec->args)) return CommandResult::reject(*bad);

  auto text = [&](const char* member) { return args[member].get<std::string>(); };
  if (name == "secure_get") return secure_get(text("key"));
  if (name == "secure_set") return secure_set(text("key"), text("value"));
  if (name == "secure_delete") return secure_delete(text("key"));
  if (name == "open_external") return open_external(text("url"));
  if (name == "notify_desktop") {
    platform_.notify(text("title"), text("body"));
    return CommandResult::answer(nullptr);
  }
  if (name == "write_export_file") {
    if (auto err = write_file_replacing(text("path"), text("contents"))) return reject_with("写入失败：", *err);
    return CommandResult::answer(nullptr);
  }
  if (name == "write_export_binary") return write_export_binary(text("path"), text("base64"));
  if (name == "shortcut_status") return CommandResult::answer(to_json(hotkeys_.status()));
  return CommandResult::answer(to_json(hotkeys_.register_all()));  // reset_shortcuts
}

CommandResult HostCommands::secure_get(const std::string& key) {
  auto r = platform_.secret_lookup(kBundleId, key);
  switch (r.status) {
    case Status::Ok: return CommandResult::answer(r.value);
    case Status::NotFound: return CommandResult::answer(nullptr);
    case Status::Unreachable: return reject_with("无法访问安全存储：", r.error);
    case Status::Failed: break;
  }
  return reject_with("读取安全存储失败：", r.error);
}

CommandResult HostCommands::secure_set(const std::string& key, const std::string& value) {
  bool clearing = value.empty();
  auto r = clearing ? platform_.secret_clear(kBundleId, key) : platform_.secret_store(kBundleId, key, value);
  switch (r.status) {
    case Status::Ok:
    case Status::NotFound: return CommandResult::answer(nullptr);
    case Status::Unreachable: return reject_with("无法访问安全存储：", r.error);
    case Status::Failed: break;
  }
  return reject_with(clearing ? "清除凭据失败：" : "写入安全存储失败：", r.error);
}

CommandResult HostCommands::secure_delete(const std::string& key) {
  auto r = platform_.secret_clear(kBundleId, key);
  switch (r.status) {
    case Status::Ok:
    case Status::NotFound: return CommandResult::answer(nullptr);
    case Status::Unreachable: return reject_with("无法访问安全存储：", r.error);
    case Status::Failed: break;
  }
  return reject_with("删除凭据失败：", r.error);
}

CommandResult HostCommands::open_external(const std::string& url) {
  if (!is_openable_link(url)) return CommandResult::reject("不支持的链接类型");
  if (auto err = platform_.open_uri(url)) return reject_with("打开失败：", *err);
  return CommandResult::answer(nullptr);
}

CommandResult HostCommands::write_export_binary(const std::string& path, const std::string& base64) {
  auto decoded = base64_decode(base64);
  if (auto* err = std::get_if<Base64Error>(&decoded)) return reject_with("图片数据无效：", err->description);
  const auto& bytes = std::get<std::vector<uint8_t>>(decoded);
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto err = write_file_replacing(path, view)) return reject_with("写入失败：", *err);
  return CommandResult::answer(nullptr);
}

}  // namespace kestrin

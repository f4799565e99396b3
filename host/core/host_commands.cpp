#include "host_commands.h"

#include "base64.h"
#include "bridge_table.h"
#include "export_writer.h"
#include "hotkey_registry.h"
#include "identity.h"
#include "link_policy.h"
#include "platform.h"

namespace kestrin {
namespace {

struct Context {
  Platform& platform;
  HotkeyRegistry& hotkeys;
};

struct CommandRow {
  const char* name;
  std::span<const ArgSpec> args;
  Result<Json> (*run)(Context&, const Json& args);
};

Failure<std::string> fail_as(const char* prefix, const std::string& description) {
  return fail(std::string(prefix) + description);
}

// The store's "not reachable" text takes precedence over the command's own failure text.
Failure<std::string> secret_failure(const SecretError& e, const char* prefix) {
  return fail_as(e.unreachable ? "无法访问安全存储：" : prefix, e.description);
}

std::string text(const Json& args, const char* member) { return args[member].get<std::string>(); }

Result<Json> secure_get(Context& c, const Json& args) {
  auto found = c.platform.secret_lookup(kBundleId, text(args, "key"));
  if (!found) return secret_failure(found.error(), "读取安全存储失败：");
  return *found ? Json(**found) : Json(nullptr);
}

Result<Json> secure_delete(Context& c, const Json& args) {
  auto removed = c.platform.secret_clear(kBundleId, text(args, "key"));
  if (!removed) return secret_failure(removed.error(), "删除凭据失败：");
  return Json(nullptr);  // a missing entry counts as deleted
}

// An empty value deletes the entry.
Result<Json> secure_set(Context& c, const Json& args) {
  std::string key = text(args, "key"), value = text(args, "value");
  if (value.empty()) {
    auto removed = c.platform.secret_clear(kBundleId, key);
    if (!removed) return secret_failure(removed.error(), "清除凭据失败：");
    return Json(nullptr);
  }
  auto stored = c.platform.secret_store(kBundleId, key, value);
  if (!stored) return secret_failure(stored.error(), "写入安全存储失败：");
  return Json(nullptr);
}

Result<Json> open_external(Context& c, const Json& args) {
  std::string url = text(args, "url");
  if (!is_openable_link(url)) return fail("不支持的链接类型");
  if (auto opened = c.platform.open_uri(url); !opened) return fail_as("打开失败：", opened.error());
  return Json(nullptr);
}

Result<Json> notify_desktop(Context& c, const Json& args) {
  c.platform.notify(text(args, "title"), text(args, "body"));
  return Json(nullptr);
}

Result<Json> write_export_file(Context&, const Json& args) {
  if (auto written = write_file_replacing(text(args, "path"), text(args, "contents")); !written)
    return fail_as("写入失败：", written.error());
  return Json(nullptr);
}

Result<Json> write_export_binary(Context&, const Json& args) {
  auto bytes = base64_decode(text(args, "base64"));
  if (!bytes) return fail_as("图片数据无效：", bytes.error());
  std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = write_file_replacing(text(args, "path"), view); !written)
    return fail_as("写入失败：", written.error());
  return Json(nullptr);
}

Result<Json> shortcut_status(Context& c, const Json&) { return to_json(c.hotkeys.status()); }
Result<Json> reset_shortcuts(Context& c, const Json&) { return to_json(c.hotkeys.register_all()); }

constexpr ArgSpec kKey[] = {{"key", ArgType::Text}};
constexpr ArgSpec kKeyValue[] = {{"key", ArgType::Text}, {"value", ArgType::Text}};
constexpr ArgSpec kUrl[] = {{"url", ArgType::Text}};
constexpr ArgSpec kNotify[] = {{"title", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kFile[] = {{"path", ArgType::Text}, {"contents", ArgType::Text}};
constexpr ArgSpec kBinary[] = {{"path", ArgType::Text}, {"base64", ArgType::Text}};

constexpr CommandRow kCommands[] = {
    {"secure_get", kKey, secure_get},
    {"secure_set", kKeyValue, secure_set},
    {"secure_delete", kKey, secure_delete},
    {"open_external", kUrl, open_external},
    {"notify_desktop", kNotify, notify_desktop},
    {"write_export_file", kFile, write_export_file},
    {"write_export_binary", kBinary, write_export_binary},
    {"shortcut_status", {}, shortcut_status},
    {"reset_shortcuts", {}, reset_shortcuts},
};

}  // namespace

Result<Json> HostCommands::run(std::string_view name, const Json& args) {
  auto row = find_checked<CommandRow>(kCommands, name, args, "未知命令：");
  if (!row) return fail(row.error());
  Context context{platform_, hotkeys_};
  return (*row)->run(context, args);
}

std::vector<std::string_view> HostCommands::names() {
  std::vector<std::string_view> out;
  for (const auto& row : kCommands) out.emplace_back(row.name);
  return out;
}

}  // namespace kestrin

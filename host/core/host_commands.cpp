/*
 * Looks up a page's command by name, checks its arguments against the table row and runs the row's
 * handler. The credential handlers pass the platform a callback that answers later, while the rest
 * return a Result that at_once turns into an immediate answer. Both export commands meet in
 * write_granted, where a path must have a grant before anything is written. Handlers share the
 * platform, hotkey registry and grants through a Context built for each call.
 */
#include "host_commands.h"

#include "base64.h"
#include "bridge_table.h"
#include "export_grants.h"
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
  ExportGrants& grants;
};

struct CommandRow {
  const char* name;
  std::span<const ArgSpec> args;
  void (*run)(Context&, const Json& args, CommandAnswer answer);
};

Failure<std::string> fail_as(const char* prefix, const std::string& description) {
  return fail(std::string(prefix) + description);
}

// The store's "not reachable" text takes precedence over the command's own failure text.
Failure<std::string> secret_failure(const SecretError& e, const char* prefix) {
  return fail_as(e.unreachable ? "无法访问安全存储：" : prefix, e.description);
}

// Does no checking of its own: the member must exist and be a string, so a handler may only read
// names that its row's argument list declares.
std::string text(const Json& args, const char* member) { return args[member].get<std::string>(); }

void secure_get(Context& c, const Json& args, CommandAnswer answer) {
  c.platform.secret_lookup(kBundleId, text(args, "key"), [answer](SecretResult<std::optional<std::string>> found) {
    // Two levels are unpacked here: an error means the store failed, while a successful but empty
    // optional means there is no entry and becomes null.
    if (!found) return answer(secret_failure(found.error(), "读取安全存储失败："));
    answer(*found ? Json(**found) : Json(nullptr));
  });
}

// A missing entry counts as deleted.
SecretAnswer<bool> answer_cleared(CommandAnswer answer, const char* prefix) {
  // The bool inside a successful result is ignored, so both true and false answer null and
  // deleting the same key twice succeeds both times.
  return [answer, prefix](SecretResult<bool> removed) {
    if (!removed) return answer(secret_failure(removed.error(), prefix));
    answer(Json(nullptr));
  };
}

void secure_delete(Context& c, const Json& args, CommandAnswer answer) {
  c.platform.secret_clear(kBundleId, text(args, "key"), answer_cleared(std::move(answer), "删除凭据失败："));
}

// An empty value deletes the entry.
void secure_set(Context& c, const Json& args, CommandAnswer answer) {
  std::string key = text(args, "key"), value = text(args, "value");
  if (value.empty())
    return c.platform.secret_clear(kBundleId, key, answer_cleared(std::move(answer), "清除凭据失败："));
  c.platform.secret_store(kBundleId, key, value, [answer](SecretResult<> stored) {
    if (!stored) return answer(secret_failure(stored.error(), "写入安全存储失败："));
    answer(Json(nullptr));
  });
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

Result<Json> write_granted(Context& c, const std::string& path, std::string_view bytes) {
  // Redeeming comes first and uses up the grant even if the write then fails, so another attempt
  // needs a new grant.
  if (auto granted = c.grants.redeem(path); !granted) return fail_as("写入失败：", granted.error());
  if (auto written = write_file_replacing(path, bytes); !written) return fail_as("写入失败：", written.error());
  return Json(nullptr);
}

Result<Json> write_export_file(Context& c, const Json& args) {
  return write_granted(c, text(args, "path"), text(args, "contents"));
}

Result<Json> write_export_binary(Context& c, const Json& args) {
  // Decoding happens before write_granted, so invalid base64 is rejected without spending the
  // grant for the path.
  auto bytes = base64_decode(text(args, "base64"));
  if (!bytes) return fail_as("图片数据无效：", bytes.error());
  // The view borrows the decoded buffer. That is enough because write_granted finishes the write
  // before `bytes` goes out of scope.
  std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return write_granted(c, text(args, "path"), view);
}

Result<Json> shortcut_status(Context& c, const Json&) { return to_json(c.hotkeys.status()); }
Result<Json> reset_shortcuts(Context& c, const Json&) { return to_json(c.hotkeys.register_all()); }

// Commands that answer at once.
template <Result<Json> (*command)(Context&, const Json&)>
void at_once(Context& c, const Json& args, CommandAnswer answer) {
  answer(command(c, args));
}

constexpr ArgSpec kKey[] = {{"key", ArgType::Text}};
constexpr ArgSpec kKeyValue[] = {{"key", ArgType::Text}, {"value", ArgType::Text}};
constexpr ArgSpec kUrl[] = {{"url", ArgType::Text}};
constexpr ArgSpec kNotify[] = {{"title", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kFile[] = {{"path", ArgType::Text}, {"contents", ArgType::Text}};
constexpr ArgSpec kBinary[] = {{"path", ArgType::Text}, {"base64", ArgType::Text}};

// Each handler reads its arguments unchecked, so the list in a row has to cover every member that
// its handler passes to text().
constexpr CommandRow kCommands[] = {
    {"secure_get", kKey, secure_get},
    {"secure_set", kKeyValue, secure_set},
    {"secure_delete", kKey, secure_delete},
    {"open_external", kUrl, at_once<open_external>},
    {"notify_desktop", kNotify, at_once<notify_desktop>},
    {"write_export_file", kFile, at_once<write_export_file>},
    {"write_export_binary", kBinary, at_once<write_export_binary>},
    {"shortcut_status", {}, at_once<shortcut_status>},
    {"reset_shortcuts", {}, at_once<reset_shortcuts>},
};

}  // namespace

void HostCommands::run(std::string_view name, const Json& args, CommandAnswer answer) {
  auto row = find_checked<CommandRow>(kCommands, name, args, "未知命令：");
  if (!row) return answer(fail(row.error()));
  // This Context lives only until run returns. A handler that answers later must capture the
  // answer by value, as the credential handlers do, and never the Context.
  Context context{platform_, hotkeys_, grants_};
  (*row)->run(context, args, std::move(answer));
}

std::vector<std::string_view> HostCommands::names() {
  std::vector<std::string_view> out;
  // The views point at string literals in the table, so they stay valid after this function
  // returns.
  for (const auto& row : kCommands) out.emplace_back(row.name);
  return out;
}

}  // namespace kestrin

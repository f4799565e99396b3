/*
 * Holds one-time write permissions: grant records a path with an expiry time, and redeem accepts
 * exactly that path while it lasts.
 */
#include "export_grants.h"

#include <algorithm>

namespace kestrin {

void ExportGrants::grant(const std::string& path) {
  drop_expired();
  if (path.empty() || path.front() != '/') return;  // dialogs answer absolute paths only
  grants_.push_back({path, now_() + kLifetime});
}

Result<> ExportGrants::redeem(const std::string& path) {
  drop_expired();
  if (path.empty() || path.front() != '/') return fail("路径必须是完整的绝对路径");
  auto it = std::find_if(grants_.begin(), grants_.end(), [&](const Grant& g) { return g.path == path; });
  if (it == grants_.end()) return fail("只能写入刚在保存对话框中选定的文件");
  // Removes one entry only, so a path granted twice can be redeemed twice.
  grants_.erase(it);
  return Done{};
}

void ExportGrants::drop_expired() {
  auto now = now_();
  std::erase_if(grants_, [&](const Grant& g) { return g.expires <= now; });
}

}  // namespace kestrin

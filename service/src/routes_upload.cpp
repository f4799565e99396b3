// Picture uploads: raw bytes, type judged by the bytes, stored in the database so every service
// copy serves them, and served from the origin under /uploads/.
#include "clock.h"
#include "crypto.h"
#include "service.h"

namespace kestrin {
namespace {

struct UploadKind {
  const char *route, *kind;
  size_t maxBytes;
};
const UploadKind kKinds[] = {
    {"/upload/avatar", "avatar", 2 * 1024 * 1024},
    {"/upload/checkin-photo", "checkin", 6 * 1024 * 1024},
};

struct ImageType {
  const char *ext, *contentType;
};

std::optional<ImageType> sniff(const std::string &b) {
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ImageType{"png", "image/png"};
  if (b.size() >= 3 && b.compare(0, 3, "\xff\xd8\xff") == 0) return ImageType{"jpg", "image/jpeg"};
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) return ImageType{"webp", "image/webp"};
  return std::nullopt;
}

// "?old=" may carry the path as returned, or an absolute address whose path is that.
std::string oldPath(const Call &call) {
  std::string old = call.param("old");
  auto at = old.find("/uploads/");
  return at == std::string::npos ? "" : old.substr(at);
}

void upload(Service &svc, Call &call, const UploadKind &kind) {
  const std::string &bytes = call.body();
  if (bytes.size() > kind.maxBytes)
    throw Refusal{413, "IMAGE_TOO_LARGE", "图片过大（上限 " + std::to_string(kind.maxBytes >> 20) + " MB）"};
  auto type = sniff(bytes);
  if (!type) throw Refusal{415, "BAD_IMAGE_TYPE", "只支持 PNG、JPEG 或 WebP 图片"};
  int64_t now = nowMs();
  std::string path = std::string("/uploads/") + kind.kind + "/" + randomHex(16) + "." + type->ext;
  NewUpload upload{path, call.who().uid, kind.kind, type->contentType, bytes};
  switch (addUpload(*svc.db, upload, oldPath(call), dayStart(now, svc.options.dayOffsetMinutes),
                    svc.options.limits["uploads-per-day"], svc.storageCap(), now)) {
    case UploadOutcome::Stored: break;
    case UploadOutcome::DailyLimit: throw Refusal{429, "UPLOAD_LIMIT", "今日上传次数已达上限，请明天再试"};
    case UploadOutcome::StorageFull: throw storageFull(svc);
  }
  call.reply({{"ok", true}, {"path", path}});
}

}  // namespace

void addUploadRoutes(Service &svc) {
  for (const auto &kind : kKinds)
    svc.addRoute("POST", kind.route, true, [&svc, &kind](Call &c) { upload(svc, c, kind); });
}

}  // namespace kestrin

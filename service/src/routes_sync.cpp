// The sync document: whole-document replace, service-stamped and strictly increasing updatedAt,
// an optional precondition on the stored time, and a cheap "unchanged" answer for idle pulls.
#include "clock.h"
#include "service.h"
#include "sync_body.h"

namespace kestrin {
namespace {

// Moves one document per identity in and out. A pull may name the time it already holds and gets a
// short answer when that is still current; a push is measured, parsed and handed to writeDocument,
// whose outcome becomes the reply. Replies are joined as text, so a stored document is not parsed
// again on its way out.
std::optional<int64_t> sinceQuery(const Call &call) {
  if (!call.hasParam("since")) return std::nullopt;
  std::string v = call.param("since");
  // 18 digits always fit into int64_t, so stoll cannot throw. A "since" that is present but empty
  // is refused, unlike an absent one.
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
    throw Refusal{400, "BAD_QUERY", "参数 since 必须是非负整数"};
  return std::stoll(v);
}

void getDoc(Service &svc, Call &call) {
  auto since = sinceQuery(call);
  // The route authenticates itself so that the token check and the read are one statement.
  auto read = authenticateWithDoc(*svc.db, call.bearerToken(), nowMs(), since);
  if (!read) throw Refusal{401, "UNAUTHORIZED", "登录已过期，请重新登录"};
  // No document counts as time 0, so since=0 with nothing stored is answered as unchanged.
  int64_t stored = read->updatedAt.value_or(0);
  // Equality, not "at least": a since later than the stored time still gets the document.
  if (since && *since == stored) {
    call.replyText("{\"ok\":true,\"data\":null,\"updatedAt\":" + std::to_string(stored) + ",\"unchanged\":true}");
    return;
  }
  if (!read->data) {
    call.replyText("{\"ok\":true,\"data\":null,\"updatedAt\":0}");
    return;
  }
  call.replyJoined("{\"ok\":true,\"data\":", std::move(*read->data), ",\"updatedAt\":" + std::to_string(stored) + "}");
}

void putDoc(Service &svc, Call &call) {
  const std::string &bodyText = call.body();
  // Checked before parsing, so an oversized body costs no parse; a body of exactly kMaxDocBody
  // bytes passes.
  if (bodyText.size() > kMaxDocBody) throw Refusal{413, "DOC_TOO_LARGE", "同步数据超过 8 MB 上限"};
  SyncBody body = readSyncBody(bodyText);
  switch (body.fault) {
    case SyncBody::Fault::None: break;
    case SyncBody::Fault::BadJson: throw Refusal{400, "BAD_JSON", "请求内容不是合法的 JSON"};
    case SyncBody::Fault::NotObject: throw Refusal{400, "BAD_BODY", "请求内容必须是 JSON 对象"};
    case SyncBody::Fault::BadDoc: throw Refusal{400, "BAD_DOC", "同步数据 data 必须是 JSON 对象"};
    case SyncBody::Fault::BadField:
      throw Refusal{400, "BAD_FIELD", "参数 " + body.badField + (body.badField == "updatedAt" ? " 必须是整数" : " 必须是非负整数"),
                    {{"field", body.badField}}};
  }
  DocWrite written = writeDocument(*svc.db, call.who().uid, body.data, body.clientSavedAt, body.baseUpdatedAt,
                                   svc.storageCap(), nowMs());
  switch (written.outcome) {
    case DocWrite::Outcome::Stored: break;
    // The refusal carries a time, so the client can see which state it collided with.
    case DocWrite::Outcome::Conflict:
      throw Refusal{409, "conflict", "云端数据已被其他设备更新，请重新同步后再保存", {{"updatedAt", written.updatedAt}}};
    case DocWrite::Outcome::StorageFull: throw storageFull(svc);
  }
  // Returns the time the service stamped; a client that sends it as "since" gets the unchanged
  // answer until the next write.
  call.replyText("{\"ok\":true,\"updatedAt\":" + std::to_string(written.updatedAt) + "}");
}

}  // namespace

void addSyncRoutes(Service &svc) {
  svc.addRoute("GET", "/sync/doc", false, [&svc](Call &c) { getDoc(svc, c); });
  svc.addRoute("PUT", "/sync/doc", true, [&svc](Call &c) { putDoc(svc, c); });
}

}  // namespace kestrin

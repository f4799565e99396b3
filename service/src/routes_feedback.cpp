// Feedback from the application's form, stored with the sender's uid from the token.
#include "clock.h"
#include "service.h"
#include "store.h"
#include "text.h"

namespace kestrin {
namespace {

// Takes one feedback entry from a signed-in caller: the fields are trimmed and cut, an empty text
// is refused, and the rest is stored under the caller's daily limit.
constexpr size_t kMaxText = 2000;
constexpr size_t kMaxContact = 200;

void submit(Service &svc, Call &call) {
  Json body = call.jsonBody();
  auto kind = body.find("kind");
  Feedback f;
  f.uid = call.who().uid;
  // A missing or non-string kind is passed on as an empty string instead of being refused here.
  f.kind = feedbackKind(kind != body.end() && kind->is_string() ? kind->get<std::string>() : "");
  // Trimmed before cutting, so that leading blanks do not use up the allowance.
  f.text = firstCharacters(trimmed(textMember(body, "text", false)), kMaxText);
  f.contact = firstCharacters(trimmed(textMember(body, "contact", false)), kMaxContact);
  if (f.text.empty()) throw Refusal{400, "EMPTY_FEEDBACK", "请先写下您的建议或遇到的问题"};
  f.createdAt = nowMs();
  int64_t day = dayStart(f.createdAt, svc.options.dayOffsetMinutes);
  if (!addFeedback(*svc.db, f, day, svc.options.limits["feedback-per-day"])) throw Refusal{429, "FEEDBACK_LIMIT", "今天的反馈次数已达上限，请明天再试"};
  call.reply({{"ok", true}});
}

}  // namespace

void addFeedbackRoutes(Service &svc) {
  svc.addRoute("POST", "/feedback/submit", true, [&svc](Call &c) { submit(svc, c); });
}

}  // namespace kestrin

// The rules of a shared task that need no database: what a published snapshot may hold, how a
// new publish changes assignees, ticks and the version, and the completion state machine.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "call.h"

namespace kestrin {

struct SubTask {
  std::string id, title, assignee;  // assignee empty: unassigned
  bool done = false;
};

struct Snapshot {
  std::string title, note, date, time, tag;
  int64_t q = 0;
  bool done = false;
  std::vector<SubTask> subtasks;
};

// The snapshot as the service keeps it: only its own keys, text where text belongs, `q` 0–4,
// sub-tasks without an id or a title dropped. Refuses (400 INVALID_TASK) a non-object or a blank title.
Snapshot readSnapshot(const Json &task);
Json snapshotJson(const Snapshot &s);  // `subtasks` only when there are any

struct Done {
  std::string state = "none";  // none, pending, confirmed, rejected
  int64_t at = 0;
  std::string by, reason;
};
Json doneJson(const Done &d);

// The stored share a publish replaces (none for a first publish).
struct Published {
  Snapshot snapshot;
  std::string checks;  // JSON object text
  std::vector<std::string> members;
  Done done;
};

struct PublishPlan {
  Snapshot snapshot;                           // assignees outside the share removed
  std::string checks;                          // ticks of sub-tasks still assigned to the same person
  Done done;
  std::vector<std::string> removedMembers;     // in the old member list, not in the new
  std::vector<std::string> cleared;            // titles of sub-tasks left without their assignee
  bool snapshotChanged = true;
};
// members: the new members (friends only); the owner may assign sub-tasks to themselves.
PublishPlan planPublish(const std::optional<Published> &old, Snapshot incoming, const std::vector<std::string> &members,
                        const std::string &owner);

// Whole-task completion. Returns the new state or throws the refusal; `changed` says whether it moved.
struct DoneStep {
  Done done;
  bool changed = false;
};
enum class DoneRole { Owner, Member };
DoneStep stepDone(const Done &current, const std::string &action, DoneRole role, const std::string &caller,
                  const std::string &reason, int64_t now);

}  // namespace kestrin

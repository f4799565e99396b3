// People as others see them (display fields only), and the two-way friendship between accounts.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "doc_profile.h"

namespace kestrin {

// What the service may show of a person to someone else.
struct Person {
  std::string uid, type;
  std::optional<std::string> username, phone, nickname, avatar;
  int64_t shortId = 0;
};

// Columns selected for a Person from identities aliased `i`, in the order personFromRow reads them.
extern const char *const kPersonColumns;
Person personFromRow(const Row &row, size_t first = 0);

// "138****5678"; other texts of 7 characters or fewer come back as "****".
std::string maskedPhone(const std::string &phone);
// The name the service shows: nickname, else user name, else the masked number, else "用户" + id.
std::string displayName(const Person &p);

// Keeps the display fields of the identity's latest document, inside its write transaction.
void storeDisplayFields(Tx &tx, const std::string &uid, const DocProfile &profile);

// An account by the given derived key; anonymous identities are never found.
std::optional<Person> findAccountByCode(Db &db, const std::string &friendCode);
std::optional<Person> findAccountByPhone(Db &db, const std::string &phone);
std::optional<Person> findAccountByShortId(Db &db, int64_t shortId);
std::optional<Person> findPerson(Tx &tx, const std::string &uid);

struct Friend {
  Person person;
  std::string remark;
  int64_t at = 0;
};
// The caller's friends, the newest first.
std::vector<Friend> listFriends(Db &db, const std::string &uid);
bool areFriends(Tx &tx, const std::string &a, const std::string &b);
// Of `uids`, those who are friends of `uid`.
std::vector<std::string> friendsAmong(Tx &tx, const std::string &uid, const std::vector<std::string> &uids);

enum class BindOutcome { Bound, Exists, FriendLimit };
// Both rows of a new friendship, or why not; the cap counts each side's friends.
BindOutcome bindFriends(Tx &tx, const std::string &uid, const std::string &other, int64_t cap, int64_t now);
// The remark as stored, or none when `other` is not a friend.
std::optional<std::string> setRemark(Db &db, const std::string &uid, const std::string &other, const std::string &remark);
// Removes both rows; true when they were friends.
bool removeFriendship(Tx &tx, const std::string &a, const std::string &b);

// Records that the identity opened its own invitation page (its code is derived, always its own).
void claimCode(Db &db, const std::string &uid, int64_t now);

}  // namespace kestrin

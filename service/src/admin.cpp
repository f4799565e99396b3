// Operator commands. Codes by SMS are the only way to register, so a self-hoster without an SMS
// gateway creates accounts with a password here.
#include "admin.h"

#include <iostream>

#include "clock.h"
#include "crypto.h"
#include "db_open.h"
#include "options.h"
#include "store.h"

namespace kestrin {
namespace {

// An empty string means that the option was not given.
struct AdminArgs {
  std::string command, phone, username, uid, db = defaultDatabase();
};

// Options come in pairs after the command, and the inner ++i steps over the value. A repeated
// option keeps its last value, and whether the options suit the command is left to runAdmin.
AdminArgs parse(const std::vector<std::string> &args) {
  if (args.empty()) throw std::invalid_argument("admin needs a command (see --help)");
  AdminArgs a;
  a.command = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
    const std::string &k = args[i], &v = args[++i];
    if (k == "--phone") a.phone = v;
    else if (k == "--username") a.username = v;
    else if (k == "--uid") a.uid = v;
    else if (k == "--db") a.db = v;
    else throw std::invalid_argument("unknown option " + k);
  }
  return a;
}

// Takes one line from standard input, which keeps the password out of the argument list. A
// trailing carriage return from CRLF input is dropped.
std::string readPassword() {
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  size_t chars = 0;
  // Counts UTF-8 characters, not bytes, by skipping continuation bytes: é is C3 A9, and A9 & C0 is
  // 80, so it counts once.
  for (unsigned char c : password) chars += (c & 0xc0) != 0x80;
  if (chars < 6 || chars > 64) throw std::invalid_argument("the password must have 6 to 64 characters");
  return password;
}

}  // namespace

// Failures are thrown as exceptions and end in the one handler below, which prints the message and
// returns 2. Arguments are parsed before the database is opened.
int runAdmin(const std::vector<std::string> &args) {
  try {
    AdminArgs a = parse(args);
    auto db = openDatabase(a.db, 2);
    if (a.command == "create-account") {
      // True when both or neither are given, so exactly one of the two must be present.
      if (a.phone.empty() == a.username.empty()) throw std::invalid_argument("give --phone or --username");
      // Reading and hashing come before the write, so the transaction does not wait for typing.
      std::string hash = hashPassword(readPassword());
      std::string uid;
      bool exists = false;
      try {
        db->write([&](Tx &tx) {
          exists = (!a.phone.empty() && findIdentity(tx, "phone", a.phone)) ||
                   (!a.username.empty() && findIdentity(tx, "username", a.username));
          // Leaves before anything is written; the flag is turned into an error after the
          // transaction.
          if (exists) return;
          Identity id = createIdentity(tx, "account", a.phone.empty() ? std::nullopt : std::optional(a.phone), nowMs());
          uid = id.uid;
          if (!a.username.empty()) setUsername(tx, uid, a.username);
          setPasswordHash(tx, uid, hash);
        });
      } catch (const UniqueViolation &) {
        exists = true;  // registered by someone else in the meantime
      }
      if (exists) throw std::invalid_argument("that phone number or user name already has an account");
      std::cout << "created account " << uid << "\n";
      return 0;
    }
    if (a.command == "reset-password") {
      // When several are given, uid wins over phone and phone over username; the value below must
      // be picked in the same order.
      std::string column = !a.uid.empty() ? "uid" : !a.phone.empty() ? "phone" : "username";
      std::string value = !a.uid.empty() ? a.uid : !a.phone.empty() ? a.phone : a.username;
      if (value.empty()) throw std::invalid_argument("give --phone, --username or --uid");
      // The account is looked up before the password is read, so a mistyped name fails without
      // asking for one.
      auto id = findIdentity(*db, column, value);
      if (!id) throw std::invalid_argument("no such account");
      std::string hash = hashPassword(readPassword());
      // A reset ends every session: whoever knew the old password is signed out everywhere.
      db->write([&](Tx &tx) {
        // The new hash and the revocation share one transaction, so they take effect together.
        setPasswordHash(tx, id->uid, hash);
        revokeTokens(tx, id->uid, "", nowMs());
      });
      std::cout << "password reset for " << id->uid << "\n";
      return 0;
    }
    if (a.command == "usage") {
      std::cout << "uid\ttype\tdocument_bytes\tupload_bytes\tuploads\ttotal_bytes\n";
      for (const auto &u : usageByIdentity(*db))
        std::cout << u.uid << "\t" << u.type << "\t" << u.documentBytes << "\t" << u.uploadBytes << "\t" << u.uploads << "\t"
                  << u.documentBytes + u.uploadBytes << "\n";
      return 0;
    }
    throw std::invalid_argument("unknown admin command " + a.command);
  } catch (const std::exception &e) {
    std::cerr << "kestrin-service admin: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace kestrin

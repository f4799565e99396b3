// Command-line options of the service.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace kestrin {

struct Limits {
  // Every quota and rate limit, by the name --limit uses.
  std::map<std::string, long> values = {
      {"anon-per-hour", 60},        // new anonymous identities per client address
      {"otp-phone-per-day", 10},    // codes sent to one phone number
      {"otp-ip-per-day", 30},       // codes requested from one client address
      {"otp-attempts", 5},          // wrong tries before a code is locked
      {"login-failures", 10},       // per account name and per client address, every 15 minutes
      {"quote-device-per-day", 10}, // random quotes per X-Device-Id
      {"quote-uid-per-day", 30},    // random quotes per identity, whatever the device says
      {"uploads-per-day", 200},     // pictures per identity
      {"feedback-per-day", 20},     // feedback submissions per identity
      {"anon-per-day", 300},        // new anonymous identities per client address
      {"storage-mb", 500},          // document and pictures of one identity, MiB
      {"upload-grace-days", 7},     // a picture no document names is removed after this
      {"anon-idle-days", 180},      // anonymous identities without writes are removed after this
      {"resolve-per-hour", 60},     // look-ups of people by phone number or account id, per identity
      {"friends-max", 1000},        // friends of one account
      {"share-members-max", 50},    // members of one shared task
      {"shares-max", 2000},         // shared tasks of one owner
  };
  long operator[](const std::string &name) const { return values.at(name); }
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string db;  // "sqlite:PATH" or "postgresql://…"
  std::string dataDir;
  std::string sms = "log";
  std::vector<std::string> corsOrigins;
  std::string tlsCert, tlsKey;
  long long accountTokenTtlSeconds = 365LL * 24 * 3600;
  int maxThreads = 16;  // workers doing the requests' database work
  int dbPool = 16;
  bool trustProxy = false;
  int dayOffsetMinutes = 8 * 60;
  Limits limits;
  // The HTTP layer's bounds.
  long maxConnections = 16384;
  long maxConnectionsPerAddress = 256;
  long headerTimeoutSeconds = 10;  // for the whole request header, and the floor of every deadline
  long keepAliveSeconds = 60;      // a kept-alive connection's wait for its next request
  long bodyMinRateKb = 32;         // the slowest body upload (KB/s) whose deadline is waited out
  long bodyBudgetMb = 256;         // request bodies held at once
  long bodyWaitMs = 2000;          // how long a body waits for room in that budget before 503
};

// Parses the serve options; throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string> &args);
std::string helpText();
std::string defaultDatabase();

}  // namespace kestrin

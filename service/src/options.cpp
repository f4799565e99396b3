/*
 * Turns the argument list into a checked Options value and produces the help text. Parsing starts
 * from defaults, walks the arguments once, and then checks the settings that depend on the final
 * values or on each other. Number and address helpers throw std::invalid_argument with a message
 * naming the option, and parsing lets it through to the caller. The help text draws its list of
 * limits from a default Limits.
 */
#include "options.h"

#include <cstdlib>
#include <stdexcept>

#include "clock.h"

namespace kestrin {
namespace {

// The bounds are inclusive. Empty text, letters and overflow make stol throw; the empty catch
// sends them to the same message as an out-of-range number.
int parseInt(const std::string &text, const std::string &what, long min, long max) {
  try {
    size_t used = 0;
    long v = std::stol(text, &used);
    // stol stops at the first character it can't use, so comparing the count with the length
    // rejects "10x", where used is 2 and the size 3.
    if (used == text.size() && v >= min && v <= max) return int(v);
  } catch (...) {
  }
  throw std::invalid_argument(what + ": expected a number from " + std::to_string(min) + " to " + std::to_string(max) +
                              ", got \"" + text + "\"");
}

// Works like parseInt but in 64 bits, since epoch milliseconds don't fit in an int; zero is
// refused along with negatives.
int64_t parseMs(const std::string &text, const std::string &what) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    if (used == text.size() && v > 0) return v;
  } catch (...) {
  }
  throw std::invalid_argument(what + ": expected a positive number of milliseconds, got \"" + text + "\"");
}

void parseListen(const std::string &value, Options &o) {
  // The last colon separates the port because an IPv6 host contains colons itself: "[::1]:8080"
  // splits at index 5 into "[::1]" and "8080", and the brackets are then removed to leave "::1".
  auto colon = value.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen: expected HOST:PORT");
  o.host = value.substr(0, colon);
  if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
  o.port = parseInt(value.substr(colon + 1), "--listen port", 0, 65535);
}

}  // namespace

// A variable that is set but empty counts as unset. With only HOME=/home/u the result is
// sqlite:/home/u/.local/share/kestrin-service/kestrin.db; with neither variable the path is
// relative to the working directory.
std::string defaultDatabase() {
  std::string base;
  if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
  else if (const char *h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
  else base = ".";
  return "sqlite:" + base + "/kestrin-service/kestrin.db";
}

// Options are applied from left to right, so a repeated one replaces its earlier value, except
// that --cors-origin adds to a list and --limit changes one name at a time.
Options parseOptions(const std::vector<std::string> &args) {
  Options o;
  o.port = KESTRIN_SERVICE_DEFAULT_PORT;
  o.db = defaultDatabase();
  o.dataDir = KESTRIN_SERVICE_DATA_DIR;
  bool corsGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Takes the next argument and moves i onto it, so the loop's own ++i then steps past the
    // value. The reference a was bound before that and still names the option in error messages.
    // An option at the very end throws here.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--listen") parseListen(value(), o);
    else if (a == "--db") o.db = value();
    else if (a == "--data") o.dataDir = value();
    else if (a == "--sms") o.sms = value();
    else if (a == "--cors-origin") {
      // The first origin given empties the list and later ones append, so explicit origins replace
      // the defaults instead of extending them.
      if (!corsGiven) o.corsOrigins.clear(), corsGiven = true;
      o.corsOrigins.push_back(value());
    } else if (a == "--tls-cert") o.tlsCert = value();
    else if (a == "--tls-key") o.tlsKey = value();
    else if (a == "--token-ttl") o.accountTokenTtlSeconds = parseInt(value(), a, 1, 100L * 365 * 24 * 3600);
    else if (a == "--threads") o.maxThreads = parseInt(value(), a, 4, 4096);
    else if (a == "--db-pool") o.dbPool = parseInt(value(), a, 1, 1000);
    else if (a == "--trust-proxy") o.trustProxy = true;
    else if (a == "--day-offset-minutes") o.dayOffsetMinutes = parseInt(value(), a, -14 * 60, 14 * 60);
    else if (a == "--fixed-clock") pinnedClockMs() = parseMs(value(), a);
    else if (a == "--limit") {
      std::string v = value();
      auto eq = v.find('=');
      std::string name = v.substr(0, eq);
      // Unknown names are refused before the assignment below, because operator[] on the map would
      // silently add them. "otp-attempts=3" splits into a known name and "3"; without '=' the
      // whole text becomes the name and the first test rejects it.
      if (eq == std::string::npos || !o.limits.values.count(name))
        throw std::invalid_argument("--limit: expected NAME=NUMBER with a NAME from --help, got \"" + v + "\"");
      // Zero is accepted as a limit, and the prefix passed here puts the limit's name in the
      // message.
      o.limits.values[name] = parseInt(v.substr(eq + 1), "--limit " + name, 0, 1000000000);
    } else if (a == "--max-connections") o.maxConnections = parseInt(value(), a, 1, 1000000);
    else if (a == "--max-connections-per-address") o.maxConnectionsPerAddress = parseInt(value(), a, 1, 1000000);
    else if (a == "--header-timeout") o.headerTimeoutSeconds = parseInt(value(), a, 1, 3600);
    else if (a == "--keep-alive-timeout") o.keepAliveSeconds = parseInt(value(), a, 1, 3600);
    else if (a == "--body-min-rate") o.bodyMinRateKb = parseInt(value(), a, 1, 1000000);
    else if (a == "--body-budget") o.bodyBudgetMb = parseInt(value(), a, 8, 1000000);
    else if (a == "--body-wait") o.bodyWaitMs = parseInt(value(), a, 0, 60000);
    else throw std::invalid_argument("unknown option \"" + a + "\" (see --help)");
  }
  // These checks wait until the loop has ended, so they see the last value given and don't depend
  // on the order of options. rfind with position 0 tests only for the prefix.
  if (o.sms != "log" && o.sms.rfind("command:", 0) != 0)
    throw std::invalid_argument("--sms: expected log or command:PROGRAM");
  // A bare "command:" passes the prefix test above, so it needs a check of its own.
  if (o.sms == "command:") throw std::invalid_argument("--sms command: needs a program");
  // Comparing the two empty() results accepts both files or neither and rejects exactly one.
  if (o.tlsCert.empty() != o.tlsKey.empty()) throw std::invalid_argument("--tls-cert and --tls-key go together");
  // Filled in only when no origin was given; the same list is spelled out in helpText and has to
  // change with it.
  if (!corsGiven) o.corsOrigins = {"kestrin://app", "http://127.0.0.1", "http://localhost", "http://[::1]"};
  return o;
}

std::string helpText() {
  std::string limits;
  // Built from a fresh Limits, so a limit added to that map shows up here by itself, sorted by
  // name, with its default and not the value in force. Other defaults, such as those for --threads
  // and --db-pool, are typed into the text below and must be kept equal to the ones in Options.
  for (const auto &[name, v] : Limits{}.values) limits += "                                 " + name + " (default " + std::to_string(v) + ")\n";
  // Adjacent literals are joined by the compiler, which requires KESTRIN_SERVICE_CONFIG to be a
  // string literal. The std::string gives the later + operators an object to append to, as two
  // plain literals can't be added.
  return std::string(
             "Usage: kestrin-service [OPTIONS]            serve the account service\n"
             "       kestrin-service admin COMMAND [--db DATABASE] [--config FILE]\n"
             "\n"
             "Options:\n"
             "  --config FILE                  read options from FILE first, one a line without \"--\"\n"
             "                                 (default " KESTRIN_SERVICE_CONFIG " when it exists)\n"
             "  --listen HOST:PORT             address to listen on (default 127.0.0.1:") +
         std::to_string(KESTRIN_SERVICE_DEFAULT_PORT) +
         ")\n"
         "  --db sqlite:PATH               SQLite database file (default " + defaultDatabase() + ")\n"
         "  --db postgresql://…            PostgreSQL connection URI (several service copies may share it)\n"
         "  --data DIR                     catalogue folder: JSON files and static/ (default: the shipped one)\n"
         "  --sms log                      write one-time codes to the service log (development only)\n"
         "  --sms command:PROGRAM          run PROGRAM PHONE CODE for every code (no shell); exit 0 = sent\n"
         "  --cors-origin ORIGIN           allow page ORIGIN (repeatable; \"*\" allows any). Default:\n"
         "                                 kestrin://app and http pages on 127.0.0.1, localhost, [::1]\n"
         "  --tls-cert FILE --tls-key FILE serve HTTPS with this PEM certificate chain and key\n"
         "  --token-ttl SECONDS            account tokens expire this long after last use (default 1 year);\n"
         "                                 anonymous tokens never expire\n"
         "  --threads N                    threads doing the requests' database work (default 16)\n"
         "  --db-pool N                    PostgreSQL connections per service copy (default 16)\n"
         "  --trust-proxy                  take the client address from X-Forwarded-For (behind a proxy)\n"
         "  --day-offset-minutes N         time zone of daily quotas, in minutes east of UTC (default 480)\n"
         "  --limit NAME=N                 change a quota or rate limit:\n" +
         limits +
         "  --fixed-clock MS               stop the service clock at MS (epoch milliseconds; for tests)\n"
         "  --max-connections N            open connections in all (default 16384); more are refused\n"
         "  --max-connections-per-address N  open connections from one client address (default 256)\n"
         "  --header-timeout SECONDS       time for a whole request header (default 10)\n"
         "  --keep-alive-timeout SECONDS   idle time before a kept-alive connection closes (default 60)\n"
         "  --body-min-rate KB             slowest upload waited for, in KB/s (default 32): a body\n"
         "                                 gets the header timeout plus its size at this rate\n"
         "  --body-budget MB               request bodies held in memory at once (default 256)\n"
         "  --body-wait MS                 how long a body waits for room in that budget before it is\n"
         "                                 refused with 503 and Retry-After (default 2000)\n"
         "  --help                         show this text\n"
         "\n"
         "Admin commands (the password is read from standard input, one line):\n"
         "  admin create-account --phone NUMBER | --username NAME\n"
         "  admin reset-password --phone NUMBER | --username NAME | --uid UID   (ends all its sessions)\n"
         "  admin usage                    bytes stored per identity (document and pictures), largest first\n";
}

}  // namespace kestrin

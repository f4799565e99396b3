// kestrin-service-load: the benchmark's HTTP load generator and its two floors.
//
//   load URL PATH --method GET|PUT|POST [--body FILE] [--token-file FILE] [--chain-base]
//        [--connections N] [--seconds S] [--max-requests N] [--pause-ms MS]
//     N keep-alive connections, each sending requests back to back (or MS apart) for S seconds (or until
//     max-requests in all); prints {"requests","seconds","rps","p50Ms","p99Ms","maxMs","errors"}.
//     --token-file gives one bearer token per connection (line i for connection i).
//     --chain-base wraps the body as a sync write whose baseUpdatedAt is the updatedAt of the
//     connection's previous reply (the precondition a real client sends).
//   floor-server BODYFILE
//     A bare HTTP server with the same connection settings as the service answering GET with
//     the file's bytes and PUT with a small reply; prints its port, serves until stdin closes.
//   sqlite-floor DBFILE BODYFILE SECONDS
//     Upserts the body into one row in a loop with WAL and synchronous=FULL; prints the rate.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> readLines(const std::string &path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

long long updatedAtOf(const std::string &reply) {
  auto at = reply.rfind("\"updatedAt\":");  // the last: a full document may name it too
  return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + 12);
}

// "http://host:port" split into host and port.
std::pair<std::string, std::string> hostAndPort(const std::string &url) {
  std::string rest = url.substr(url.find("://") + 3);
  auto colon = rest.rfind(':');
  if (colon == std::string::npos) return {rest, "80"};
  return {rest.substr(0, colon), rest.substr(colon + 1)};
}

// One keep-alive connection sending requests one after another; reconnects after a failure
// or when the server closes.
class Connection {
 public:
  // Beast reads into the room the buffer has (512 bytes at the least): give it 64 KB.
  Connection(const std::string &url) : endpoints_(tcp::resolver(io_).resolve(hostAndPort(url).first, hostAndPort(url).second)) {
    buffer_.reserve(64 * 1024);
  }

  // The reply's status and body; status 0 when the exchange failed.
  std::pair<unsigned, std::string> exchange(http::request<http::string_body> &req) {
    beast::error_code ec;
    if (!socket_.is_open()) {
      net::connect(socket_, endpoints_, ec);
      if (ec) return {0, ""};
      socket_.set_option(tcp::no_delay(true), ec);
    }
    http::write(socket_, req, ec);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    if (!ec) http::read(socket_, buffer_, parser, ec);
    if (ec) {
      reset();
      return {0, ""};
    }
    auto &res = parser.get();
    if (!res.keep_alive()) reset();
    return {res.result_int(), std::move(res.body())};
  }

 private:
  void reset() {
    beast::error_code ec;
    socket_.close(ec);
    buffer_.clear();  // keeps its room
  }

  net::io_context io_;
  tcp::resolver::results_type endpoints_;
  tcp::socket socket_{io_};
  beast::flat_buffer buffer_;
};

int runLoad(int argc, char **argv) {
  std::string url = argv[2], path = argv[3], method = "GET", bodyFile, tokenFile;
  int connections = 64;
  double seconds = 5;
  long maxRequests = 1000000;
  bool chainBase = false;
  int pauseMs = 0;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return std::string(argv[++i]); };
    if (a == "--method") method = next();
    else if (a == "--body") bodyFile = next();
    else if (a == "--token-file") tokenFile = next();
    else if (a == "--chain-base") chainBase = true;
    else if (a == "--connections") connections = std::stoi(next());
    else if (a == "--seconds") seconds = std::stod(next());
    else if (a == "--max-requests") maxRequests = std::stol(next());
    else if (a == "--pause-ms") pauseMs = std::stoi(next());
  }
  std::string body = bodyFile.empty() ? "" : readFile(bodyFile);
  std::vector<std::string> tokens = tokenFile.empty() ? std::vector<std::string>{} : readLines(tokenFile);
  std::atomic<long> issued{0}, errors{0};
  std::mutex merge;
  std::vector<double> latencies;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto started = Clock::now();
  std::vector<std::thread> threads;
  auto verb = method == "GET" ? http::verb::get : method == "POST" ? http::verb::post : http::verb::put;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      Connection connection(url);
      http::request<http::string_body> req(verb, path, 11);
      req.set(http::field::host, hostAndPort(url).first);
      req.set(http::field::accept_encoding, "identity");
      if (!tokens.empty()) req.set(http::field::authorization, "Bearer " + tokens[c % tokens.size()]);
      if (verb != http::verb::get) req.set(http::field::content_type, "application/json");
      std::vector<double> mine;
      // Chained writes start from the stored time, so a document left by an earlier run is not
      // counted as a conflict.
      long long base = 0;
      if (chainBase) {
        http::request<http::string_body> get(http::verb::get, path, 11);
        get.set(http::field::host, hostAndPort(url).first);
        if (!tokens.empty()) get.set(http::field::authorization, req[http::field::authorization]);
        auto [status, reply] = connection.exchange(get);
        if (status == 200) base = std::max(0LL, updatedAtOf(reply));
      }
      while (Clock::now() < deadline && issued.fetch_add(1) < maxRequests) {
        auto t0 = Clock::now();
        if (verb != http::verb::get) {
          req.body() = chainBase ? "{\"updatedAt\":0,\"baseUpdatedAt\":" + std::to_string(base) + ",\"data\":" + body + "}" : body;
          req.prepare_payload();
        }
        auto [status, reply] = connection.exchange(req);
        auto t1 = Clock::now();
        if (chainBase && status != 0) base = updatedAtOf(reply);  // a 409 carries the stored time too
        if (status != 200) {
          errors++;
          continue;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
      std::lock_guard lock(merge);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto &t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))]; };
  std::printf("{\"requests\":%zu,\"seconds\":%.3f,\"rps\":%.1f,\"p50Ms\":%.3f,\"p99Ms\":%.3f,\"maxMs\":%.3f,\"errors\":%ld}\n",
              latencies.size(), elapsed, latencies.size() / elapsed, pct(0.5), pct(0.99), pct(1), errors.load());
  return 0;
}

// One connection of the floor server: answers GET with the file's bytes and PUT with a small
// reply, keep-alive, on the one I/O thread.
class FloorSession : public std::enable_shared_from_this<FloorSession> {
 public:
  FloorSession(tcp::socket socket, const std::string &body) : stream_(std::move(socket)), body_(body) {
    buffer_.reserve(64 * 1024);  // as the service does for bodies
  }

  void read() {
    parser_.emplace();
    parser_->body_limit(8 * 1024 * 1024 + 1024);
    stream_.expires_after(std::chrono::seconds(60));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->answer();
    });
  }

 private:
  void answer() {
    auto &req = parser_->get();
    auto res = std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, 11);
    res->set(http::field::content_type, "application/json; charset=utf-8");
    res->keep_alive(req.keep_alive());
    if (req.method() == http::verb::get) {
      res->body() = {body_.data(), body_.size()};
    } else {
      small_ = "{\"ok\":true,\"updatedAt\":" + std::to_string(req.body().size()) + "}";
      res->body() = {small_.data(), small_.size()};
    }
    res->prepare_payload();
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec || !res->keep_alive()) return;
      self->read();
    });
  }

  beast::tcp_stream stream_;
  const std::string &body_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string small_;
};

// The same transport as the service (Beast on one Asio I/O thread, no Nagle), so the comparison
// shows what the service's own work costs.
int runFloorServer(const std::string &bodyFile) {
  std::string body = readFile(bodyFile);
  net::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  acceptor.listen(net::socket_base::max_listen_connections);
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<FloorSession>(std::move(socket), body)->read();
      accept();
    });
  };
  accept();
  std::printf("%d\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  std::thread([&] {
    std::string line;
    while (std::getline(std::cin, line)) {}
    net::post(io, [&] { io.stop(); });
  }).detach();
  io.run();
  return 0;
}

int runSqliteFloor(const std::string &dbFile, const std::string &bodyFile, double seconds) {
  std::string body = readFile(bodyFile);
  sqlite3 *db;
  sqlite3_open(dbFile.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE IF NOT EXISTS docs (uid TEXT PRIMARY KEY, data TEXT, updated_at INTEGER)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *stmt;
  sqlite3_prepare_v2(db,
                     "INSERT INTO docs (uid, data, updated_at) VALUES ('u', ?1, ?2) ON CONFLICT (uid) DO UPDATE"
                     " SET data = excluded.data, updated_at = excluded.updated_at",
                     -1, &stmt, nullptr);
  auto started = Clock::now();
  long n = 0;
  std::vector<double> latencies;
  while (std::chrono::duration<double>(Clock::now() - started).count() < seconds) {
    auto t0 = Clock::now();
    sqlite3_bind_text(stmt, 1, body.data(), int(body.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 2, n);
    if (sqlite3_step(stmt) != SQLITE_DONE) return 1;
    sqlite3_reset(stmt);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    ++n;
  }
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  std::printf("{\"requests\":%ld,\"seconds\":%.3f,\"rps\":%.1f,\"p50Ms\":%.3f,\"p99Ms\":%.3f,\"errors\":0}\n", n, elapsed,
              n / elapsed, latencies[latencies.size() / 2], latencies[std::min(latencies.size() - 1, size_t(0.99 * latencies.size()))]);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "load" && argc >= 4) return runLoad(argc, argv);
    if (mode == "floor-server" && argc == 3) return runFloorServer(argv[2]);
    if (mode == "sqlite-floor" && argc == 5) return runSqliteFloor(argv[2], argv[3], std::stod(argv[4]));
  } catch (const std::exception &e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: kestrin-service-load load URL PATH [options] | floor-server BODYFILE | sqlite-floor DB BODY SECONDS\n";
  return 2;
}

// kestrin-service-load: the benchmark's HTTP load generator and its two floors.
//
//   load URL PATH --method GET|PUT|POST [--body FILE] [--token-file FILE] [--chain-base]
//        [--connections N] [--seconds S] [--max-requests N]
//     N keep-alive connections, each sending requests back to back for S seconds (or until
//     max-requests in all); prints {"requests","seconds","rps","p50Ms","p99Ms","errors"}.
//     --token-file gives one bearer token per connection (line i for connection i).
//     --chain-base wraps the body as a sync write whose baseUpdatedAt is the updatedAt of the
//     connection's previous reply (the precondition a real client sends).
//   floor-server BODYFILE
//     A bare HTTP server with the same connection settings as the service answering GET with
//     the file's bytes and PUT with a small reply; prints its port, serves until stdin closes.
//   sqlite-floor DBFILE BODYFILE SECONDS
//     Upserts the body into one row in a loop with WAL and synchronous=FULL; prints the rate.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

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
  auto at = reply.find("\"updatedAt\":");
  return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + 12);
}

int runLoad(int argc, char **argv) {
  std::string url = argv[2], path = argv[3], method = "GET", bodyFile, tokenFile;
  int connections = 64;
  double seconds = 5;
  long maxRequests = 1000000;
  bool chainBase = false;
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
  }
  std::string body = bodyFile.empty() ? "" : readFile(bodyFile);
  std::vector<std::string> tokens = tokenFile.empty() ? std::vector<std::string>{} : readLines(tokenFile);
  std::atomic<long> issued{0}, errors{0};
  std::mutex merge;
  std::vector<double> latencies;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client(url);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30);
      httplib::Headers headers = {{"Accept-Encoding", "identity"}};
      if (!tokens.empty()) headers.emplace("Authorization", "Bearer " + tokens[c % tokens.size()]);
      std::vector<double> mine;
      long long base = 0;
      while (Clock::now() < deadline && issued.fetch_add(1) < maxRequests) {
        auto t0 = Clock::now();
        std::string payload;
        if (method != "GET")
          payload = chainBase ? "{\"updatedAt\":0,\"baseUpdatedAt\":" + std::to_string(base) + ",\"data\":" + body + "}" : body;
        httplib::Result res = method == "GET"    ? client.Get(path.c_str(), headers)
                              : method == "POST" ? client.Post(path.c_str(), headers, payload, "application/json")
                                                 : client.Put(path.c_str(), headers, payload, "application/json");
        auto t1 = Clock::now();
        if (!res || res->status != 200) {
          errors++;
          if (res && chainBase) base = updatedAtOf(res->body);  // 409 carries the stored time
          continue;
        }
        if (chainBase) base = updatedAtOf(res->body);
        mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
      std::lock_guard lock(merge);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto &t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))]; };
  std::printf("{\"requests\":%zu,\"seconds\":%.3f,\"rps\":%.1f,\"p50Ms\":%.3f,\"p99Ms\":%.3f,\"errors\":%ld}\n",
              latencies.size(), elapsed, latencies.size() / elapsed, pct(0.5), pct(0.99), errors.load());
  return 0;
}

// Same connection settings as the service (elastic pool, no Nagle, short keep-alive), so the
// comparison shows what the service's own work costs.
int runFloorServer(const std::string &bodyFile) {
  std::string body = readFile(bodyFile);
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(256); };
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(10000);
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(8 * 1024 * 1024);
  server.Get(".*", [&](const httplib::Request &, httplib::Response &res) {
    res.set_content(body, "application/json; charset=utf-8");
  });
  auto swallow = [](const httplib::Request &req, httplib::Response &res) {
    res.set_content("{\"ok\":true,\"updatedAt\":" + std::to_string(req.body.size()) + "}", "application/json; charset=utf-8");
  };
  server.Put(".*", swallow);
  server.Post(".*", swallow);
  int listenSocket = -1;  // widened after bind, as the service does
  server.set_socket_options([&](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket = sock;
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ::listen(listenSocket, SOMAXCONN);
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::thread([&] {
    std::string line;
    while (std::getline(std::cin, line)) {}
    server.stop();
  }).detach();
  server.listen_after_bind();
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

// PostgreSQL backend over libpq. Every write transaction runs SERIALIZABLE and is retried when
// PostgreSQL reports a serialization failure, so several copies of the service can share one
// database without locks of their own.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "db.h"
#include "read_faults.h"

namespace kestrin {
namespace {

constexpr unsigned kByteaOid = 17;

// Tells PgDb::write to run the transaction again; a plain read doesn't catch it.
struct SerializationFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string decodeByteaHex(const char *text, int length) {
  // Text form of bytea: "\x" followed by two hex digits per byte.
  std::string out;
  if (length < 2) return out;
  out.reserve((length - 2) / 2);
  // Setting bit 0x20 turns an upper-case letter into lower case. For "\x4A" the digits give 4 and
  // 10, and 4 << 4 | 10 is 74, the byte 'J'.
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (int i = 2; i + 1 < length; i += 2) out.push_back(char(hex(text[i]) << 4 | hex(text[i + 1])));
  return out;
}

// One libpq session, which is also the Tx handed to write callbacks. It has no lock of its own; a
// Lease keeps it with one holder at a time.
class PgConnection : public Tx {
 public:
  explicit PgConnection(const std::string &conninfo) : conninfo_(conninfo) { connect(); }
  ~PgConnection() override { PQfinish(conn_); }

  void connect() {
    // Prepared statements end with the server session, so names kept across a reconnect would
    // refer to nothing.
    statements_.clear();
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.c_str());
    // PQconnectdb reports failure through the status of the object it returns, and that object
    // also holds the message.
    if (PQstatus(conn_) != CONNECTION_OK)
      throw DbUnavailable(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    run("SET client_min_messages TO warning");
  }
  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

  void run(const std::string &sql) { query(sql, {}); }

  Rows query(const std::string &sql, const Params &params) override {
    // Integers are sent as text held here, while the other values point straight into params. Both
    // must stay alive until the call below returns; sizing the vector up front keeps the c_str()
    // pointers valid.
    std::vector<std::string> texts(params.size());
    std::vector<const char *> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value &v = params[i];
      if (auto n = std::get_if<int64_t>(&v)) texts[i] = std::to_string(*n), values[i] = texts[i].c_str();
      else if (auto s = std::get_if<std::string>(&v)) values[i] = s->c_str(), lengths[i] = int(s->size());
      else if (auto b = std::get_if<Blob>(&v)) values[i] = b->bytes.data(), lengths[i] = int(b->bytes.size()), formats[i] = 1;
      // Text in text format would be read up to a NUL; the binary form of text is its bytes.
      else if (auto t = std::get_if<TextView>(&v)) values[i] = t->text.data(), lengths[i] = int(t->text.size()), formats[i] = 1;
      else if (auto b = std::get_if<BlobView>(&v)) values[i] = b->bytes.data(), lengths[i] = int(b->bytes.size()), formats[i] = 1;
      else values[i] = nullptr;
    }
    // The final 0 asks for results in text format, which readRows depends on.
    PGresult *res = PQexecPrepared(conn_, prepared(sql, int(params.size())).c_str(), int(params.size()), values.data(),
                                   lengths.data(), formats.data(), 0);
    // Frees the result on the throws below as well as on return; readRows has copied the cells by
    // then.
    struct Clear {
      PGresult *r;
      ~Clear() { PQclear(r); }
    } clear{res};
    auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      // The state is null when the error didn't come from the server, as with a lost connection;
      // the empty code then ends in DbUnavailable.
      std::string code = state ? state : "";
      std::string msg = std::string("PostgreSQL: ") + PQresultErrorMessage(res);
      // Serialization failures and deadlocks can succeed when the whole transaction is repeated. A
      // unique violation gets its own type so that callers can tell a duplicate from a failure.
      if (code == "40001" || code == "40P01") throw SerializationFailure(msg);
      if (code == "23505") throw UniqueViolation(msg);
      throw DbUnavailable(msg);
    }
    return readRows(res);
  }

 private:
  // Each statement is parsed and planned once per connection, then only executed.
  const std::string &prepared(const std::string &sql, int paramCount) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    // The map grows by one with each success and is emptied only on reconnect, so s0, s1, s2 never
    // repeat within a session. A failed prepare stores nothing.
    std::string name = "s" + std::to_string(statements_.size());
    PGresult *res = PQprepare(conn_, name.c_str(), sql.c_str(), paramCount, nullptr);
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    // The message belongs to the result and must be copied before PQclear.
    std::string msg = ok ? "" : std::string("PostgreSQL: ") + PQresultErrorMessage(res);
    PQclear(res);
    if (!ok) throw DbUnavailable(msg);
    return statements_.emplace(sql, name).first->second;
  }

  static Rows readRows(PGresult *res) {
    Rows rows;
    int n = PQntuples(res), cols = PQnfields(res);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
      Row row;
      row.cells.reserve(cols);
      for (int c = 0; c < cols; ++c) {
        // PQgetvalue returns an empty string for NULL, so NULL has to be told apart first.
        if (PQgetisnull(res, r, c)) { row.cells.emplace_back(std::monostate{}); continue; }
        const char *text = PQgetvalue(res, r, c);
        int length = PQgetlength(res, r, c);
        switch (PQftype(res, c)) {
          // Only these integer types become int64_t. Others arrive as strings, including numeric,
          // which is what PostgreSQL returns for SUM over a BIGINT column.
          case 20: case 21: case 23: row.cells.emplace_back(int64_t(std::stoll(text))); break;
          case kByteaOid: row.cells.emplace_back(Blob{decodeByteaHex(text, length)}); break;
          default: row.cells.emplace_back(std::string(text, length));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::string conninfo_;
  PGconn *conn_ = nullptr;
  std::unordered_map<std::string, std::string> statements_;
};

// A pool of at most poolSize connections. open_ counts those idle, lent out or still being opened,
// and a caller waits when none is idle and the count is at its maximum.
class PgDb : public Db {
 public:
  PgDb(std::string conninfo, int poolSize) : conninfo_(std::move(conninfo)), poolSize_(poolSize) {
    idle_.push_back(std::make_unique<PgConnection>(conninfo_));  // fail at start, not at first use
    open_ = 1;
  }

  std::string name() const override { return "postgresql"; }

  // Runs one statement outside an explicit transaction and without retries.
  Rows read(const std::string &sql, const Params &params) override {
    Lease conn(*this);
    readFaultPoint();
    return conn->query(sql, params);
  }

  // fn can run up to 21 times, so it must reset any captured state it fills and leave effects
  // outside the transaction until write returns. It should work through its Tx: a nested read or
  // write takes a second connection and can wait forever on a full pool.
  void write(const std::function<void(Tx &)> &fn) override {
    Lease conn(*this);
    for (int attempt = 0;; ++attempt) {
      try {
        conn->run("BEGIN ISOLATION LEVEL SERIALIZABLE");
        fn(*conn);
        // Kept inside the try because a conflict may surface only at commit.
        conn->run("COMMIT");
        return;
      } catch (const SerializationFailure &) {
        rollback(*conn);
        // Attempts 0 to 19 sleep 1, 3, 5 up to 39 ms, 400 ms in all; a conflict on attempt 20
        // gives up.
        if (attempt >= 20) throw DbUnavailable("PostgreSQL: too many conflicts");
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt * 2));
      } catch (...) {
        rollback(*conn);
        throw;
      }
    }
  }

  Engine engine() const override { return Engine::Postgres; }

 private:
  static void rollback(PgConnection &conn) {
    // ROLLBACK itself fails on a lost connection; swallowing that lets the original error reach
    // the caller.
    try { conn.run("ROLLBACK"); } catch (...) {}
  }

  // A pool connection held for one read or transaction, given back on every way out.
  class Lease {
   public:
    explicit Lease(PgDb &db) : db_(db), conn_(db.acquire()) {}
    ~Lease() { db_.giveBack(std::move(conn_)); }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    PgConnection *operator->() { return conn_.get(); }
    PgConnection &operator*() { return *conn_; }

   private:
    PgDb &db_;
    std::unique_ptr<PgConnection> conn_;
  };

  std::unique_ptr<PgConnection> acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !idle_.empty() || open_ < poolSize_; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      // Connecting can be slow, so other threads aren't held up meanwhile. giveBack also locks
      // this non-recursive mutex, so it must be free by then.
      lock.unlock();
      if (!conn->healthy()) {
        // On failure the slot is released, or the pool would shrink by one for good.
        try { conn->connect(); } catch (...) { giveBack(nullptr); throw; }
      }
      return conn;
    }
    // The slot is claimed before unlocking: with a pool of 2 and one open, a second thread
    // arriving now sees 2 and waits instead of opening a third.
    ++open_;
    lock.unlock();
    try {
      return std::make_unique<PgConnection>(conninfo_);
    } catch (...) {
      giveBack(nullptr);
      throw;
    }
  }

  // nullptr: the slot's connection is gone, and a new one may be opened in its place.
  void giveBack(std::unique_ptr<PgConnection> conn) {
    {
      std::lock_guard lock(mutex_);
      if (conn) idle_.push_back(std::move(conn));
      else --open_;
    }
    // One returned connection or freed slot can serve one waiter, so waking one is enough.
    freed_.notify_one();
  }

  std::string conninfo_;
  int poolSize_;
  // Guards idle_ and open_ once the pool is in use.
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int open_ = 0;
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string &conninfo, int poolSize) {
  return std::make_unique<PgDb>(conninfo, poolSize);
}

}  // namespace kestrin

// SQLite backend: WAL with fully synchronous commits, so an acknowledged write survives a killed
// process and a power cut. Readers use their own connections and never wait for the writer.
// Writes queued while a commit runs are committed together in the next transaction (group
// commit): one fsync then covers many requests.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "db.h"
#include "read_faults.h"

namespace kestrin {
namespace {

class Connection : public Tx {
 public:
  explicit Connection(const std::string &path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbUnavailable("cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    // Larger pages for a new database: a document of a megabyte is a chain of 64 pages, not 256.
    exec("PRAGMA page_size=16384");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
  }
  ~Connection() override {
    for (auto &[sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  void exec(const std::string &sql) {
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw DbUnavailable("SQLite: " + msg + " in " + sql);
    }
  }

  Rows query(const std::string &sql, const Params &params) override {
    sqlite3_stmt *stmt = prepare(sql);
    struct Reset {
      sqlite3_stmt *s;
      ~Reset() { sqlite3_reset(s), sqlite3_clear_bindings(s); }
    } reset{stmt};
    bind(stmt, params);
    Rows rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_CONSTRAINT) throw UniqueViolation(sqlite3_errmsg(db_));
      if (rc != SQLITE_ROW) throw DbUnavailable(std::string("SQLite: ") + sqlite3_errmsg(db_));
      rows.push_back(readRow(stmt));
    }
    return rows;
  }

 private:
  sqlite3_stmt *prepare(const std::string &sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    std::string text = sql;
    // The one spelling difference the shared SQL needs: two-argument maximum.
    for (size_t at; (at = text.find("GREATEST(")) != std::string::npos;) text.replace(at, 9, "MAX(");
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw DbUnavailable(std::string("SQLite: ") + sqlite3_errmsg(db_) + " in " + sql);
    statements_.emplace(sql, stmt);
    return stmt;
  }

  static void bind(sqlite3_stmt *stmt, const Params &params) {
    int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
      const char *name = sqlite3_bind_parameter_name(stmt, i);
      size_t index = name ? std::stoul(name + 1) - 1 : static_cast<size_t>(i - 1);
      const Value &v = params.at(index);
      if (auto n = std::get_if<int64_t>(&v)) sqlite3_bind_int64(stmt, i, *n);
      else if (auto s = std::get_if<std::string>(&v)) sqlite3_bind_text(stmt, i, s->data(), int(s->size()), SQLITE_STATIC);
      else if (auto b = std::get_if<Blob>(&v)) sqlite3_bind_blob(stmt, i, b->bytes.data(), int(b->bytes.size()), SQLITE_STATIC);
      else if (auto t = std::get_if<TextView>(&v)) sqlite3_bind_text(stmt, i, t->text.data(), int(t->text.size()), SQLITE_STATIC);
      else if (auto b = std::get_if<BlobView>(&v)) sqlite3_bind_blob(stmt, i, b->bytes.data(), int(b->bytes.size()), SQLITE_STATIC);
      else sqlite3_bind_null(stmt, i);
    }
  }

  static Row readRow(sqlite3_stmt *stmt) {
    Row row;
    int n = sqlite3_column_count(stmt);
    row.cells.reserve(n);
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: row.cells.emplace_back(int64_t(sqlite3_column_int64(stmt, c))); break;
        case SQLITE_TEXT: {
          auto p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
          row.cells.emplace_back(std::string(p, sqlite3_column_bytes(stmt, c)));
          break;
        }
        case SQLITE_BLOB: {
          auto p = static_cast<const char *>(sqlite3_column_blob(stmt, c));
          row.cells.emplace_back(Blob{std::string(p ? p : "", sqlite3_column_bytes(stmt, c))});
          break;
        }
        default: row.cells.emplace_back(std::monostate{});
      }
    }
    return row;
  }

  sqlite3 *db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt *> statements_;
};

class SqliteDb : public Db {
 public:
  explicit SqliteDb(std::string path) : path_(std::move(path)) {
    auto parent = std::filesystem::path(path_).parent_path();
    // A folder made here is the service's own: its user only (the database holds token hashes).
    if (!parent.empty() && std::filesystem::create_directories(parent))
      std::filesystem::permissions(parent, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // Readable by the service's user only (it holds password and token hashes); SQLite gives
    // its -wal and -shm files the same mode.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    writer_ = std::make_unique<Connection>(path_);
  }

  std::string name() const override { return "sqlite"; }

  // Each request thread keeps its own read connection: no pool lock on the hot path, and a
  // thread that ends (the request pool shrinks when idle) closes it.
  Rows read(const std::string &sql, const Params &params) override {
    thread_local std::unordered_map<uint64_t, std::unique_ptr<Connection>> readers;
    auto &conn = readers[id_];
    if (!conn) conn = std::make_unique<Connection>(path_);
    readFaultPoint();
    return conn->query(sql, params);
  }

  // Group commit without a writer thread: a request that finds no commit running commits
  // everything queued so far itself (its own write included); the others wait for it and then
  // find their write done, or become the next committer. One lone writer pays no hand-off.
  void write(const std::function<void(Tx &)> &fn) override {
    Job job{&fn};
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    while (!job.done) {
      if (committing_) {
        committed_.wait(lock);
        continue;
      }
      committing_ = true;
      std::vector<Job *> batch(queue_.begin(), queue_.end());
      queue_.clear();
      lock.unlock();
      runBatch(batch);
      lock.lock();
      for (Job *j : batch) j->done = true;
      committing_ = false;
      committed_.notify_all();
    }
    if (job.error) std::rethrow_exception(job.error);
  }

  Engine engine() const override { return Engine::Sqlite; }

 private:
  struct Job {
    const std::function<void(Tx &)> *fn;
    std::exception_ptr error;
    bool done = false;
  };

  // The jobs of a batch share one transaction. Should one fail, the batch is rolled back and each
  // job runs again alone, so a failing request never takes others' writes with it. (Savepoints
  // would do the same but copy every page a job touches to a journal: costly for big documents.)
  void runBatch(std::vector<Job *> &batch) {
    if (batch.size() > 1) {
      try {
        writer_->exec("BEGIN IMMEDIATE");
        for (Job *job : batch) (*job->fn)(*writer_);
        writer_->exec("COMMIT");
        return;
      } catch (...) {
        try { writer_->exec("ROLLBACK"); } catch (...) {}
      }
    }
    for (Job *job : batch) runAlone(*job);
  }

  void runAlone(Job &job) {
    try {
      writer_->exec("BEGIN IMMEDIATE");
      (*job.fn)(*writer_);
      writer_->exec("COMMIT");
    } catch (...) {
      job.error = std::current_exception();
      try { writer_->exec("ROLLBACK"); } catch (...) {}
    }
  }

  std::string path_;
  std::unique_ptr<Connection> writer_;
  uint64_t id_ = nextId_++;
  static inline std::atomic<uint64_t> nextId_{1};
  std::mutex mutex_;
  std::condition_variable committed_;
  std::deque<Job *> queue_;
  bool committing_ = false;
};

}  // namespace

int64_t Row::integer(size_t i) const {
  const Value &v = cells.at(i);
  if (auto n = std::get_if<int64_t>(&v)) return *n;
  if (auto s = std::get_if<std::string>(&v)) return s->empty() ? 0 : std::stoll(*s);
  return 0;
}

std::string Row::text(size_t i) const {
  const Value &v = cells.at(i);
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto b = std::get_if<Blob>(&v)) return b->bytes;
  if (auto n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  return {};
}

std::unique_ptr<Db> openSqlite(const std::string &path) { return std::make_unique<SqliteDb>(path); }

}  // namespace kestrin

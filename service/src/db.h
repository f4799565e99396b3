// The narrow database layer both backends implement. SQL is written once with $1, $2 … placeholders
// (both engines accept them); values are always bound, never spliced into the text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrin {

struct Blob {
  std::string bytes;
};

// Parameters that refer to text or bytes held elsewhere (a request body), bound without a copy.
// The referenced memory must outlive the statement.
struct TextView {
  std::string_view text;
};
struct BlobView {
  std::string_view bytes;
};

using Value = std::variant<std::monostate, int64_t, std::string, Blob, TextView, BlobView>;
using Params = std::vector<Value>;

struct Row {
  std::vector<Value> cells;
  bool isNull(size_t i) const { return std::holds_alternative<std::monostate>(cells.at(i)); }
  int64_t integer(size_t i) const;
  std::string text(size_t i) const;  // also returns blob bytes
  std::string take(size_t i) {       // moves a text or blob cell out
    if (auto s = std::get_if<std::string>(&cells.at(i))) return std::move(*s);
    if (auto b = std::get_if<Blob>(&cells.at(i))) return std::move(b->bytes);
    return text(i);
  }
  std::optional<std::string> optText(size_t i) const {
    if (isNull(i)) return std::nullopt;
    return text(i);
  }
};
using Rows = std::vector<Row>;

// The database could not be reached or refused to work; answered as 503, never as 401.
struct DbUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A unique or primary key constraint refused a write.
struct UniqueViolation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Engine { Sqlite, Postgres };

class Tx {
 public:
  virtual ~Tx() = default;
  virtual Rows query(const std::string &sql, const Params &params = {}) = 0;
  std::optional<Row> one(const std::string &sql, const Params &params = {}) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }
};

class Db {
 public:
  virtual ~Db() = default;
  // A read outside any write transaction (sees committed data).
  virtual Rows read(const std::string &sql, const Params &params = {}) = 0;
  // Runs fn in one write transaction and commits before returning: when this returns the write is
  // durable. fn may run more than once (PostgreSQL retries on serialization failures).
  virtual void write(const std::function<void(Tx &)> &fn) = 0;
  virtual std::string name() const = 0;
  virtual Engine engine() const = 0;

  std::optional<Row> readOne(const std::string &sql, const Params &params = {}) {
    auto rows = read(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }
};

std::unique_ptr<Db> openSqlite(const std::string &path);
std::unique_ptr<Db> openPostgres(const std::string &conninfo, int poolSize);

}  // namespace kestrin

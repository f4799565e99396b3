#pragma once
#include <memory>
#include <string>

#include "db.h"
#include "migrations.h"

namespace kestrin {

// Opens "sqlite:PATH" or a "postgresql://…" URI and applies pending migrations.
inline std::unique_ptr<Db> openDatabase(const std::string &location, int pgPool) {
  std::unique_ptr<Db> db;
  if (location.rfind("sqlite:", 0) == 0) db = openSqlite(location.substr(7));
  else if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) db = openPostgres(location, pgPool);
  else throw std::invalid_argument("--db: expected sqlite:PATH or postgresql://…");
  migrate(*db);
  return db;
}

}  // namespace kestrin

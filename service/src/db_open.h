#pragma once
#include <memory>
#include <string>

#include "db.h"

namespace kestrin {

// Opens "sqlite:PATH" or a "postgresql://…" URI and applies pending migrations.
inline std::unique_ptr<Db> openDatabase(const std::string &spec, int pgPool) {
  std::unique_ptr<Db> db;
  if (spec.rfind("sqlite:", 0) == 0) db = openSqlite(spec.substr(7));
  else if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) db = openPostgres(spec, pgPool);
  else throw std::invalid_argument("--db: expected sqlite:PATH or postgresql://…");
  db->migrate();
  return db;
}

}  // namespace kestrin

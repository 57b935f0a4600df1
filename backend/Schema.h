#pragma once

#include <string>
#include <vector>

namespace tavol_backend {

enum class SqlDialect { Sqlite, Postgres };

// The schema's migrations, one list for both databases: entry N moves a database from version N to N + 1
// (SQLite's user_version, PostgreSQL's schema_version table), and the same version means the same tables.
// Only the dialect's words differ: 64-bit columns, the generated ids, and the indexes and the insertion
// order column PostgreSQL needs where SQLite has its rowid and its case-insensitive scans.
const std::vector<std::string>& Migrations(SqlDialect dialect);

}  // namespace tavol_backend

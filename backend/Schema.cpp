/*
 * Holds the database schema as one dialect-neutral text per step and turns it into SQL for SQLite
 * or PostgreSQL. Migrations hands out the finished list, Build fills it in the order of kSteps,
 * and ForDialect rewrites a single step. Within a step, a table comes after those it references,
 * because PostgreSQL refuses a foreign key to a table that does not exist yet.
 */
#include "backend/Schema.h"

#include <array>
#include <string_view>
#include <utility>

namespace tavol_backend {

namespace {

// Each step's text, with these words standing for the dialect's:
//   {INT64}   a 64-bit integer column
//   {ID}      a generated id that is the primary key
//   {SEQ}     PostgreSQL's insertion order column of won_items (SQLite keeps the rowid)
//   {PG:...}  a statement only PostgreSQL has (SQLite keeps them out; its plans need none)
const std::array<const char*, 1> kSteps = {
    // 1: projects, accounts, tokens, students and their data, schools, the write journal.
    R"SQL(
CREATE TABLE projects (id TEXT PRIMARY KEY, created TEXT NOT NULL);
CREATE TABLE accounts (
  id TEXT PRIMARY KEY, project TEXT NOT NULL REFERENCES projects(id), email TEXT NOT NULL,
  email_key TEXT NOT NULL, password_hash TEXT NOT NULL, last_student TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL, UNIQUE (project, email_key));
{PG:CREATE INDEX accounts_email_key ON accounts(email_key);
}CREATE TABLE tokens (
  digest TEXT PRIMARY KEY, subject TEXT NOT NULL, device TEXT NOT NULL, created TEXT NOT NULL);
CREATE INDEX tokens_subject ON tokens(subject, device);
CREATE TABLE reset_links (
  digest TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts(id), expires {INT64} NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE schools (id TEXT PRIMARY KEY, project TEXT NOT NULL REFERENCES projects(id), name TEXT NOT NULL);
CREATE TABLE teachers (
  id TEXT PRIMARY KEY, school TEXT NOT NULL REFERENCES schools(id), name TEXT NOT NULL, email TEXT NOT NULL,
  password_hash TEXT NOT NULL);
{PG:CREATE INDEX teachers_email ON teachers(lower(email));
}CREATE TABLE students (
  id TEXT PRIMARY KEY, project TEXT NOT NULL REFERENCES projects(id), account TEXT REFERENCES accounts(id),
  school TEXT REFERENCES schools(id), code TEXT UNIQUE, position INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '', surname TEXT NOT NULL DEFAULT '', zurdo INTEGER NOT NULL DEFAULT 0,
  points INTEGER NOT NULL DEFAULT 0, points_date {INT64} NOT NULL DEFAULT 0,
  profile_date {INT64} NOT NULL DEFAULT 0, reset_date {INT64} NOT NULL DEFAULT 0,
  last_update TEXT NOT NULL DEFAULT '01/01/0001 00:00:00', last_update_date {INT64} NOT NULL DEFAULT 0,
  cara TEXT NOT NULL DEFAULT '', cuerpo TEXT NOT NULL DEFAULT '', traje TEXT NOT NULL DEFAULT '',
  pelo TEXT NOT NULL DEFAULT '', barba TEXT NOT NULL DEFAULT '', gafas TEXT NOT NULL DEFAULT '',
  gorro TEXT NOT NULL DEFAULT '', accesorio TEXT NOT NULL DEFAULT '', created TEXT NOT NULL);
CREATE INDEX students_account ON students(account);
CREATE INDEX students_school ON students(school);
CREATE TABLE progress (
  student TEXT NOT NULL REFERENCES students(id), course INTEGER NOT NULL, slot TEXT NOT NULL,
  stars INTEGER NOT NULL, comodines INTEGER NOT NULL, area INTEGER NOT NULL, updated {INT64} NOT NULL,
  PRIMARY KEY (student, course, slot));
CREATE TABLE won_items (
  {SEQ}student TEXT NOT NULL REFERENCES students(id), item TEXT NOT NULL, category INTEGER NOT NULL,
  date_won TEXT NOT NULL, equipped_default INTEGER NOT NULL, updated {INT64} NOT NULL,
  PRIMARY KEY (student, item));
CREATE TABLE robot_sessions (
  id {ID}, student TEXT NOT NULL REFERENCES students(id), points INTEGER NOT NULL,
  success INTEGER NOT NULL, failed_slots TEXT NOT NULL, date {INT64} NOT NULL, date_text TEXT NOT NULL);
{PG:CREATE INDEX robot_sessions_student ON robot_sessions(student);
}CREATE TABLE reinforcements (
  student TEXT NOT NULL REFERENCES students(id), slot TEXT NOT NULL, course INTEGER NOT NULL,
  PRIMARY KEY (student, slot, course));
CREATE TABLE journal (
  id {ID}, student TEXT NOT NULL, kind TEXT NOT NULL, date_text TEXT NOT NULL,
  applied INTEGER NOT NULL, fields TEXT NOT NULL, received TEXT NOT NULL);
CREATE INDEX journal_student ON journal(student);
)SQL",
};

// Scans the step once from left to right, copying plain characters and swapping the marked words.
// Inserted text goes straight to the output and is not scanned again.
std::string ForDialect(std::string_view step, SqlDialect dialect) {
  const bool pg = dialect == SqlDialect::Postgres;
  // The {SEQ} text carries its own comma and space, so on SQLite the column vanishes without
  // leaving a stray comma before student. For {ID}, SQLite's INTEGER PRIMARY KEY is an alias of
  // the rowid and is numbered by itself, while PostgreSQL needs BIGSERIAL for that.
  const std::array<std::pair<std::string_view, std::string_view>, 3> words = {{
      {"{INT64}", pg ? "BIGINT" : "INTEGER"},
      {"{ID}", pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY"},
      {"{SEQ}", pg ? "seq BIGSERIAL, " : ""},
  }};
  std::string out;
  std::size_t i = 0;
  while (i < step.size()) {
    // Near the end of the text compare clips the length to what is left, so this test and the one
    // in the loop below cannot read past it.
    if (step.compare(i, 4, "{PG:") == 0) {
      // The block ends at the first closing brace, so every block needs one and its statement can
      // hold neither a brace nor another marked word such as {INT64}.
      const std::size_t end = step.find('}', i);
      // Copies only what lies between the marker and the brace: with i at 10 and end at 30, that
      // is the 16 characters from 14 to 29. SQLite gets nothing, yet i still moves past the block.
      if (pg) out.append(step.substr(i + 4, end - i - 4));
      i = end + 1;
      continue;
    }
    bool replaced = false;
    for (const auto& [word, text] : words) {
      if (step.compare(i, word.size(), word) == 0) {
        out.append(text);
        i += word.size();
        replaced = true;
        break;
      }
    }
    // A brace that starts no known word is copied like any other character, so a misspelt word
    // would end up in the SQL.
    if (!replaced) out.push_back(step[i++]);
  }
  return out;
}

std::vector<std::string> Build(SqlDialect dialect) {
  std::vector<std::string> out;
  // Each entry is a whole step with many statements separated by semicolons, so whoever runs it
  // has to execute them all, not just the first.
  for (const char* step : kSteps) out.push_back(ForDialect(step, dialect));
  return out;
}

}  // namespace

// Both lists are built on the first call, whichever dialect is asked for, and static
// initialisation makes that happen once even with parallel callers. The returned reference stays
// valid until the statics are destroyed at program exit.
const std::vector<std::string>& Migrations(SqlDialect dialect) {
  static const std::vector<std::string> sqlite = Build(SqlDialect::Sqlite);
  static const std::vector<std::string> postgres = Build(SqlDialect::Postgres);
  return dialect == SqlDialect::Postgres ? postgres : sqlite;
}

}  // namespace tavol_backend

// How the copy pass writes to the new database. The run fills it from the settings and the
// command line and hands it to copyTable for every table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rowhaul {

struct CopyOptions {
  // Rows inserted between two commits while a table is copied.
  int64_t commitRows = 10000;
  // Rows sent in one insert statement; 1 sends every row on its own. Into PostgreSQL a
  // statement of 200 to 500 rows is 10 to 20% faster than one of 100.
  int64_t batchRows = 500;
  // Rows in one insert statement into a database that takes one writer at a time (a SQLite
  // file), unless the rows per statement are set: it saves no round trip by a long statement,
  // and the compiling of one of 500 rows costs more than it saves (50 rows make 200 tables of
  // 1000 rows 1.5x faster, and one table of 200,000 rows 1.3x, through the stand-in).
  static constexpr int64_t kOneWriterBatchRows = 50;
  // Bytes of values sent between two commits at most: the rows since the last commit are kept,
  // to go again should the commit be refused, so this bounds their memory.
  size_t intervalBytes = size_t{8} << 20;
  // The same into a database that takes one writer at a time: each commit syncs its file
  // several times (a SQLite file through the stand-in six times: journal, folder and
  // database), which a table of large values would otherwise wait on every 8 MiB. A table
  // that keeps no rows for a refused commit there commits by its rows alone (BatchedRows).
  static constexpr size_t kOneWriterIntervalBytes = size_t{16} << 20;
  // Values sent in one insert statement at most, whatever batchRows says: psqlODBC loses its
  // connection to the server above 7498 (libpq takes no parameter description over 30000
  // bytes). A driver that takes fewer (SQL Server 2100, SQLite before 3.32 999) is met with
  // smaller statements after its first refusal.
  int64_t maxParameters = 4000;
  // Consecutive tables share a commit while their rows make less than a commit interval
  // (engine/SharedCommit.h): set for a database that takes one writer at a time.
  bool shareCommits = false;
  // Connections writing the rows of one table at once (TargetWriters); a new database that
  // takes one writer at a time is written through one whatever this says.
  int64_t jobs = 4;
  // A preselect or evaluate query shorter than the source table fails the table instead of
  // ending it early (--strict).
  bool strict = false;
  // The source rows are fetched on a thread of their own, a block ahead of the inserts, where
  // the reader can (ROWHAUL_PREFETCH=0 turns it off).
  bool prefetch = true;
};

}  // namespace rowhaul

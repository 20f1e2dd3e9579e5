/* The benchmark's conversion done the way rowhaul does it, but through SQLite's own API
 * instead of ODBC: every value read as text, the source table read twice (the rows, and the
 * three columns the computed values need, as rowhaul's preselect does), one insert prepared
 * once and run per row with text parameters, a commit every 10000 rows. It shows what a
 * row-at-a-time copy costs when no driver layer sits in between.
 *
 * usage: direct_copy OLD.db NEW.db
 */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

/* Copies the customers rows of one SQLite file into another, pairing two selects over the same
   source. The main function opens two read connections and one write connection, copy prepares a
   statement on each, and copyRows steps both selects in lockstep and binds one insert from the
   pair. Rows are matched by position alone, so both selects must keep the same order by id. Each
   function returns its status upwards as the exit code, and whoever opened a handle or prepared a
   statement releases it. */
enum { kCommitRows = 10000 };

/* Must run before any further call on db, because sqlite3_errmsg describes the most recent one.
   The constant 1 lets callers fail and return in one statement. */
static int fail(sqlite3 *db, const char *what) {
  fprintf(stderr, "direct_copy: %s: %s\n", what, sqlite3_errmsg(db));
  return 1;
}

static int bindColumn(sqlite3_stmt *insert, int parameter, sqlite3_stmt *row, int column) {
  /* The text is fetched before its byte count, so the count belongs to the value as converted to
     text. */
  const unsigned char *text = sqlite3_column_text(row, column);
  if (text == NULL) return sqlite3_bind_null(insert, parameter);
  /* SQLITE_TRANSIENT makes SQLite copy the bytes, since the select's own buffer lasts only until
     its next step. */
  return sqlite3_bind_text(insert, parameter, (const char *)text, sqlite3_column_bytes(row, column),
                           SQLITE_TRANSIENT);
}

/* The row loop; the statements are the caller's. */
static int copyRows(sqlite3 *rows, sqlite3 *names, sqlite3 *target, sqlite3_stmt *select,
                    sqlite3_stmt *preselect, sqlite3_stmt *insert) {
  if (sqlite3_exec(target, "begin", NULL, NULL, NULL) != SQLITE_OK) return fail(target, "begin");
  long count = 0;
  for (;;) {
    int step = sqlite3_step(select);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) return fail(rows, "reading");
    if (sqlite3_step(preselect) != SQLITE_ROW) return fail(names, "reading the second select");
    char fullName[512];
    snprintf(fullName, sizeof fullName, "%s %s", sqlite3_column_text(preselect, 0),
             sqlite3_column_text(preselect, 1));
    const char *state = (const char *)sqlite3_column_text(preselect, 2);
    /* Only exactly "A" gives "active"; "a", an empty status and NULL all give "inactive". */
    const char *label = state != NULL && strcmp(state, "A") == 0 ? "active" : "inactive";
    /* Parameter 5 takes the computed name, so from there on the select's columns shift by two:
       column 4 goes to parameter 6. */
    int ok = bindColumn(insert, 1, select, 0) == SQLITE_OK &&
             bindColumn(insert, 2, select, 1) == SQLITE_OK &&
             bindColumn(insert, 3, select, 2) == SQLITE_OK &&
             bindColumn(insert, 4, select, 3) == SQLITE_OK &&
             sqlite3_bind_text(insert, 5, fullName, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             bindColumn(insert, 6, select, 4) == SQLITE_OK &&
             bindColumn(insert, 7, select, 5) == SQLITE_OK &&
             bindColumn(insert, 8, select, 6) == SQLITE_OK &&
             bindColumn(insert, 9, select, 7) == SQLITE_OK &&
             sqlite3_bind_text(insert, 10, label, -1, SQLITE_STATIC) == SQLITE_OK;
    if (!ok || sqlite3_step(insert) != SQLITE_DONE) return fail(target, "inserting");
    /* A statement that has run must be reset before its parameters can be bound again for the next
       row. */
    sqlite3_reset(insert);
    /* With 25000 rows this commits at 10000 and 20000, and the commit after the loop takes the
       last 5000. */
    if (++count % kCommitRows == 0 &&
        (sqlite3_exec(target, "commit", NULL, NULL, NULL) != SQLITE_OK ||
         sqlite3_exec(target, "begin", NULL, NULL, NULL) != SQLITE_OK)) {
      return fail(target, "commit");
    }
  }
  return sqlite3_exec(target, "commit", NULL, NULL, NULL) == SQLITE_OK ? 0 : fail(target, "commit");
}

static int copy(sqlite3 *rows, sqlite3 *names, sqlite3 *target) {
  sqlite3_stmt *select = NULL, *preselect = NULL, *insert = NULL;
  int status;
  if (sqlite3_prepare_v2(rows,
                         "select id, region_id, first_name, last_name, notes, born, balance, "
                         "status from customers order by id",
                         -1, &select, NULL) != SQLITE_OK) {
    status = fail(rows, "select");
  } else if (sqlite3_prepare_v2(names,
                                "select first_name, last_name, status from customers order by id",
                                -1, &preselect, NULL) != SQLITE_OK) {
    status = fail(names, "second select");
  } else if (sqlite3_prepare_v2(target, "insert into customers values (?,?,?,?,?,?,?,?,?,?)", -1,
                                &insert, NULL) != SQLITE_OK) {
    status = fail(target, "insert");
  } else {
    status = copyRows(rows, names, target, select, preselect, insert);
  }
  /* Statements not reached are still NULL, which sqlite3_finalize ignores. They must go before
     main closes the connections, as sqlite3_close refuses while statements remain. */
  sqlite3_finalize(insert);
  sqlite3_finalize(preselect);
  sqlite3_finalize(select);
  return status;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: direct_copy OLD.db NEW.db\n");
    return 2;
  }
  sqlite3 *rows = NULL, *names = NULL, *target = NULL;
  int status = 1;
  /* Without SQLITE_OPEN_CREATE the target file must already exist. */
  if (sqlite3_open_v2(argv[1], &rows, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
      sqlite3_open_v2(argv[1], &names, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
      sqlite3_open_v2(argv[2], &target, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
    fprintf(stderr, "direct_copy: cannot open the databases\n");
  } else {
    status = copy(rows, names, target);
  }
  sqlite3_close(target);
  sqlite3_close(names);
  sqlite3_close(rows);
  return status;
}

/* The benchmark's plain copy of the customers table into an ODBC target with batched inserts:
 * the rows read through SQLite's own API, written through the driver as one prepared
 * "insert into customers values (?,...),(?,...),..." of up to ROWS rows x 9 text parameters
 * per statement (the last, shorter batch with a statement of its own size), autocommit off
 * and a commit every COMMIT rows. It shows what batching through a driver such as psqlODBC
 * can reach, and measures how many rows one statement can carry.
 *
 * usage: batch_insert OLD.db CONNECT-STRING [ROWS [COMMIT]]     (defaults 100 and 10000)
 */
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kColumns = 9, kMaxRows = 10000 };

/* Per column: the SQL type the parameter is announced with, its size and scale, and the
 * largest text in bytes one value may have. Dates go as character data, as rowhaul sends
 * them, so the server converts them as literals. */
static const struct {
  SQLSMALLINT type;
  SQLULEN size;
  SQLSMALLINT digits;
  SQLLEN capacity;
} kColumn[kColumns] = {
    {SQL_INTEGER, 10, 0, 24},      {SQL_INTEGER, 10, 0, 24},     {SQL_VARCHAR, 40, 0, 256},
    {SQL_VARCHAR, 60, 0, 256},     {SQL_LONGVARCHAR, 8190, 0, 4096}, {SQL_VARCHAR, 10, 0, 64},
    {SQL_NUMERIC, 12, 2, 64},      {SQL_CHAR, 1, 0, 16},         {SQL_VARCHAR, 20, 0, 64},
};

/* The bound values of one statement: a buffer and a length per parameter. */
struct Batch {
  int rows;
  SQLHSTMT statement;
  char *data[kColumns];
  SQLLEN *length[kColumns];
};

static void printDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const char *what) {
  SQLCHAR state[6], text[1024];
  SQLINTEGER native;
  SQLSMALLINT textLength;
  fprintf(stderr, "batch_insert: %s failed\n", what);
  for (SQLSMALLINT i = 1; SQLGetDiagRec(handleType, handle, i, state, &native, text, sizeof text,
                                        &textLength) == SQL_SUCCESS;
       ++i) {
    fprintf(stderr, "  %s: %s\n", state, text);
  }
}

static int ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

static void freeBatch(struct Batch *batch) {
  if (batch->statement) SQLFreeHandle(SQL_HANDLE_STMT, batch->statement);
  for (int c = 0; c < kColumns; ++c) {
    free(batch->data[c]);
    free(batch->length[c]);
  }
  memset(batch, 0, sizeof *batch);
}

/* Prepares the insert of `rows` rows and binds its parameters once. */
static int prepareBatch(SQLHDBC connection, int rows, struct Batch *batch) {
  memset(batch, 0, sizeof *batch);
  batch->rows = rows;
  size_t textSize = 64 + (size_t)rows * (2 * kColumns + 4);
  char *text = malloc(textSize);
  if (!text) return 0;
  size_t used = (size_t)snprintf(text, textSize, "insert into customers values ");
  for (int r = 0; r < rows; ++r) {
    used += (size_t)snprintf(text + used, textSize - used, "%s(?,?,?,?,?,?,?,?,?)", r ? "," : "");
  }
  int good = ok(SQLAllocHandle(SQL_HANDLE_STMT, connection, &batch->statement));
  if (good && !ok(SQLPrepare(batch->statement, (SQLCHAR *)text, SQL_NTS))) {
    printDiagnostics(SQL_HANDLE_STMT, batch->statement, "prepare");
    good = 0;
  }
  free(text);
  for (int c = 0; good && c < kColumns; ++c) {
    batch->data[c] = malloc((size_t)rows * (size_t)kColumn[c].capacity);
    batch->length[c] = malloc((size_t)rows * sizeof(SQLLEN));
    good = batch->data[c] && batch->length[c];
  }
  for (int r = 0; good && r < rows; ++r) {
    for (int c = 0; good && c < kColumns; ++c) {
      SQLUSMALLINT number = (SQLUSMALLINT)(r * kColumns + c + 1);
      SQLRETURN result = SQLBindParameter(
          batch->statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, kColumn[c].type,
          kColumn[c].size, kColumn[c].digits, batch->data[c] + (size_t)r * kColumn[c].capacity,
          kColumn[c].capacity, &batch->length[c][r]);
      if (!ok(result)) {
        printDiagnostics(SQL_HANDLE_STMT, batch->statement, "bind");
        good = 0;
      }
    }
  }
  return good;
}

static int setRow(struct Batch *batch, int r, sqlite3_stmt *row) {
  for (int c = 0; c < kColumns; ++c) {
    const unsigned char *value = sqlite3_column_text(row, c);
    if (value == NULL) {
      batch->length[c][r] = SQL_NULL_DATA;
      continue;
    }
    int bytes = sqlite3_column_bytes(row, c);
    if (bytes >= kColumn[c].capacity) {
      fprintf(stderr, "batch_insert: a value of column %d is longer than %ld bytes\n", c + 1,
              (long)kColumn[c].capacity);
      return 0;
    }
    memcpy(batch->data[c] + (size_t)r * kColumn[c].capacity, value, (size_t)bytes);
    batch->length[c][r] = bytes;
  }
  return 1;
}

static int run(struct Batch *batch) {
  if (ok(SQLExecute(batch->statement))) return 1;
  printDiagnostics(SQL_HANDLE_STMT, batch->statement, "execute");
  return 0;
}

static int commit(SQLHDBC connection) {
  if (ok(SQLEndTran(SQL_HANDLE_DBC, connection, SQL_COMMIT))) return 1;
  printDiagnostics(SQL_HANDLE_DBC, connection, "commit");
  return 0;
}

/* The row loop: full batches with one statement, the rest with a shorter one. */
static int copy(sqlite3_stmt *select, SQLHDBC connection, int rowsPerStatement, long commitRows) {
  struct Batch full, rest;
  memset(&rest, 0, sizeof rest);
  if (!prepareBatch(connection, rowsPerStatement, &full)) {
    freeBatch(&full);
    return 0;
  }
  int good = 1, filled = 0, step;
  long sinceCommit = 0;
  while (good && (step = sqlite3_step(select)) == SQLITE_ROW) {
    good = setRow(&full, filled, select);
    if (good && ++filled == rowsPerStatement) {
      good = run(&full);
      sinceCommit += filled;
      filled = 0;
      if (good && sinceCommit >= commitRows) {
        good = commit(connection);
        sinceCommit = 0;
      }
    }
  }
  if (good && step != SQLITE_DONE) {
    fprintf(stderr, "batch_insert: reading failed\n");
    good = 0;
  }
  if (good && filled > 0) {
    good = prepareBatch(connection, filled, &rest);
    for (int r = 0; good && r < filled; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        rest.length[c][r] = full.length[c][r];
        if (full.length[c][r] > 0) {
          memcpy(rest.data[c] + (size_t)r * kColumn[c].capacity,
                 full.data[c] + (size_t)r * kColumn[c].capacity, (size_t)full.length[c][r]);
        }
      }
    }
    good = good && run(&rest);
  }
  good = good && commit(connection);
  freeBatch(&rest);
  freeBatch(&full);
  return good;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: batch_insert OLD.db CONNECT-STRING [ROWS [COMMIT]]\n");
    return 2;
  }
  int rowsPerStatement = argc > 3 ? atoi(argv[3]) : 100;
  long commitRows = argc > 4 ? atol(argv[4]) : 10000;
  if (rowsPerStatement < 1 || rowsPerStatement > kMaxRows || commitRows < 1) {
    fprintf(stderr, "batch_insert: ROWS must be 1 to %d, COMMIT at least 1\n", kMaxRows);
    return 2;
  }
  sqlite3 *source = NULL;
  sqlite3_stmt *select = NULL;
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
  int good = sqlite3_open_v2(argv[1], &source, SQLITE_OPEN_READONLY, NULL) == SQLITE_OK &&
             sqlite3_prepare_v2(source,
                                "select id, region_id, first_name, last_name, notes, born, "
                                "balance, status, legacy_code from customers order by id",
                                -1, &select, NULL) == SQLITE_OK;
  if (!good) fprintf(stderr, "batch_insert: cannot read %s: %s\n", argv[1], sqlite3_errmsg(source));
  good = good && ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)) &&
         ok(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0)) &&
         ok(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection));
  if (good && !ok(SQLDriverConnect(connection, NULL, (SQLCHAR *)argv[2], SQL_NTS, NULL, 0, NULL,
                                   SQL_DRIVER_NOPROMPT))) {
    printDiagnostics(SQL_HANDLE_DBC, connection, "connect");
    good = 0;
  }
  int connected = good;
  if (good && !ok(SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF,
                                    0))) {
    printDiagnostics(SQL_HANDLE_DBC, connection, "autocommit off");
    good = 0;
  }
  good = good && copy(select, connection, rowsPerStatement, commitRows);
  if (connected) SQLDisconnect(connection);
  if (connection) SQLFreeHandle(SQL_HANDLE_DBC, connection);
  if (environment) SQLFreeHandle(SQL_HANDLE_ENV, environment);
  sqlite3_finalize(select);
  sqlite3_close(source);
  return good ? 0 : 1;
}

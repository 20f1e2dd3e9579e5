// The insert of one table's rows: "insert into <table> values (?,...)" prepared once, one
// character parameter per target column typed from the catalog, so the driver converts each
// text as it would a literal for that column and no value ever becomes SQL text. Used by
// copyTable for one table; the value texts it is given must outlive it.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "engine/CatalogColumns.h"

namespace rowhaul {

// Appends the value as a SQL literal and a comma: "null," for the null marker, otherwise the
// text in single quotes with its quotes doubled. Used to show a failed insert.
void appendSqlValue(std::string& statementText, const std::string& value);

class InsertStatement {
 public:
  // values holds one text per target column, in column order; the texts are read at every
  // execute, so they are refilled in place from row to row.
  InsertStatement(std::string table, std::vector<const std::string*> values);
  InsertStatement(const InsertStatement&) = delete;
  InsertStatement& operator=(const InsertStatement&) = delete;

  // Prepares the statement on a new statement of target; prints the failure lines when
  // the driver refuses it.
  bool prepare(const ConnectionHandle& target, const std::vector<ColumnType>& types);
  // Inserts the current texts (the null marker as NULL); prints the failure lines, with
  // the row written out as a literal statement, when the insert fails.
  bool execute();

  // The row as the literal statement "insert into T values ('1','O''Brien',null)".
  std::string literalText() const;

 private:
  struct Parameter {
    const char* boundData = nullptr;  // the text storage the driver reads; rebound on change
    SQLULEN boundSize = 0;
    SQLLEN length = 0;
  };
  bool bind(SQLUSMALLINT number, const std::string& value, Parameter& parameter);
  void reportFailure(const std::string& query) const;

  std::string table_;
  std::vector<const std::string*> values_;  // not owned
  std::vector<ColumnType> types_;
  std::vector<Parameter> parameters_;  // sized once: the driver holds pointers into it
  StatementHandle statement_;
};

}  // namespace rowhaul

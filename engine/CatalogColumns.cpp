#include "engine/CatalogColumns.h"

#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "support/HeldLines.h"
#include "support/NameMatch.h"
#include "support/Warnings.h"

namespace rowhaul {

namespace {

// Result columns of the SQLColumns catalog rows; the rows of SQLTables begin alike, with the
// table's type after its name.
constexpr SQLUSMALLINT kTableSchema = 2;
constexpr SQLUSMALLINT kTableName = 3;
constexpr SQLUSMALLINT kTableType = 4;  // of SQLTables rows
constexpr SQLUSMALLINT kColumnName = 4;
constexpr SQLUSMALLINT kDataType = 5;
constexpr SQLUSMALLINT kColumnSize = 7;
constexpr SQLUSMALLINT kDecimalDigits = 9;
constexpr SQLUSMALLINT kNullable = 11;
constexpr SQLUSMALLINT kColumnDefault = 13;
constexpr SQLUSMALLINT kStandardColumns = 18;

// Result columns of the SQLForeignKeys catalog rows.
constexpr SQLUSMALLINT kPrimaryKeySchema = 2;
constexpr SQLUSMALLINT kPrimaryKeyTable = 3;
constexpr SQLUSMALLINT kForeignKeySchema = 6;
constexpr SQLUSMALLINT kForeignKeyTable = 7;
constexpr SQLUSMALLINT kDeleteRule = 11;
constexpr SQLUSMALLINT kDeferrability = 14;

// The columns a driver adds after ODBC's 18 to say that the database fills a column, found by
// their names, since each driver puts its own in its own place: JDBC's IS_AUTOINCREMENT and
// IS_GENERATEDCOLUMN (the stand-in), psqlODBC's AUTO_INCREMENT.
struct FillMarkers {
  std::vector<SQLUSMALLINT> autoNumber;
  std::vector<SQLUSMALLINT> generated;
};

FillMarkers findFillMarkers(Statement& statement) {
  FillMarkers markers;
  SQLSMALLINT count = 0;
  if (!statement.numResultCols(&count)) return markers;
  std::string name;
  for (SQLSMALLINT column = kStandardColumns + 1; column <= count; ++column) {
    if (!statement.columnName(static_cast<SQLUSMALLINT>(column), name)) continue;
    if (name == "IS_AUTOINCREMENT" || name == "AUTO_INCREMENT") {
      markers.autoNumber.push_back(static_cast<SQLUSMALLINT>(column));
    } else if (name == "IS_GENERATEDCOLUMN") {
      markers.generated.push_back(static_cast<SQLUSMALLINT>(column));
    }
  }
  return markers;
}

// A marker that is set: "YES" as JDBC answers, or a number other than 0 as psqlODBC does.
bool markerSet(Statement& statement, const std::vector<SQLUSMALLINT>& columns,
               std::string& text) {
  for (SQLUSMALLINT column : columns) {
    bool isNull = false;
    if (!statement.getData(column, text, -1, &isNull) || isNull) continue;
    if (text == "YES" || std::strtol(text.c_str(), nullptr, 10) != 0) return true;
  }
  return false;
}

// What the catalog row says of the column's default and whether the database fills it: a
// default that draws from a sequence (PostgreSQL's serial) or one of the driver's markers.
void readDefaultAndFill(Statement& statement, const FillMarkers& markers, std::string& text,
                        ColumnType& type) {
  bool isNull = false;
  if (statement.getData(kColumnDefault, text, -1, &isNull) && !isNull) type.defaultValue = text;
  const bool numbered = type.defaultValue && type.defaultValue->rfind("nextval(", 0) == 0;
  // Read in ascending column order, as some drivers need: the markers come after the default.
  const bool autoNumber = markerSet(statement, markers.autoNumber, text);
  if (markerSet(statement, markers.generated, text)) {
    type.fill = DatabaseFill::Generated;
  } else if (numbered || autoNumber) {
    type.fill = DatabaseFill::AutoNumber;
  }
}

// A numeric catalog field; false when it is NULL, unreadable or not a number.
bool readNumber(Statement& statement, SQLUSMALLINT column, std::string& text, long long& number) {
  bool isNull = false;
  if (!statement.getData(column, text, -1, &isNull) || isNull || text.empty()) return false;
  char* end = nullptr;
  number = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0';
}

// A table as a lookup asks the catalog for it.
struct TableTry {
  std::string schema;  // empty: any schema, the first the catalog lists
  std::string name;
};

enum class Lookup { Listed, NotListed, Failed, Ambiguous };

// The column rows of exactly the table tried. The name goes to the catalog as a pattern that
// matches only itself; a driver that takes no escapes (or takes them as characters) is asked
// with the name as it is. Rows of any other table the driver lists for it (a pattern's match, a
// name in another case, the same name in a second schema) are skipped.
Lookup fetchColumns(Statement& statement, const TableTry& table, std::vector<std::string>& names,
                    std::vector<ColumnType>* types, bool& marksNumbered,
                    std::string* listedSchema = nullptr) {
  const NameRules& rules = statement.connection()->nameRules();
  const size_t namesBefore = names.size();
  std::vector<std::string> patterns = {rules.pattern(table.name)};
  if (patterns[0] != table.name) patterns.push_back(table.name);
  const std::string schemaPattern = rules.pattern(table.schema);
  for (const std::string& pattern : patterns) {
    if (!statement.columns(pattern.c_str(), nullptr,
                           table.schema.empty() ? nullptr : schemaPattern.c_str(), nullptr)) {
      return Lookup::Failed;
    }
    const FillMarkers markers = types ? findFillMarkers(statement) : FillMarkers();
    marksNumbered = !markers.autoNumber.empty();
    std::string text, schema, tableName;
    std::optional<std::string> firstSchema;
    while (statement.fetch()) {
      bool schemaNull = false, nameNull = false;
      statement.getData(kTableSchema, schema, -1, &schemaNull);
      statement.getData(kTableName, tableName, -1, &nameNull);
      // A driver that leaves the table's name out of its rows lists only the table asked for.
      if (!nameNull && !tableName.empty() && tableName != table.name) continue;
      if (!table.schema.empty()) {
        if (!schemaNull && schema != table.schema) continue;
      } else if (!firstSchema) {
        firstSchema = schema;
      } else if (schema != *firstSchema) {
        continue;
      }
      if (listedSchema && names.size() == namesBefore) *listedSchema = schemaNull ? "" : schema;
      statement.getData(kColumnName, text);
      names.push_back(text);
      if (!types) continue;
      ColumnType type;
      long long number = 0;
      if (readNumber(statement, kDataType, text, number)) {
        type.dataType = static_cast<SQLSMALLINT>(number);
      }
      if (readNumber(statement, kColumnSize, text, number) && number > 0) {
        type.columnSize = static_cast<SQLULEN>(number);
      }
      if (readNumber(statement, kDecimalDigits, text, number) && number > 0) {
        type.decimalDigits = static_cast<SQLSMALLINT>(number);
      }
      if (readNumber(statement, kNullable, text, number)) type.nullable = number != SQL_NO_NULLS;
      readDefaultAndFill(statement, markers, text, type);
      types->push_back(type);
    }
    // A catalog row the driver fails to deliver leaves the list short: the listing failed.
    if (statement.fetchFailed()) return Lookup::Failed;
    if (names.size() > namesBefore) return Lookup::Listed;
  }
  return Lookup::NotListed;
}

// The tables of the database that a name finds only without regard to case, each as
// "schema.table" when it was found through the schema of a qualified name. A driver that cannot
// list its tables has none to offer: the name then finds only the table spelt as it is.
bool caseOnlyCandidates(Statement& statement, const std::vector<TableTry>& tries,
                        std::vector<TableTry>& candidates, std::vector<std::string>& shown) {
  if (!statement.tables(nullptr, OnFailure::Quiet)) return true;
  std::string schema, name;
  while (statement.fetch()) {
    bool schemaNull = false, nameNull = false;
    if (!statement.getData(kTableSchema, schema, -1, &schemaNull) ||
        !statement.getData(kTableName, name, -1, &nameNull) || nameNull) {
      continue;
    }
    for (const TableTry& table : tries) {
      if (!equalIgnoringCase(name, table.name) ||
          (!table.schema.empty() && (schemaNull || !equalIgnoringCase(schema, table.schema)))) {
        continue;
      }
      TableTry candidate{table.schema.empty() ? std::string() : schema, name};
      candidates.push_back(candidate);
      shown.push_back(candidate.schema.empty() ? name : schema + "." + name);
    }
  }
  return !statement.fetchFailed();
}

Lookup lookUpTable(Statement& statement, std::vector<std::string>& names,
                   std::vector<ColumnType>* types, const std::string& written,
                   CatalogTable* found) {
  // A table whose own name holds the dot comes before the table of that name in the schema.
  std::vector<TableTry> tries = {TableTry{"", written}};
  const size_t dot = written.find('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < written.size()) {
    tries.push_back(TableTry{written.substr(0, dot), written.substr(dot + 1)});
  }
  const NameRules& rules = statement.connection()->nameRules();
  std::string listedSchema;
  bool marksNumbered = false;
  auto foundAs = [&](const TableTry& table) {
    if (found) {
      *found = CatalogTable{table.schema, table.name, rules.sql(table.schema, table.name),
                            listedSchema, marksNumbered};
    }
    return Lookup::Listed;
  };
  for (const TableTry& table : tries) {
    const Lookup lookup = fetchColumns(statement, table, names, types, marksNumbered,
                                       &listedSchema);
    if (lookup == Lookup::Listed) return foundAs(table);
    if (lookup == Lookup::Failed) return lookup;
  }
  std::vector<TableTry> candidates;
  std::vector<std::string> shown;
  if (!caseOnlyCandidates(statement, tries, candidates, shown)) return Lookup::Failed;
  const NameMatch match = findName(shown, written);
  if (match.kind == NameMatch::Ambiguous) {
    reportAmbiguousName("table", written, shown[match.index], shown[match.other]);
    return Lookup::Ambiguous;
  }
  if (!match.found()) return Lookup::NotListed;
  const TableTry& table = candidates[match.index];
  const Lookup lookup = fetchColumns(statement, table, names, types, marksNumbered,
                                     &listedSchema);
  return lookup == Lookup::Listed ? foundAs(table) : lookup;
}

CatalogListing listColumns(Statement& statement, std::vector<std::string>& names,
                           std::vector<ColumnType>* types, const std::string& table,
                           CatalogTable* found) {
  switch (lookUpTable(statement, names, types, table, found)) {
    case Lookup::Listed:
      return CatalogListing::Listed;
    case Lookup::NotListed:
      printWarning("no schema information found for %s", table.c_str());
      return CatalogListing::NotListed;
    case Lookup::Failed:
      std::printf("unable to get schema information from table %s\n", table.c_str());
      return CatalogListing::Failed;
    case Lookup::Ambiguous:
      break;
  }
  return CatalogListing::Failed;
}

}  // namespace

bool readCatalogColumns(Statement& statement, std::vector<std::string>& names,
                        std::vector<ColumnType>* types, const std::string& table,
                        CatalogTable* found) {
  return listColumns(statement, names, types, table, found) == CatalogListing::Listed;
}

CatalogListing readColumnNames(Statement& statement, std::vector<std::string>& names,
                               const std::string& table, CatalogTable* found) {
  return listColumns(statement, names, nullptr, table, found);
}

void ListedTables::keep(const std::string& name, ListedColumns columns) {
  for (auto& [kept, listed] : tables_) {
    if (kept == name) {
      listed = std::move(columns);
      return;
    }
  }
  tables_.emplace_back(name, std::move(columns));
}

std::optional<ListedColumns> ListedTables::take(const std::string& name) {
  for (auto kept = tables_.begin(); kept != tables_.end(); ++kept) {
    if (kept->first != name) continue;
    std::optional<ListedColumns> columns = std::move(kept->second);
    tables_.erase(kept);
    return columns;
  }
  return std::nullopt;
}

bool findTableQuietly(Statement& statement, const std::string& table, CatalogTable& found,
                      ListedColumns* columns) {
  std::vector<std::string> names;
  std::vector<ColumnType> types;
  switch (lookUpTable(statement, names, columns ? &types : nullptr, table, &found)) {
    case Lookup::Listed:
      if (columns) *columns = ListedColumns{found, std::move(names), std::move(types)};
      return true;
    case Lookup::Ambiguous:
      return false;
    case Lookup::NotListed:
    case Lookup::Failed:
      break;
  }
  found = CatalogTable{"", table, table, ""};
  return true;
}

std::string tableSql(Statement& statement, const std::string& table) {
  CatalogTable found;
  if (findTableQuietly(statement, table, found)) return found.sql;
  return statement.connection()->nameRules().sql(table);
}

bool listTables(Statement& statement, std::vector<ListedTable>& tables, const char* which) {
  bool listed = statement.tables("TABLE");
  std::string schema, name, type;
  bool schemaNull = false, nameNull = false, typeNull = false;
  while (listed && statement.fetch()) {
    listed = statement.getData(kTableSchema, schema, -1, &schemaNull) &&
             statement.getData(kTableName, name, -1, &nameNull) &&
             statement.getData(kTableType, type, -1, &typeNull);
    if (listed && !nameNull && !typeNull && type == "TABLE") {
      tables.push_back({schemaNull ? std::string() : schema, name});
    }
  }
  if (listed && !statement.fetchFailed()) return true;
  std::printf("unable to list the tables of the %s database\n", which);
  return false;
}

bool listTables(Statement& statement, std::vector<std::string>& tables, const char* which) {
  std::vector<ListedTable> listed;
  if (!listTables(statement, listed, which)) return false;
  for (ListedTable& table : listed) tables.push_back(std::move(table.name));
  return true;
}

bool readReferences(Statement& statement, const std::string& parent,
                    std::vector<TableReference>& references) {
  // The catalog takes the table as it spells it.
  CatalogTable found;
  if (!findTableQuietly(statement, parent, found) ||
      !statement.foreignKeys(found.name.c_str(),
                             found.schema.empty() ? nullptr : found.schema.c_str())) {
    return false;
  }
  // Found through its schema, the tables go by "schema.table", as the sections name them.
  const bool qualified = !found.schema.empty();
  std::string parentSchema, parentName, childSchema, child, rule;
  while (statement.fetch()) {
    bool parentSchemaNull = false, childSchemaNull = false, ruleNull = false;
    if (!statement.getData(kPrimaryKeySchema, parentSchema, -1, &parentSchemaNull) ||
        !statement.getData(kPrimaryKeyTable, parentName) ||
        !statement.getData(kForeignKeySchema, childSchema, -1, &childSchemaNull) ||
        !statement.getData(kForeignKeyTable, child) ||
        !statement.getData(kDeleteRule, rule, -1, &ruleNull)) {
      continue;
    }
    if (qualified && !parentSchemaNull) parentName = parentSchema + "." + parentName;
    if (qualified && !childSchemaNull) child = childSchema + "." + child;
    if (sameTable(parentName, child)) continue;
    TableReference reference{child, parentName, TableReference::OnDelete::Refuse};
    const long deleteRule = ruleNull ? SQL_RESTRICT : std::strtol(rule.c_str(), nullptr, 10);
    if (deleteRule == SQL_CASCADE) reference.onDelete = TableReference::OnDelete::Cascade;
    if (deleteRule == SQL_SET_NULL || deleteRule == SQL_SET_DEFAULT) {
      reference.onDelete = TableReference::OnDelete::Change;
    }
    // A key of several columns comes as one row per column.
    bool known = false;
    for (const TableReference& other : references) {
      known = known || (sameTable(other.child, child) && sameTable(other.parent, parentName));
    }
    if (!known) references.push_back(reference);
  }
  return true;
}

bool commitMayRefuse(Connection& database, const CatalogTable& table) {
  if (!database.hasFunction(SQL_API_SQLFOREIGNKEYS)) return true;
  HeldLines quiet;  // a catalog that cannot answer only costs the table a commit of its own
  StatementHandle statement = database.createStatement();
  if (!statement->foreignKeysOf(table.name.c_str(),
                                table.schema.empty() ? nullptr : table.schema.c_str())) {
    return true;
  }
  std::string deferrability;
  while (statement->fetch()) {
    bool null = false;
    if (!statement->getData(kDeferrability, deferrability, -1, &null) || null) return true;
    const long checked = std::strtol(deferrability.c_str(), nullptr, 10);
    if (checked != SQL_NOT_DEFERRABLE && checked != SQL_INITIALLY_IMMEDIATE) return true;
  }
  return statement->fetchFailed();
}

bool tableHoldsRows(const ConnectionHandle& database, const std::string& table) {
  StatementHandle statement = database->createStatement();
  std::string count;
  const std::string text = "select count(*) from " + tableSql(*statement, table);
  return !statement->execute(text.c_str()) ||
         !statement->fetch() || !statement->getData(1, count) ||
         std::strtoll(count.c_str(), nullptr, 10) > 0;
}

}  // namespace rowhaul

// A real Access file as the old database: Northwind (nwind.mdb, from the shared test data)
// read through MDB Tools with an odbc: argument, converted into a SQLite file with a changed
// schema through the stand-in. MDB Tools' SQL has no ORDER BY and no joins, so the script
// pairs each table with a preselect over the same table (both read it in stored order), and it
// cannot read OLE columns as text, so Employees (with its Photo) comes through a preselect
// that names its columns, as does "Order Details", whose name holds a blank.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/PrivatePostgres.h"

namespace {

const char kTargetSchema[] = R"(
create table Customers (CustomerID text, Company text, City text, Country text, Region text,
                        Label text);
create table Orders (OrderID integer, CustomerID text, OrderDate text, ShippedDate text,
                     Freight text, ShipCity text, ShipCountry text, Carrier text);
create table Products (ProductID integer, ProductName text, UnitPrice text, Discontinued text,
                       Stock text);
create table Employees (EmployeeID integer, Name text, BirthDate text, Notes text);
create table OrderLines (OrderID integer, ProductID integer, UnitPrice text, Discount text);
)";

const char kScript[] = R"(// Northwind from Access into a reshaped SQLite schema
table 'Customers' copy
  // CompanyName becomes Company; contacts and phone numbers are not carried over
  delete 'CompanyName' delete 'ContactName' delete 'ContactTitle' delete 'Address'
  delete 'PostalCode' delete 'Phone' delete 'Fax' delete 'Region'
  preselect 'select CompanyName, Region, City from Customers'
  add 'Company' #1
  add 'Region' if #2 = null then 'none' else #2 endif
  add 'Label' #1 | ', ' | #3

table 'Orders' copy
  delete 'EmployeeID' delete 'RequiredDate' delete 'ShipVia' delete 'ShipName'
  delete 'ShipAddress' delete 'ShipRegion' delete 'ShipPostalCode'
  preselect 'select ShipVia from Orders'
  add 'Carrier' if #1 = 1 then 'Speedy Express'
                else if #1 = 2 then 'United Package' else 'Federal Shipping' endif endif

table 'Products' copy
  preselect 'select UnitsInStock, UnitsOnOrder from Products'
  add 'Stock' #1 | ' in stock, ' | #2 | ' on order'

// Photo is an OLE column, which MDB Tools does not deliver as text
table 'Employees' replace
  preselect 'select EmployeeID, FirstName, LastName, BirthDate, Notes from Employees'
  add 'EmployeeID' #1
  add 'Name' #2 | ' ' | #3
  add 'BirthDate' #4
  add 'Notes' #5

table 'OrderLines' replace
  preselect 'select OrderID, ProductID, UnitPrice, Discount from [Order Details]'
  add 'OrderID' #1 add 'ProductID' #2 add 'UnitPrice' #3 add 'Discount' #4
)";

// Each case reads a copy of the shared Northwind file; the shared file is never written.
class NorthwindTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string data = accessDataFolder();
    if (data.empty()) GTEST_SKIP() << "the shared Access test files are not beside the repository";
    ROWHAUL_REQUIRE(missingMdbTools());
    std::filesystem::copy_file(data + "/nwind.mdb", oldFile);
  }

  TempDir dir;
  const std::string oldFile = dir.file("nwind.mdb"), newFile = dir.file("northwind.db");
};

TEST_F(NorthwindTest, AccessTablesArriveThroughMdbToolsInTheNewSchema) {
  runSql(newFile, kTargetSchema);
  writeFile(dir.file("northwind.rhs"), kScript);

  RunResult result =
      runRowhaul({"odbc:DRIVER=MDBTools;DBQ=" + oldFile, newFile, dir.file("northwind.rhs")});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output,
            "rowhaul version 1.02\nprocessing table Customers\nprocessing table Orders\n"
            "processing table Products\nprocessing table Employees\nprocessing table OrderLines\n");

  expectRows(newFile, {
      {"select count(*) from Customers", {"91"}},
      {"select count(*) from Orders", {"830"}},
      {"select count(*) from Products", {"77"}},
      {"select count(*) from Employees", {"9"}},
      {"select count(*) from OrderLines", {"2155"}},
      {"select * from Customers where CustomerID in ('ALFKI', 'BERGS', 'BOTTM', 'ANATR') "
       "order by CustomerID",
       {"ALFKI|Alfreds Futterkiste|Berlin|Germany|none|Alfreds Futterkiste, Berlin",
        "ANATR|Ana Trujillo Emparedados y helados|México D.F.|Mexico|none|"
        "Ana Trujillo Emparedados y helados, México D.F.",
        "BERGS|Berglunds snabbköp|Luleå|Sweden|none|Berglunds snabbköp, Luleå",
        "BOTTM|Bottom-Dollar Markets|Tsawassen|Canada|BC|Bottom-Dollar Markets, Tsawassen"}},
      // Dates arrive as "yyyy-mm-dd hh:mm:ss", currency with four decimals, NULL as NULL.
      {"select * from Orders where OrderID in (10248, 10250, 10337, 11071) order by OrderID",
       {"10248|VINET|1994-08-04 00:00:00|1994-08-16 00:00:00|32.3800|Reims|France|Federal Shipping",
        "10250|HANAR|1994-08-08 00:00:00|1994-08-12 00:00:00|65.8300|Rio de Janeiro|Brazil|"
        "United Package",
        "10337|FRANK|1994-11-24 00:00:00|1994-11-29 00:00:00|108.2600|München|Germany|"
        "Federal Shipping",
        "11071|LILAS|1996-06-04 00:00:00|NULL|0.9300|Barquisimeto|Venezuela|Speedy Express"}},
      {"select * from Products where ProductID in (5, 38) order by ProductID",
       {"5|Chef Anton's Gumbo Mix|21.3500|1|0 in stock, 0 on order",
        "38|Côte de Blaye|263.5000|0|17 in stock, 0 on order"}},
      {"select ProductName from Products where ProductID in (29, 76) order by ProductID",
       {"Thüringer Rostbratwurst", "Lakkalikööri"}},
      {"select EmployeeID, Name, BirthDate, substr(Notes, 1, 40), length(Notes) from Employees "
       "where EmployeeID in (1, 2) order by EmployeeID",
       {"1|Nancy Davolio|1948-12-08 00:00:00|Education includes a BA in psychology fr|175",
        "2|Andrew Fuller|1952-02-19 00:00:00|Andrew received his BTS commercial in 19|448"}},
      // A single-precision discount of 0.15 arrives as MDB Tools prints it.
      {"select * from OrderLines where OrderID = 10250 order by ProductID",
       {"10250|41|7.7000|0", "10250|51|42.4000|0.15000001", "10250|65|16.8000|0.15000001"}},
  });
}

// MDB Tools describes a query only once it has run: the check says which queries it could not
// check, still finds what the catalogs tell, and the new file stays as it was.
TEST_F(NorthwindTest, CheckNamesTheQueriesMdbToolsCannotDescribeBeforeTheyRun) {
  runSql(newFile, kTargetSchema);
  writeFile(dir.file("northwind.rhs"), std::string(kScript) + "table 'Shippers' copy\n");
  const std::string before = fileChecksum(newFile);
  RunResult result = runRowhaul(
      {"--check", "odbc:DRIVER=MDBTools;DBQ=" + oldFile, newFile, dir.file("northwind.rhs")});
  EXPECT_EQ(result.status, 1);
  const std::string notChecked = "not checked, the old database describes it only when it runs: ";
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{
                "checking table Customers",
                notChecked + "select CompanyName, Region, City from Customers",
                notChecked + "select * from Customers",
                "checking table Orders",
                notChecked + "select ShipVia from Orders",
                notChecked + "select * from Orders",
                "checking table Products",
                notChecked + "select UnitsInStock, UnitsOnOrder from Products",
                notChecked + "select * from Products",
                "checking table Employees",
                notChecked + "select EmployeeID, FirstName, LastName, BirthDate, Notes from "
                             "Employees",
                "checking table OrderLines",
                notChecked + "select OrderID, ProductID, UnitPrice, Discount from [Order Details]",
                "checking table Shippers",
                "Warning: no schema information found for Shippers",
                "the new database has no table Shippers",
                "check: 1 failure, 0 warnings"}));
  EXPECT_EQ(fileChecksum(newFile), before);
}

// Only the source columns that are written are read, so Employees copies without its OLE
// column Photo, which MDB Tools cannot deliver: deleted in the script, or left out because the
// target has no column of its name.
TEST_F(NorthwindTest, EmployeesCopyWithoutTheirPhoto) {
  struct Case {
    const char* targetColumns;
    const char* script;
  };
  const Case cases[] = {
      {"EmployeeID integer, LastName text, Notes text", "table 'Employees' copy delete 'Photo'\n"},
      {"EmployeeID integer, LastName text, Notes text, Photo text",
       "table 'Employees' copy delete 'Photo' add 'Photo' 'none'\n"},
      {"EmployeeID integer, LastName text, Notes text", "table 'Employees' copy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    runSql(newFile, std::string("drop table if exists Employees; create table Employees (") +
                        c.targetColumns + ");");
    writeFile(dir.file("employees.rhs"), c.script);
    RunResult result =
        runRowhaul({"odbc:DRIVER=MDBTools;DBQ=" + oldFile, newFile, dir.file("employees.rhs")});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "rowhaul version 1.02\nprocessing table Employees\n");
    expectRows(newFile, {{"select count(*) from Employees", {"9"}},
                         {"select EmployeeID, LastName, length(Notes) from Employees "
                          "where EmployeeID in (1, 2, 9) order by EmployeeID",
                          {"1|Davolio|175", "2|Fuller|448", "9|Dodsworth|95"}}});
  }
}

// What MDB Tools cannot do ends the run with the tool's own line: it parses no ORDER BY, and
// it delivers no OLE column (Employees.Photo) as text.
TEST_F(NorthwindTest, MdbToolsLimitsEndTheRunWithTheFailingStepsLine) {
  runSql(newFile, "create table Orders (OrderID integer);"
                  "create table Employees (EmployeeID integer, Photo text);");
  struct Case {
    const char* script;
    const char* lastLine;
  };
  const Case cases[] = {
      {"table 'Orders' copy order by 'OrderDate'\n", "unable to initialize copy query\n"},
      {"table 'Employees' copy\n", "problem fetching data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    writeFile(dir.file("limit.rhs"), c.script);
    RunResult result =
        runRowhaul({"odbc:DRIVER=MDBTools;DBQ=" + oldFile, newFile, dir.file("limit.rhs")});
    EXPECT_EQ(result.status, 1);
    const std::string last = c.lastLine;
    ASSERT_GE(result.output.size(), last.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - last.size()), last) << result.output;
  }
  EXPECT_EQ(queryRows(newFile, "select count(*) from Orders"), std::vector<std::string>{"0"});
}

}  // namespace

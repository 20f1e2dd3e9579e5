-- The new schema of the Northwind example (northwind.rhs): customers with their contact's
-- name split in two, orders with their count of lines and their total, the order lines in a
-- table of their own. The tables keep Northwind's column names where the data stays as it was;
-- the names are quoted so that PostgreSQL keeps their case, and the file serves SQLite and
-- PostgreSQL alike.
create table customers (
  "CustomerID" varchar(5) primary key,
  "CompanyName" varchar(40) not null,
  "ContactFirst" varchar(30),
  "ContactLast" varchar(30),
  "City" varchar(15),
  "Country" varchar(15)
);

create table employees (
  "EmployeeID" integer primary key,
  "LastName" varchar(20) not null,
  "FirstName" varchar(10) not null,
  "Salutation" varchar(30),
  "BirthDate" timestamp,
  "HireDate" timestamp
);

create table products (
  "ProductID" integer primary key,
  "ProductName" varchar(40) not null,
  "UnitPrice" numeric(12, 4),
  "Discontinued" integer
);

create table orders (
  "OrderID" integer primary key,
  "CustomerID" varchar(5) references customers,
  "EmployeeID" integer references employees,
  "OrderDate" timestamp,
  "ShippedDate" timestamp,
  "Freight" numeric(12, 4),
  "ShipCity" varchar(15),
  "ShipCountry" varchar(15),
  "LineCount" integer,
  "Total" numeric(12, 2)
);

create table order_lines (
  "OrderID" integer references orders,
  "ProductID" integer references products,
  "UnitPrice" numeric(12, 4),
  "Quantity" integer,
  "Discount" real,
  primary key ("OrderID", "ProductID")
);

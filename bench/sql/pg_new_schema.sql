-- The PostgreSQL section's target of the reshaping conversion (customers.rhs): the new
-- customers table of new_schema.sql with typed columns.
CREATE TABLE customers (
  id           INTEGER PRIMARY KEY,
  region_id    INTEGER NOT NULL,
  first_name   VARCHAR(40) NOT NULL,
  last_name    VARCHAR(60) NOT NULL,
  full_name    VARCHAR(101) NOT NULL,
  notes        TEXT,
  born         DATE,
  balance      NUMERIC(12,2),
  status       CHAR(1),
  status_label VARCHAR(10) NOT NULL
);

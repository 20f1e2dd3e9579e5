-- The old database: one customer table as an older version of an application kept it.
CREATE TABLE customers (
  id          INTEGER PRIMARY KEY,
  region_id   INTEGER NOT NULL,
  first_name  VARCHAR(40) NOT NULL,
  last_name   VARCHAR(60) NOT NULL,
  notes       TEXT,
  born        TEXT,
  balance     NUMERIC(12,2),
  status      CHAR(1),
  legacy_code VARCHAR(20)
);

-- The PostgreSQL section's plain target: the old customers table with every column typed, so
-- that a value arriving wrong (a number, a date, a decimal, a text with quotes) shows in the
-- checksum or fails the insert.
CREATE TABLE customers (
  id          INTEGER PRIMARY KEY,
  region_id   INTEGER NOT NULL,
  first_name  VARCHAR(40) NOT NULL,
  last_name   VARCHAR(60) NOT NULL,
  notes       TEXT,
  born        DATE,
  balance     NUMERIC(12,2),
  status      CHAR(1),
  legacy_code VARCHAR(20)
);

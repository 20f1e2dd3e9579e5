-- The new database: legacy_code is gone, full_name and status_label are new.
CREATE TABLE customers (
  id           INTEGER PRIMARY KEY,
  region_id    INTEGER NOT NULL,
  first_name   VARCHAR(40) NOT NULL,
  last_name    VARCHAR(60) NOT NULL,
  full_name    VARCHAR(101) NOT NULL,
  notes        TEXT,
  born         TEXT,
  balance      NUMERIC(12,2),
  status       CHAR(1),
  status_label VARCHAR(10) NOT NULL
);

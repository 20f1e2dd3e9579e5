-- Row count and an ordered digest of every column of the new customers table, values and
-- their storage types both; two tables with the same result hold the same rows.
SELECT count(*) || ' ' || (SELECT hex(sha3_query(
  'SELECT id, region_id, first_name, last_name, full_name, notes, born, balance, status, '
  || 'status_label FROM customers ORDER BY id'))) FROM customers;

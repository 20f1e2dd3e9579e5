-- Fills the old customers table with @rows rows. Every value is derived from the row number
-- by integer hashing, so the same count always gives the same data and the same checksum.
-- About one row in seven has no notes, one in eleven no balance, one in thirteen no birth
-- date, one in seventeen no status; names carry quotes, notes carry quotes and backslashes.
CREATE TEMP TABLE firsts(k INTEGER PRIMARY KEY, name TEXT);
INSERT INTO firsts VALUES (0,'Anna'),(1,'Bernd'),(2,'Chloé'),(3,'Dmitri'),(4,'Eve'),
  (5,'François'),(6,'Grace'),(7,'Hiroshi'),(8,'Ingrid'),(9,'José'),(10,'Kai'),(11,'Lena'),
  (12,'Mohammed'),(13,'Nora'),(14,'Oskar'),(15,'Priya');
CREATE TEMP TABLE lasts(k INTEGER PRIMARY KEY, name TEXT);
INSERT INTO lasts VALUES (0,'Smith'),(1,'O''Brien'),(2,'Müller'),(3,'D''Angelo'),
  (4,'Nakamura'),(5,'Kowalski'),(6,'van der Berg'),(7,'N''Diaye'),(8,'García'),(9,'Olsen'),
  (10,'Fitzgerald-Hughes'),(11,'Li');
BEGIN;
INSERT INTO customers
WITH RECURSIVE
  n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < @rows),
  h(id, a, b, c) AS (
    SELECT id, (id * 2654435761) % 4294967296, (id * 40503 + 12345) % 1000003,
           (id * 69069 + 1) % 65536
    FROM n)
SELECT h.id,
       1 + h.b % 50,
       f.name,
       l.name,
       CASE WHEN h.id % 7 = 0 THEN NULL
            ELSE printf('Called %s about order #%d, said "%s"; file \\srv\crm\%d\call.txt. %s',
                        date('2015-01-01', '+' || (h.c % 3000) || ' days'), h.a % 100000,
                        CASE h.b % 3 WHEN 0 THEN 'it''s late' WHEN 1 THEN 'fine' ELSE 'call back' END,
                        h.id,
                        substr('Prefers mail to phone. Paid the last two invoices late but in full. '
                               || 'Asked for the \n line in reports to be kept. Moved twice since 2019; '
                               || 'the older address is still on some orders. Do not send catalogues.',
                               1, h.b % 160))
       END,
       CASE WHEN h.id % 13 = 0 THEN NULL ELSE date('1940-01-01', '+' || (h.a % 25000) || ' days') END,
       CASE WHEN h.id % 11 = 0 THEN NULL ELSE ((h.a % 20000000) - 5000000) / 100.0 END,
       CASE WHEN h.id % 17 = 0 THEN NULL ELSE substr('AAAIS', 1 + h.c % 5, 1) END,
       printf('LC-%06d', h.b)
FROM h CROSS JOIN firsts f CROSS JOIN lasts l
WHERE f.k = h.c % 16 AND l.k = (h.a / 7) % 12;
COMMIT;

-- The rows of the new customers table computed from the old one, in the new column order:
-- the same result the conversion script asks for.
SELECT id, region_id, first_name, last_name, first_name || ' ' || last_name, notes, born,
       balance, status, CASE WHEN status = 'A' THEN 'active' ELSE 'inactive' END
FROM old.customers ORDER BY id

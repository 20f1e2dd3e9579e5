"""The benchmark's copy written by hand with pyodbc: read every row of the old customers table,
write them all with executemany in one transaction. By default it does the same conversion as
customers.rhs (the new columns computed in Python); with --plain it copies the nine columns as
they are. A database argument beginning with "odbc:" is a whole connect string (as rowhaul
takes it); any other is a file opened through the Access driver name, as rowhaul opens it.

usage: pyodbc_copy.py [--plain] OLD NEW
"""
import sys

import pyodbc

DRIVER = "Microsoft Access Driver (*.mdb)"
COLUMNS = "id, region_id, first_name, last_name, notes, born, balance, status"


def connect(database):
    if database.startswith("odbc:"):
        text = database[len("odbc:"):]
    else:
        text = "DRIVER={%s};DBQ=%s;UID=Admin;" % (DRIVER, database)
    connection = pyodbc.connect(text, autocommit=False)
    # Plain byte texts in UTF-8 both ways, as the files and a UTF8 server hold them.
    connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    connection.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8")
    connection.setencoding(encoding="utf-8")
    return connection


def main(arguments):
    plain = arguments[:1] == ["--plain"]
    paths = arguments[1:] if plain else arguments
    if len(paths) != 2:
        sys.exit(__doc__)
    source = connect(paths[0])
    target = connect(paths[1])
    if plain:
        rows = source.cursor().execute(
            "SELECT %s, legacy_code FROM customers ORDER BY id" % COLUMNS).fetchall()
        insert = "INSERT INTO customers VALUES (%s)" % ", ".join("?" * 9)
    else:
        rows = [
            (r[0], r[1], r[2], r[3], r[2] + " " + r[3], r[4], r[5], r[6], r[7],
             "active" if r[7] == "A" else "inactive")
            for r in source.cursor().execute(
                "SELECT %s FROM customers ORDER BY id" % COLUMNS).fetchall()]
        insert = "INSERT INTO customers VALUES (%s)" % ", ".join("?" * 10)
    cursor = target.cursor()
    cursor.executemany(insert, rows)
    target.commit()
    target.close()
    source.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""The same conversion as customers.rhs, written by hand with pyodbc: read every row of the
old table, compute the new columns in Python, write them all with executemany in one
transaction. Both files are opened through the Access driver name, as rowhaul opens them.

usage: pyodbc_copy.py OLD.db NEW.db
"""
import sys

import pyodbc

DRIVER = "Microsoft Access Driver (*.mdb)"


def connect(path):
    connection = pyodbc.connect("DRIVER={%s};DBQ=%s;UID=Admin;" % (DRIVER, path), autocommit=False)
    # Plain byte texts in UTF-8 both ways, as the files hold them.
    connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    connection.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8")
    connection.setencoding(encoding="utf-8")
    return connection


def main(old_path, new_path):
    source = connect(old_path)
    target = connect(new_path)
    rows = source.cursor().execute(
        "SELECT id, region_id, first_name, last_name, notes, born, balance, status "
        "FROM customers ORDER BY id").fetchall()
    converted = [
        (r[0], r[1], r[2], r[3], r[2] + " " + r[3], r[4], r[5], r[6], r[7],
         "active" if r[7] == "A" else "inactive")
        for r in rows]
    cursor = target.cursor()
    cursor.executemany("INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", converted)
    target.commit()
    target.close()
    source.close()
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))

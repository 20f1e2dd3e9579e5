"""Reads and writes a SQLite file through pyodbc and the stand-in Access driver, the way an
ODBC client other than rowhaul would (pyodbc goes through unixODBC's wide-character calls and
binds texts as wide characters, bytes as binary)."""
import os
import sqlite3
import sys
import tempfile

import pyodbc

DRIVER = "DRIVER={Microsoft Access Driver (*.mdb)};"

with tempfile.TemporaryDirectory() as folder:
    shop = os.path.join(folder, "shop.db")
    with sqlite3.connect(shop) as db:
        db.execute("create table Customers(Id integer, Name text)")
        db.execute("insert into Customers values (1, 'Ann'), (2, null)")

    connection = pyodbc.connect(DRIVER + "DBQ=" + shop + ";UID=Admin;PWD=secret;", autocommit=True)
    connection.execute("insert into Customers values (3, 'C:\\data\\Bo')")
    rows = [tuple(row) for row in connection.execute("select Id, Name from Customers order by Id")]
    connection.close()
    expected = [(1, "Ann"), (2, None), (3, "C:\\data\\Bo")]
    if rows != expected:
        sys.exit("read %r, expected %r" % (rows, expected))

    # Parameters, executemany, commit and rollback, as an application uses them.
    connection = pyodbc.connect(DRIVER + "DBQ=" + shop + ";", autocommit=False)
    cursor = connection.cursor()
    long_text = "x'y\\z\"" * 1500
    cursor.executemany("insert into Customers values (?, ?)",
                       [(4, "O'Brien"), (5, long_text), (6, "é☃𝄞"), (7, None), (8, "")])
    connection.commit()
    cursor.execute("insert into Customers values (?, ?)", 9, "rolled back")
    connection.rollback()
    rows = [tuple(row) for row in
            cursor.execute("select Id, Name from Customers where Id > ? order by Id", 3).fetchall()]
    connection.close()
    expected = [(4, "O'Brien"), (5, long_text), (6, "é☃𝄞"), (7, None), (8, "")]
    if rows != expected:
        sys.exit("read %r, expected %r" % (rows, expected))

    # Bytes go in as a binary parameter and come back as bytes: the column is described as
    # binary. A dangling reference is refused as an integrity error.
    with sqlite3.connect(shop) as db:
        db.execute("create table owners(id integer primary key)")
        db.execute("insert into owners values (1)")
        db.execute("create table pictures(id integer primary key, data blob,"
                   " owner integer references owners(id))")
    connection = pyodbc.connect(DRIVER + "DBQ=" + shop + ";", autocommit=True)
    picture = bytes([0, 255, 0, 10, 13]) + bytes(range(256)) * 40
    connection.execute("insert into pictures(data, owner) values (?, ?)", picture, 1)
    rows = [tuple(row) for row in connection.execute("select id, data from pictures")]
    if rows != [(1, picture)]:
        sys.exit("read %r, expected the picture's bytes" % rows[:1])
    try:
        connection.execute("insert into pictures(data, owner) values (?, ?)", picture, 99)
        sys.exit("a row referring to a missing owner was written")
    except pyodbc.IntegrityError:
        pass
    connection.close()

    missing = os.path.join(folder, "missing.db")
    try:
        pyodbc.connect(DRIVER + "DBQ=" + missing + ";")
        sys.exit("connected to a missing file")
    except pyodbc.Error as error:
        if "Could not find file" not in str(error):
            sys.exit("unexpected diagnostic: %s" % error)
    if os.path.exists(missing):
        sys.exit("the connect created " + missing)

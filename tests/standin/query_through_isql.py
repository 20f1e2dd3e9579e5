"""Queries a SQLite file through unixODBC's isql and the stand-in Access driver, as a user at a
terminal would: rows come back, statements change the file, and a missing file is refused with
the driver's message."""
import os
import sqlite3
import subprocess
import sys
import tempfile

DRIVER = "DRIVER={Microsoft Access Driver (*.mdb)};"


def isql(connect_string, commands):
    return subprocess.run(["isql", "-v", "-b", "-d|", "-k", connect_string], input=commands,
                          capture_output=True, text=True)


with tempfile.TemporaryDirectory() as folder:
    shop = os.path.join(folder, "shop.db")
    with sqlite3.connect(shop) as db:
        db.execute("create table Customers(Id integer, Name text)")
        db.execute("insert into Customers values (1, 'O''Brien'), (2, null)")

    result = isql(DRIVER + "DBQ=" + shop + ";",
                  "insert into Customers values (3, 'C:\\data\\Bo')\n"
                  "select Id, Name from Customers order by Id\n")
    if result.returncode != 0:
        sys.exit("isql failed: %s%s" % (result.stdout, result.stderr))
    for row in ("1|O'Brien", "2|", "3|C:\\data\\Bo"):
        if row not in result.stdout.splitlines():
            sys.exit("row %r missing from isql's output:\n%s" % (row, result.stdout))
    with sqlite3.connect(shop) as db:
        if db.execute("select count(*) from Customers").fetchone() != (3,):
            sys.exit("the insert did not reach the file")

    missing = os.path.join(folder, "missing.db")
    result = isql(DRIVER + "DBQ=" + missing + ";", "")
    if result.returncode == 0 or "Could not find file" not in result.stdout + result.stderr:
        sys.exit("isql connected to a missing file: %s%s" % (result.stdout, result.stderr))
    if os.path.exists(missing):
        sys.exit("the connect created " + missing)

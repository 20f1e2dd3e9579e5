"""Runs the benchmark's copies of a customers table several ways on the same data, the same
disk and the same machine in one run, checks every result, and prints per section one table
of rows per second, paired ratios and peak memory, then the targets. Two sections: SQLite ->
SQLite through the stand-in driver, and SQLite -> PostgreSQL into a private server. Started
by bench/run, which builds the tool first; see bench/README.md.
"""
import argparse
import collections
import hashlib
import os
import re
import shlex
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

import private_postgres

HERE = os.path.dirname(os.path.abspath(__file__))
SQL = os.path.join(HERE, "sql")
TIME = "/usr/bin/time"
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-pyodbc
# pgloader's settings for the tuned line: the fastest on the development machine (see
# README.md); --pgloader-tuned tries others.
PGLOADER_TUNED = "workers = 4, concurrency = 2, batch rows = 10000"
# The server's own settings beside fsync off: no checkpoint falls inside a timed run (every
# run starts after one).
POSTGRES_SETTINGS = ["max_wal_size=8GB", "checkpoint_timeout=1h"]
OLD_COLUMNS = "id, region_id, first_name, last_name, notes, born, balance, status, legacy_code"
NEW_COLUMNS = ("id, region_id, first_name, last_name, full_name, notes, born, balance, status, "
               "status_label")

Outcome = collections.namedtuple("Outcome", "seconds peak ok note")


def sql_file(name):
    with open(os.path.join(SQL, name), encoding="utf-8") as f:
        return f.read()


def sql_text(value):
    return "'" + value.replace("'", "''") + "'"


def run_sqlite(database, script, check=True):
    result = subprocess.run(["sqlite3", "-bail", "-batch", database], input=script, text=True,
                            capture_output=True)
    if check and result.returncode != 0:
        sys.exit("sqlite3 failed on %s: %s" % (database, result.stderr.strip()))
    return result.stdout.strip()


def old_database(work, rows):
    """The old database of a row count, made when missing and kept between benchmark runs
    while its recipe is unchanged."""
    folder = os.path.join(work, "rows-%d" % rows)
    os.makedirs(folder, exist_ok=True)
    old = os.path.join(folder, "old.db")
    recipe = sql_file("old_schema.sql") + sql_file("fill.sql")
    stamp = hashlib.sha256(("%d\n%s" % (rows, recipe)).encode()).hexdigest()
    stamp_file = old + ".stamp"
    have = open(stamp_file).read() if os.path.exists(stamp_file) else ""
    if have != stamp or not os.path.exists(old):
        started = time.perf_counter()
        for path in (old, stamp_file):
            if os.path.exists(path):
                os.remove(path)
        run_sqlite(old, sql_file("old_schema.sql") + ".parameter set @rows %d\n" % rows +
                   sql_file("fill.sql"))
        with open(stamp_file, "w") as f:
            f.write(stamp)
        print("made %s (%d rows) in %.1f s" % (old, rows, time.perf_counter() - started),
              file=sys.stderr, flush=True)
    return folder, old


def target_select():
    """The SELECT of sql/target_select.sql on one line, reading the old table by its own name."""
    select = sql_file("target_select.sql").replace("old.customers", "customers")
    return " ".join(line for line in select.splitlines() if not line.startswith("--"))


class Tool:
    """One rowhaul build to measure: its binary and the ODBC registration beside it."""

    def __init__(self, label, build):
        self.label = label
        self.rowhaul = os.path.join(build, "rowhaul")
        self.odbc = {"ODBCSYSINI": os.path.join(build, "odbc"),
                     "ODBCINI": os.path.join(build, "odbc", "odbc.ini")}

    def name(self, what=""):
        return "rowhaul" + (" [%s]" % self.label if self.label else "") + what


class Way:
    """One way of doing a section's copy. command and stdin_text are functions of the
    workload; target names the database a PostgreSQL way fills ("plain" or "reshaped")."""

    def __init__(self, name, command, environment=None, stdin_text=None, target="plain",
                 max_rows=None, tool=None):
        self.name = name
        self.command = command
        self.environment = environment or {}
        self.stdin_text = stdin_text
        self.target = target
        self.max_rows = max_rows
        self.tool = tool  # the Tool of a rowhaul line that targets are judged for
        self.results = {}  # rows -> [Outcome], one per round


# ---------------------------------------------------------------------------------------
# SQLite -> SQLite


class SqliteWorkload:
    """The files of one row count: the old database, an empty new one copied for every run,
    and the digest of the expected result."""

    def __init__(self, work, rows):
        self.rows = rows
        self.folder, self.old = old_database(work, rows)
        self.empty = os.path.join(self.folder, "new-empty.db")
        self.target = os.path.join(self.folder, "new.db")
        self.expected = None

    def prepare(self):
        if os.path.exists(self.empty):
            os.remove(self.empty)
        run_sqlite(self.empty, sql_file("new_schema.sql"))
        # The expected result is what one INSERT ... SELECT inside SQLite makes.
        self.fresh_target()
        run_sqlite(self.target, sqlite_ceiling_script(self.old))
        self.expected = sqlite_checksum(self.target)

    def fresh_target(self):
        for suffix in ("", "-journal", "-wal", "-shm"):
            if os.path.exists(self.target + suffix):
                os.remove(self.target + suffix)
        shutil.copyfile(self.empty, self.target)

    def reset(self, way):
        self.fresh_target()

    def check(self, way, log):
        got = sqlite_checksum(self.target)
        if got == self.expected:
            return True, ""
        log.write("checksum %s, expected %s\n%s\n" % (got, self.expected,
                                                     self.first_differences()))
        return False, "content differs (rows: %s of %s)" % (got.split()[0],
                                                            self.expected.split()[0])

    def first_differences(self, limit=3):
        """A few rows that differ from the expected result, to say what went wrong."""
        expected = os.path.join(self.folder, "expected.db")
        if os.path.exists(expected):
            os.remove(expected)
        shutil.copyfile(self.empty, expected)
        run_sqlite(expected, sqlite_ceiling_script(self.old))
        query = ("ATTACH %s AS want;\n.mode quote\n"
                 "SELECT 'got', * FROM (SELECT * FROM main.customers EXCEPT "
                 "SELECT * FROM want.customers) LIMIT %d;\n"
                 "SELECT 'want', * FROM (SELECT * FROM want.customers EXCEPT "
                 "SELECT * FROM main.customers) LIMIT %d;\n" % (sql_text(expected), limit, limit))
        text = run_sqlite(self.target, query, check=False)
        os.remove(expected)
        return text

    def finish(self):
        self.fresh_target()


def sqlite_ceiling_script(old):
    return ("ATTACH %s AS old;\nBEGIN;\nINSERT INTO customers\n%s;\nCOMMIT;\n"
            % (sql_text(old), sql_file("target_select.sql").strip()))


def sqlite_checksum(database):
    return run_sqlite(database, sql_file("checksum.sql"))


def sqlite_ways(build, tools, commit_each_rows):
    reference = tools[0]
    script = os.path.join(HERE, "customers.rhs")

    def dump_pipeline(w):
        return ["bash", "-o", "pipefail", "-c",
                "{ echo 'BEGIN;'; sqlite3 -batch %s %s %s; echo 'COMMIT;'; } | sqlite3 -bail -batch %s"
                % (shlex.quote(w.old), shlex.quote(".mode insert customers"),
                   shlex.quote(target_select()), shlex.quote(w.target))]

    ways = [
        Way("sqlite3 INSERT ... SELECT (ceiling)",
            lambda w: ["sqlite3", "-bail", "-batch", w.target],
            stdin_text=lambda w: sqlite_ceiling_script(w.old)),
        Way("sqlite3 .mode insert piped to sqlite3", dump_pipeline),
        Way("pyodbc executemany, one transaction",
            lambda w: [PYTHON, os.path.join(HERE, "pyodbc_copy.py"), w.old, w.target],
            environment=reference.odbc),
        Way("SQLite C API row by row, no ODBC",
            lambda w: [os.path.join(build, "bench-direct-copy"), w.old, w.target]),
    ]
    for tool in tools:
        ways.append(Way(tool.name(), lambda w, t=tool: [t.rowhaul, w.old, w.target, script],
                        environment=tool.odbc, tool=tool))
        if commit_each_rows:
            ways.append(Way(tool.name(", ROWHAUL_COMMIT_ROWS=1"),
                            lambda w, t=tool: [t.rowhaul, w.old, w.target, script],
                            environment=dict(tool.odbc, ROWHAUL_COMMIT_ROWS="1"),
                            max_rows=commit_each_rows))
    return ways


def sqlite_targets(section, out):
    ceiling, pyodbc = section.way("sqlite3 INSERT"), section.way("pyodbc")
    for rows in section.row_counts:
        for rowhaul in section.rowhaul_ways():
            if not rowhaul.results.get(rows):
                continue
            slower = paired_ratio(rowhaul, ceiling, rows)
            out.write(target_line("SQLite -> SQLite, %d rows: %s within 2.5x of INSERT ... "
                                  "SELECT" % (rows, rowhaul.name), slower, "%.2fx slower",
                                  lambda r: r <= 2.5))
            faster = paired_ratio(pyodbc, rowhaul, rows)
            out.write(target_line("SQLite -> SQLite, %d rows: %s at least 2x the pyodbc "
                                  "script" % (rows, rowhaul.name), faster, "%.2fx",
                                  lambda r: r >= 2))
    memory_targets(section, out)


# ---------------------------------------------------------------------------------------
# SQLite -> PostgreSQL


class PostgresWorkload:
    """One row count against the private server: the old database (the SQLite section's),
    two target databases, "plain" with the old table's nine columns and "reshaped" with the
    new table, and the checksum each must show after a run."""

    def __init__(self, work, rows, server, tuned):
        self.rows = rows
        self.server = server
        self.tuned = tuned
        self.folder, self.old = old_database(work, rows)
        self.pgloader_root = os.path.join(self.folder, "pgloader")
        self.expected = {}

    def prepare(self):
        for database, schema in (("plain", "old_schema.sql"), ("reshaped", "new_schema.sql")):
            self.server.run("postgres", "drop database if exists %s; create database %s;"
                            % (database, database))
            self.server.run(database, postgres_schema(schema))
        os.makedirs(self.pgloader_root, exist_ok=True)
        write_unnest_inserts(self.old, self.inserts_file)
        for name, settings in (("default", ""), ("tuned", self.tuned)):
            with open(self.load_file(name), "w") as f:
                f.write("load database\n  from sqlite://%s\n  into %s\n  with data only%s\n"
                        "  including only table names like 'customers';\n"
                        % (self.old, self.server.pgloader_target("plain"),
                           ", " + settings if settings else ""))
        # The expected results are what \copy of sqlite3's CSV output makes.
        for database, select in (("plain", "select %s from customers order by id" % OLD_COLUMNS),
                                 ("reshaped", target_select())):
            result = subprocess.run(["bash", "-o", "pipefail", "-c",
                                     copy_pipeline(self.old, select, self.server, database)],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit("bench: the expected %s table could not be made: %s"
                         % (database, result.stderr.strip()))
            self.expected[database] = self.checksum(database)
            self.server.run(database, "create table expected as table customers;")

    def load_file(self, name):
        return os.path.join(self.pgloader_root, "customers-%s.load" % name)

    @property
    def inserts_file(self):
        return os.path.join(self.folder, "inserts.sql")

    def reset(self, way):
        self.server.run(way.target, "truncate customers; checkpoint;")

    def checksum(self, database):
        columns = OLD_COLUMNS if database == "plain" else NEW_COLUMNS
        # Every column in a fixed order in the row's text form (which tells NULL from ''),
        # hashed to 64 bits; the sum over the rows of a table whose key is unique changes with
        # any value, and the server computes it in parallel (an ordered md5 over string_agg
        # of all rows takes several times longer).
        return self.server.run(database, "select count(*) || ' ' || coalesce(sum("
                                         "hashtextextended(row(%s)::text, 0)::numeric), 0) "
                                         "from customers" % columns)

    def check(self, way, log):
        got = self.checksum(way.target)
        if got == self.expected[way.target]:
            return True, ""
        differences = self.server.run(
            way.target, "(select 'got', * from (table customers except table expected) g "
                        "limit 3) union all (select 'want', * from (table expected except "
                        "table customers) w limit 3)")
        log.write("checksum %s, expected %s\n%s\n" % (got, self.expected[way.target],
                                                      differences))
        return False, "content differs (rows: %s of %s)" % (
            got.split()[0], self.expected[way.target].split()[0])

    def finish(self):
        for database in ("plain", "reshaped"):
            self.server.run(database, "truncate customers;")


def postgres_schema(name):
    """A SQLite schema of the benchmark for PostgreSQL: the same columns, the birth date typed
    as a date, so that every value that arrives wrong shows in the checksum or fails."""
    schema, changed = re.subn(r"\bborn(\s+)TEXT\b", r"born\1DATE", sql_file(name))
    if changed != 1:
        sys.exit("bench: %s no longer has the column born TEXT" % name)
    return schema


# The target table's column types in the old table's column order, for write_unnest_inserts.
PLAIN_ARRAY_TYPES = ("int4", "int4", "varchar", "varchar", "text", "date", "numeric", "bpchar",
                     "varchar")
UNNEST_ROWS = 1000


def write_unnest_inserts(old, path):
    """The old rows as SQL for psql: in one transaction, one "insert into customers select *
    from unnest('{...}'::int4[], ...)" per 1000 rows, a column's values in one array literal.
    psql running this file shows what inserting these rows by INSERT costs the server with
    next to no client work (no driver, nine literals per 1000 rows), beside what COPY costs
    it: COPY writes rows to the table in multi-row batches, an INSERT one row at a time."""
    def element(value):
        if value is None:
            return "NULL"
        return '"' + str(value).replace("\\", "\\\\").replace('"', '\\"') + '"'
    rows = sqlite3.connect(old).execute(
        "select %s from customers order by id" % OLD_COLUMNS).fetchall()
    casts = ",".join("%s::" + name + "[]" for name in PLAIN_ARRAY_TYPES)
    with open(path, "w", encoding="utf-8") as f:
        f.write("begin;\n")
        for first in range(0, len(rows), UNNEST_ROWS):
            columns = zip(*rows[first:first + UNNEST_ROWS])
            arrays = tuple(sql_text("{" + ",".join(map(element, c)) + "}") for c in columns)
            f.write("insert into customers select * from unnest(" + casts % arrays + ");\n")
        f.write("commit;\n")


def copy_pipeline(old, select, server, database):
    psql = " ".join(shlex.quote(a) for a in server.psql_argv(database))
    return "sqlite3 -csv %s %s | %s -c %s" % (shlex.quote(old), shlex.quote(select), psql,
                                               shlex.quote("\\copy customers from stdin csv"))


def postgres_ways(build, tools, server, pyodbc_rows):
    reference = tools[0]
    target = "odbc:" + server.connect_string("plain")
    plain_script = os.path.join(HERE, "customers_plain.rhs")
    reshape_script = os.path.join(HERE, "customers.rhs")
    pgloader = lambda w, name: ["pgloader", "--root-dir", w.pgloader_root, w.load_file(name)]
    ways = [
        Way("sqlite3 -csv | psql \\copy (ceiling)",
            lambda w: ["bash", "-o", "pipefail", "-c",
                       copy_pipeline(w.old, "select %s from customers order by id" % OLD_COLUMNS,
                                     server, "plain")]),
        Way("pgloader, defaults", lambda w: pgloader(w, "default")),
        Way("pgloader, tuned", lambda w: pgloader(w, "tuned")),
    ]
    if pyodbc_rows:
        ways.append(Way("pyodbc executemany, one transaction",
                        lambda w: [PYTHON, os.path.join(HERE, "pyodbc_copy.py"), "--plain", w.old,
                                   target],
                        environment=reference.odbc, max_rows=pyodbc_rows))
    ways.append(Way("psql, unnest inserts from a file (reference)",
                    lambda w: server.psql_argv("plain") + ["-f", w.inserts_file]))
    ways.append(Way("C, 100-row prepared inserts (reference)",
                    lambda w: [os.path.join(build, "bench-batch-insert"), w.old,
                               server.connect_string("plain"), "100"],
                    environment=reference.odbc))
    for tool in tools:
        ways.append(Way(tool.name(), lambda w, t=tool: [t.rowhaul, w.old, target, plain_script],
                        environment=tool.odbc, tool=tool))
        ways.append(Way(tool.name(", reshaping (customers.rhs)"),
                        lambda w, t=tool: [t.rowhaul, w.old,
                                           "odbc:" + server.connect_string("reshaped"),
                                           reshape_script],
                        environment=tool.odbc, target="reshaped", tool=tool))
    return ways


def postgres_targets(section, out):
    ceiling, tuned = section.way("sqlite3 -csv"), section.way("pgloader, tuned")
    for rows in section.row_counts:
        for rowhaul in section.rowhaul_ways():
            if rowhaul.target != "plain" or not rowhaul.results.get(rows):
                continue
            faster = paired_ratio(tuned, rowhaul, rows)
            out.write(target_line("SQLite -> PostgreSQL, %d rows: %s at least as fast as "
                                  "pgloader tuned" % (rows, rowhaul.name), faster, "%.2fx",
                                  lambda r: r >= 1))
            slower = paired_ratio(rowhaul, ceiling, rows)
            out.write(target_line("SQLite -> PostgreSQL, %d rows: %s within 2x of the \\copy "
                                  "ceiling" % (rows, rowhaul.name), slower, "%.2fx slower",
                                  lambda r: r <= 2))
    memory_targets(section, out)


# ---------------------------------------------------------------------------------------
# Rounds, ratios, tables


class Section:
    def __init__(self, title, row_counts, ways, workload, targets):
        self.title = title
        self.row_counts = row_counts
        self.ways = ways
        self.workload = workload  # a function of the row count
        self.targets = targets

    def way(self, prefix):
        return next(w for w in self.ways if w.name.startswith(prefix))

    def rowhaul_ways(self):
        return [w for w in self.ways if w.tool]

    def run(self, runs, log):
        for rows in self.row_counts:
            workload = self.workload(rows)
            workload.prepare()
            chosen = [w for w in self.ways if w.max_rows is None or rows <= w.max_rows]
            # Rounds of every way in turn, so a drift of the machine falls on all alike.
            for round_number in range(runs):
                for way in chosen:
                    outcome = run_once(way, workload, log)
                    way.results.setdefault(rows, []).append(outcome)
                    print("%7d rows, run %d: %-50s %8.2f s %s" % (
                        rows, round_number + 1, way.name, outcome.seconds,
                        "ok" if outcome.ok else "FAILED (" + outcome.note + ")"), flush=True)
            workload.finish()

    def failed(self):
        return any(not o.ok for w in self.ways for runs in w.results.values() for o in runs)


def run_once(way, workload, log):
    workload.reset(way)
    with tempfile.NamedTemporaryFile("r", suffix=".time") as measured:
        environment = dict(os.environ, **way.environment)
        argv = [TIME, "-f", "%M", "-o", measured.name] + way.command(workload)
        stdin = way.stdin_text(workload) if way.stdin_text else None
        started = time.perf_counter()
        result = subprocess.run(argv, env=environment, input=stdin, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - started
        lines = measured.read().split()
        peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    log.write("== %s, %d rows: status %d, %.3f s, %d KiB\n%s%s" % (
        way.name, workload.rows, result.returncode, seconds, peak, result.stdout[-4000:],
        result.stderr[-4000:]))
    if result.returncode != 0:
        return Outcome(seconds, peak, False, "exit status %d" % result.returncode)
    ok, note = workload.check(way, log)
    log.flush()
    return Outcome(seconds, peak, ok, note)


def paired_ratio(slow, fast, rows):
    """The median over the rounds of slow's time divided by fast's in the same round (fast's
    rows/s over slow's); None when no round has both right."""
    pairs = zip(slow.results.get(rows, []), fast.results.get(rows, []))
    ratios = [s.seconds / f.seconds for s, f in pairs if s.ok and f.ok and f.seconds > 0]
    return statistics.median(ratios) if ratios else None


def target_line(what, ratio, form, met):
    if ratio is None:
        return "%s: not judged (a run FAILED)\n" % what
    return "%s: %s, %s\n" % (what, form % ratio, "met" if met(ratio) else "NOT met")


def memory_targets(section, out):
    for rowhaul in section.rowhaul_ways():
        measured = [(rows, rowhaul.results.get(rows)) for rows in section.row_counts]
        measured = [(rows, max(o.peak for o in runs)) for rows, runs in measured
                    if runs and all(o.ok for o in runs)]
        if len(measured) < 2:
            continue
        (small, low), (large, high) = measured[0], measured[-1]
        growth = high / low - 1
        out.write("%s: %s peak memory, %d rows against %d rows: %+.1f%%, %s\n" % (
            section.title, rowhaul.name, large, small, 100 * growth,
            "met" if growth <= 0.10 else "NOT met"))


def print_table(section, out):
    head = ("rows", "way", "rows/s (median)", "rowhaul vs it", "peak RSS MiB", "runs",
            "verified")
    table = [head]
    reference = section.rowhaul_ways()[0]
    for rows in section.row_counts:
        for way in section.ways:
            runs = way.results.get(rows)
            if not runs:
                continue
            ok = all(o.ok for o in runs)
            rate = statistics.median(rows / o.seconds for o in runs)
            ratio = paired_ratio(way, reference, rows) if ok else None
            notes = sorted({o.note for o in runs if o.note})
            table.append((str(rows), way.name, "%.0f" % rate if ok else "FAILED",
                          "%.2fx" % ratio if ratio else "-",
                          "%.1f" % (max(o.peak for o in runs) / 1024.0), str(len(runs)),
                          "ok" if ok else "FAILED: " + "; ".join(notes)))
    widths = [max(len(row[i]) for row in table) for i in range(len(head))]
    align = ["r", "l", "r", "r", "r", "r", "l"]
    for n, row in enumerate(table):
        cells = [c.rjust(w) if a == "r" else c.ljust(w) for c, w, a in zip(row, widths, align)]
        out.write("| " + " | ".join(cells) + " |\n")
        if n == 0:
            out.write("|" + "|".join(("-" * (w + 1)) + (":" if a == "r" else "-")
                                     for w, a in zip(widths, align)) + "|\n")


def tools_of(arguments, build):
    """The rowhaul builds to measure: --tool [NAME=]FOLDER, a build folder or a source tree
    (built here into <build>/tool-NAME, so that nothing is written into the other tree);
    this tree's build when none is given."""
    if not arguments:
        return [Tool("", build)]
    tools = []
    for argument in arguments:
        label, _, folder = argument.rpartition("=")
        folder = os.path.abspath(folder)
        if not os.path.exists(os.path.join(folder, "rowhaul")):
            if not os.path.exists(os.path.join(folder, "CMakeLists.txt")):
                sys.exit("bench: %s is neither a build folder with rowhaul nor a source tree"
                         % folder)
            label = label or os.path.basename(folder)
            source, folder = folder, os.path.join(build, "tool-" + label)
            print("building %s in %s" % (source, folder), file=sys.stderr, flush=True)
            subprocess.run([os.path.join(HERE, "build-tool"), folder, source], check=True,
                           stdout=subprocess.DEVNULL)
        if not os.path.exists(os.path.join(folder, "odbc", "odbcinst.ini")):
            sys.exit("bench: %s/odbc/odbcinst.ini is missing" % folder)
        tools.append(Tool(label or (folder if len(arguments) > 1 else ""), folder))
    if len({t.label for t in tools}) != len(tools):
        sys.exit("bench: give every --tool its own name (NAME=FOLDER)")
    return tools


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True,
                        help="Release build of this tree (the benchmark's helpers)")
    parser.add_argument("--tool", action="append", metavar="[NAME=]FOLDER",
                        help="a rowhaul build folder, or a source tree to build, to measure; "
                             "repeat to measure several side by side, the first the "
                             "reference (default: --build)")
    parser.add_argument("--sections", default="sqlite,postgres",
                        help="sections to run (default sqlite,postgres)")
    parser.add_argument("--rows", default="100000,1000000",
                        help="comma-separated row counts of the SQLite section "
                             "(default 100000,1000000)")
    parser.add_argument("--pg-rows", default="100000,1000000",
                        help="comma-separated row counts of the PostgreSQL section "
                             "(default 100000,1000000)")
    parser.add_argument("--runs", type=int, default=3, help="rounds (default 3)")
    parser.add_argument("--commit-each-rows", type=int, default=0, metavar="N",
                        help="adds rowhaul with a commit after every row to the SQLite "
                             "section, for row counts up to N (off by default: slow)")
    parser.add_argument("--pyodbc-rows", type=int, default=100000, metavar="N",
                        help="largest row count for the pyodbc script in the PostgreSQL "
                             "section (default 100000, 0 leaves it out: it inserts row by row)")
    parser.add_argument("--pgloader-tuned", default=PGLOADER_TUNED,
                        help="pgloader's WITH options of the tuned line (default '%s')"
                             % PGLOADER_TUNED)
    parser.add_argument("--work", help="data folder (default <build>/bench-data)")
    parser.add_argument("--prepare-only", action="store_true",
                        help="make the SQLite data of the first row count, print its old and "
                             "new database paths and stop (used by bench/profile)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "bench-data"))
    os.makedirs(work, exist_ok=True)
    counts = lambda text: [int(n) for n in text.split(",") if n]
    if args.prepare_only:
        workload = SqliteWorkload(work, counts(args.rows)[0])
        workload.prepare()
        workload.fresh_target()
        print(workload.old)
        print(workload.target)
        return 0
    sections = set(args.sections.split(","))
    if not sections <= {"sqlite", "postgres"}:
        sys.exit("bench: --sections takes sqlite and postgres")
    tools = tools_of(args.tool, build)
    started = time.perf_counter()
    log_path = os.path.join(work, "last-run.log")
    done = []
    with open(log_path, "w") as log:
        if "sqlite" in sections:
            section = Section("SQLite -> SQLite", counts(args.rows),
                              sqlite_ways(build, tools, args.commit_each_rows),
                              lambda rows: SqliteWorkload(work, rows), sqlite_targets)
            section.run(args.runs, log)
            done.append(section)
        if "postgres" in sections:
            programs = private_postgres.server_programs()
            if not programs:
                sys.exit("bench: no PostgreSQL server below /usr/lib/postgresql")
            with private_postgres.PrivatePostgres(programs, POSTGRES_SETTINGS) as server:
                section = Section("SQLite -> PostgreSQL", counts(args.pg_rows),
                                  postgres_ways(build, tools, server, args.pyodbc_rows),
                                  lambda rows: PostgresWorkload(work, rows, server,
                                                                args.pgloader_tuned),
                                  postgres_targets)
                section.run(args.runs, log)
            done.append(section)
    for section in done:
        print("\n%s\n" % section.title)
        print_table(section, sys.stdout)
        print()
        section.targets(section, sys.stdout)
    if "postgres" in sections:
        print("\npgloader tuned: with %s" % args.pgloader_tuned)
    print("\nlog of every run: %s" % log_path)
    print("the benchmark took %.1f minutes" % ((time.perf_counter() - started) / 60))
    return 1 if any(s.failed() for s in done) else 0


if __name__ == "__main__":
    sys.exit(main())

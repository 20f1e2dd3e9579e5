"""Runs one conversion of a customers table several ways on the same data and the same disk,
checks every result against the expected rows, and prints one table of rows per second and
peak memory. Started by bench/run, which builds the tool first; see bench/README.md.
"""
import argparse
import hashlib
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SQL = os.path.join(HERE, "sql")
TIME = "/usr/bin/time"
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-pyodbc
ROWHAUL = 4  # rowhaul's place in methods(): the others are compared with it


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


class Workload:
    """The files of one row count: the old database, an empty new one to copy for every
    run, and the digest of the expected result."""

    def __init__(self, work, rows):
        self.rows = rows
        self.folder = os.path.join(work, "rows-%d" % rows)
        os.makedirs(self.folder, exist_ok=True)
        self.old = os.path.join(self.folder, "old.db")
        self.empty = os.path.join(self.folder, "new-empty.db")
        self.target = os.path.join(self.folder, "new.db")
        self.expected = None

    def prepare(self):
        # The old database is kept between benchmark runs while its recipe is unchanged.
        recipe = sql_file("old_schema.sql") + sql_file("fill.sql")
        stamp = hashlib.sha256(("%d\n%s" % (self.rows, recipe)).encode()).hexdigest()
        stamp_file = self.old + ".stamp"
        have = open(stamp_file).read() if os.path.exists(stamp_file) else ""
        if have != stamp or not os.path.exists(self.old):
            started = time.perf_counter()
            for path in (self.old, stamp_file):
                if os.path.exists(path):
                    os.remove(path)
            run_sqlite(self.old, sql_file("old_schema.sql") +
                       ".parameter set @rows %d\n" % self.rows + sql_file("fill.sql"))
            with open(stamp_file, "w") as f:
                f.write(stamp)
            print("made %s (%d rows) in %.1f s" % (self.old, self.rows,
                                                   time.perf_counter() - started),
                  file=sys.stderr, flush=True)
        if os.path.exists(self.empty):
            os.remove(self.empty)
        run_sqlite(self.empty, sql_file("new_schema.sql"))
        # The expected result is what one INSERT ... SELECT inside SQLite makes.
        self.fresh_target()
        run_sqlite(self.target, ceiling_script(self.old))
        self.expected = checksum(self.target)

    def fresh_target(self):
        for suffix in ("", "-journal", "-wal", "-shm"):
            if os.path.exists(self.target + suffix):
                os.remove(self.target + suffix)
        shutil.copyfile(self.empty, self.target)


def ceiling_script(old):
    return ("ATTACH %s AS old;\nBEGIN;\nINSERT INTO customers\n%s;\nCOMMIT;\n"
            % (sql_text(old), sql_file("target_select.sql").strip()))


def checksum(database):
    return run_sqlite(database, sql_file("checksum.sql"))


def first_differences(workload, limit=3):
    """A few rows that differ from the expected result, to say what went wrong."""
    expected = os.path.join(workload.folder, "expected.db")
    if os.path.exists(expected):
        os.remove(expected)
    shutil.copyfile(workload.empty, expected)
    run_sqlite(expected, ceiling_script(workload.old))
    query = ("ATTACH %s AS want;\n.mode quote\n"
             "SELECT 'got', * FROM (SELECT * FROM main.customers EXCEPT "
             "SELECT * FROM want.customers) LIMIT %d;\n"
             "SELECT 'want', * FROM (SELECT * FROM want.customers EXCEPT "
             "SELECT * FROM main.customers) LIMIT %d;\n" % (sql_text(expected), limit, limit))
    text = run_sqlite(workload.target, query, check=False)
    os.remove(expected)
    return text


class Method:
    def __init__(self, name, command, environment=None, stdin_text=None, max_rows=None,
                 shell=False):
        self.name = name
        self.command = command  # a function of the workload giving the argument list
        self.environment = environment or {}
        self.stdin_text = stdin_text  # a function of the workload, or None
        self.max_rows = max_rows
        self.shell = shell
        self.results = {}  # rows -> list of (seconds, peak KiB, ok, note)


def methods(build, commit_each_rows):
    rowhaul = os.path.join(build, "rowhaul")
    odbc = {"ODBCSYSINI": os.path.join(build, "odbc"),
            "ODBCINI": os.path.join(build, "odbc", "odbc.ini")}
    script = os.path.join(HERE, "customers.rhs")

    def dump_pipeline(w):
        select = sql_file("target_select.sql").replace("old.customers", "customers")
        select = " ".join(line for line in select.splitlines() if not line.startswith("--"))
        return ["bash", "-o", "pipefail", "-c",
                "{ echo 'BEGIN;'; sqlite3 -batch %s %s %s; echo 'COMMIT;'; } | sqlite3 -bail -batch %s"
                % (shlex.quote(w.old), shlex.quote(".mode insert customers"),
                   shlex.quote(select), shlex.quote(w.target))]

    return [
        Method("sqlite3 INSERT ... SELECT (ceiling)",
               lambda w: ["sqlite3", "-bail", "-batch", w.target],
               stdin_text=lambda w: ceiling_script(w.old)),
        Method("sqlite3 .mode insert piped to sqlite3", dump_pipeline),
        Method("pyodbc executemany, one transaction",
               lambda w: [PYTHON, os.path.join(HERE, "pyodbc_copy.py"), w.old, w.target],
               environment=odbc),
        Method("SQLite C API row by row, no ODBC",
               lambda w: [os.path.join(build, "bench-direct-copy"), w.old, w.target]),
        Method("rowhaul", lambda w: [rowhaul, w.old, w.target, script], environment=odbc),
        Method("rowhaul, ROWHAUL_COMMIT_ROWS=1", lambda w: [rowhaul, w.old, w.target, script],
               environment=dict(odbc, ROWHAUL_COMMIT_ROWS="1"), max_rows=commit_each_rows),
    ]


def run_once(method, workload, log):
    workload.fresh_target()
    with tempfile.NamedTemporaryFile("r", suffix=".time") as measured:
        environment = dict(os.environ, **method.environment)
        argv = [TIME, "-f", "%M", "-o", measured.name] + method.command(workload)
        stdin = method.stdin_text(workload) if method.stdin_text else None
        started = time.perf_counter()
        result = subprocess.run(argv, env=environment, input=stdin, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - started
        lines = measured.read().split()
        peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    log.write("== %s, %d rows: status %d, %.3f s, %d KiB\n%s%s" % (
        method.name, workload.rows, result.returncode, seconds, peak, result.stdout[-4000:],
        result.stderr[-4000:]))
    if result.returncode != 0:
        return seconds, peak, False, "exit status %d" % result.returncode
    got = checksum(workload.target)
    if got != workload.expected:
        log.write("checksum %s, expected %s\n%s\n" % (got, workload.expected,
                                                     first_differences(workload)))
        return seconds, peak, False, "content differs (rows: %s of %s)" % (
            got.split()[0], workload.expected.split()[0])
    return seconds, peak, True, ""


def summary(method, rows):
    runs = method.results.get(rows)
    if not runs:
        return None
    ok = all(r[2] for r in runs)
    rate = statistics.median(rows / r[0] for r in runs)
    peak = max(r[1] for r in runs)
    notes = sorted({r[3] for r in runs if r[3]})
    return {"ok": ok, "rate": rate, "peak": peak, "runs": len(runs), "notes": notes}


def print_table(all_methods, row_counts, out):
    head = ("rows", "method", "rows/s (median)", "rowhaul vs it", "peak RSS MiB", "runs",
            "verified")
    table = [head]
    for rows in row_counts:
        reference = summary(all_methods[ROWHAUL], rows)
        for method in all_methods:
            s = summary(method, rows)
            if s is None:
                continue
            ratio = "-"
            if reference and reference["ok"] and s["ok"] and s["rate"] > 0:
                ratio = "%.2fx" % (reference["rate"] / s["rate"])
            table.append((str(rows), method.name, "%.0f" % s["rate"] if s["ok"] else "FAILED",
                          ratio, "%.1f" % (s["peak"] / 1024.0), str(s["runs"]),
                          "ok" if s["ok"] else "FAILED: " + "; ".join(s["notes"])))
    widths = [max(len(row[i]) for row in table) for i in range(len(head))]
    align = ["r", "l", "r", "r", "r", "r", "l"]
    for n, row in enumerate(table):
        cells = [c.rjust(w) if a == "r" else c.ljust(w) for c, w, a in zip(row, widths, align)]
        out.write("| " + " | ".join(cells) + " |\n")
        if n == 0:
            out.write("|" + "|".join(("-" * (w + 1)) + (":" if a == "r" else "-")
                                     for w, a in zip(widths, align)) + "|\n")


def print_targets(all_methods, row_counts, out):
    ceiling, dump, pyodbc, rowhaul = (all_methods[0], all_methods[1], all_methods[2],
                                      all_methods[ROWHAUL])

    def verdict(ok):
        return "met" if ok else "NOT met"

    for rows in row_counts:
        r, p, d, c = (summary(m, rows) for m in (rowhaul, pyodbc, dump, ceiling))
        if not (r and r["ok"]):
            out.write("%d rows: rowhaul FAILED, no targets judged\n" % rows)
            continue
        if p and p["ok"]:
            out.write("%d rows: rowhaul at least 2x pyodbc: %.2fx, %s\n" % (
                rows, r["rate"] / p["rate"], verdict(r["rate"] >= 2 * p["rate"])))
        if d and d["ok"]:
            out.write("%d rows: rowhaul ahead of the dump pipeline: %.2fx, %s\n" % (
                rows, r["rate"] / d["rate"], verdict(r["rate"] > d["rate"])))
        if c and c["ok"]:
            out.write("%d rows: rowhaul within 5x of INSERT ... SELECT: %.2fx slower, %s\n" % (
                rows, c["rate"] / r["rate"], verdict(c["rate"] <= 5 * r["rate"])))
    measured = [(rows, summary(rowhaul, rows)) for rows in row_counts]
    measured = [(rows, s) for rows, s in measured if s and s["ok"]]
    if len(measured) >= 2:
        (small, s), (large, l) = measured[0], measured[-1]
        growth = l["peak"] / s["peak"] - 1
        out.write("rowhaul peak memory, %d rows against %d rows: %+.1f%%, %s\n" % (
            large, small, 100 * growth, verdict(growth <= 0.10)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="Release build folder holding rowhaul")
    parser.add_argument("--rows", default="100000,1000000",
                        help="comma-separated row counts (default 100000,1000000)")
    parser.add_argument("--runs", type=int, default=3, help="runs per method (default 3)")
    parser.add_argument("--commit-each-rows", type=int, default=100000,
                        help="largest row count for the commit-per-row run (default 100000)")
    parser.add_argument("--work", help="data folder (default <build>/bench-data)")
    parser.add_argument("--prepare-only", action="store_true",
                        help="make the data of the first row count, print its old and new "
                             "database paths and stop (used by bench/profile)")
    args = parser.parse_args()
    row_counts = [int(n) for n in args.rows.split(",") if n]
    work = os.path.abspath(args.work or os.path.join(args.build, "bench-data"))
    os.makedirs(work, exist_ok=True)
    if args.prepare_only:
        workload = Workload(work, row_counts[0])
        workload.prepare()
        workload.fresh_target()
        print(workload.old)
        print(workload.target)
        return 0
    all_methods = methods(os.path.abspath(args.build), args.commit_each_rows)
    log_path = os.path.join(work, "last-run.log")
    with open(log_path, "w") as log:
        for rows in row_counts:
            workload = Workload(work, rows)
            workload.prepare()
            chosen = [m for m in all_methods if m.max_rows is None or rows <= m.max_rows]
            # Rounds of every method in turn, so a slow drift of the machine hits them alike.
            for round_number in range(args.runs):
                for method in chosen:
                    outcome = run_once(method, workload, log)
                    method.results.setdefault(rows, []).append(outcome)
                    print("%7d rows, run %d: %-38s %8.2f s %s" % (
                        rows, round_number + 1, method.name, outcome[0],
                        "ok" if outcome[2] else "FAILED (" + outcome[3] + ")"), flush=True)
            workload.fresh_target()
    print()
    print_table(all_methods, row_counts, sys.stdout)
    print()
    print_targets(all_methods, row_counts, sys.stdout)
    print("\nlog of every run: %s" % log_path)
    failed = any(not r[2] for m in all_methods for runs in m.results.values() for r in runs)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

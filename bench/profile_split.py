"""Splits a profile of one rowhaul run by where the work is done: the tool's own code, the
ODBC driver manager, the SQLite ODBC driver, SQLite itself and the C/C++ run time, and lists
the functions that cost most. Reads a callgrind output file, or the text of
`perf report --no-children --sort dso,sym --stdio`.

usage: profile_split.py callgrind.out.N | perf-report.txt
"""
import collections
import os
import re
import sys

GROUPS = [
    ("rowhaul: the tool's own code", re.compile(r"^rowhaul$")),
    ("driver manager (libodbc)", re.compile(r"^lib(odbc|odbcinst|ltdl)\.so")),
    ("SQLite ODBC driver (libsqlite3odbc)", re.compile(r"^libsqlite3?odbc")),
    ("Access stand-in (native driver over libsqlite3)", re.compile(r"^librowhaul_access_odbc")),
    ("SQLite (libsqlite3)", re.compile(r"^libsqlite3\.so")),
    ("libc, libstdc++, allocator", re.compile(r"^(libc|libm|libstdc\+\+|libgcc_s|ld-linux)[.-]")),
]


def group_of(obj):
    name = os.path.basename(obj)
    for label, pattern in GROUPS:
        if pattern.search(name):
            return label
    return "other: " + name


def read_callgrind(path):
    """Self cost (the first event, instructions) per (object, function)."""
    names = {"ob": {}, "fn": {}, "fl": {}}
    table_of = {"ob": "ob", "cob": "ob", "fn": "fn", "cfn": "fn", "fl": "fl", "fi": "fl",
                "fe": "fl", "cfi": "fl", "cfl": "fl"}
    cost = collections.Counter()
    obj, fn = "???", "???"
    skip_next_cost = False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            head = line[0]
            if head.isdigit() or head in "+-*":
                if skip_next_cost:
                    skip_next_cost = False
                    continue
                fields = line.split()
                if len(fields) >= 2:
                    cost[(obj, fn)] += int(fields[1])
                continue
            key, sep, value = line.partition("=")
            if not sep:
                continue
            if key == "calls":
                skip_next_cost = True
                continue
            if key not in table_of:
                continue
            match = re.match(r"^\((\d+)\)(?: (.*))?$", value)
            if match:
                table = names[table_of[key]]
                if match.group(2) is not None:
                    table[match.group(1)] = match.group(2)
                value = table.get(match.group(1), "???")
            if key == "ob":
                obj = value
            elif key == "fn":
                fn = value
    return cost


def read_perf_report(path):
    """Shares per (object, function) from perf report's text, scaled to parts per million."""
    cost = collections.Counter()
    row = re.compile(r"^\s*([\d.]+)%\s+(\S+)\s+\[[^\]]*\]\s+(.*)$")
    with open(path, errors="replace") as f:
        for line in f:
            m = row.match(line)
            if m:
                cost[(m.group(2), m.group(3).strip())] += int(float(m.group(1)) * 10000)
    return cost


def main(path):
    with open(path, errors="replace") as f:
        start = f.read(4096)
    cost = read_callgrind(path) if "events:" in start or "creator: callgrind" in start \
        else read_perf_report(path)
    total = sum(cost.values())
    if total == 0:
        sys.exit("no cost found in " + path)
    by_group = collections.Counter()
    by_object = collections.Counter()
    for (obj, _), value in cost.items():
        by_group[group_of(obj)] += value
        by_object[os.path.basename(obj)] += value
    print("where the work is done (self cost, %s in all)" %
          ("{:,} instructions".format(total) if "events:" in start else "samples"))
    for label, value in by_group.most_common():
        print("  %6.2f%%  %s" % (100.0 * value / total, label))
    print("\nby object")
    for name, value in by_object.most_common(12):
        print("  %6.2f%%  %s" % (100.0 * value / total, name))
    print("\ntop functions (self cost)")
    for (obj, fn), value in cost.most_common(25):
        print("  %6.2f%%  %-24s %s" % (100.0 * value / total, os.path.basename(obj)[:24], fn[:110]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])

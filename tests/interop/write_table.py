#!/usr/bin/python3
"""Writes dBASE III tables with python3-dbf for the desk to read.

    write_table.py create TABLE.dbf   a new table with every field type and memos
    write_table.py append TABLE.dbf   adds two records (one with a memo) to a table
    write_table.py rename TABLE.dbf   the first record's NAME becomes "Zed"
"""
import datetime
import sys

import dbf

LONG_MEMO = "".join("line %03d of a memo longer than a block\r\n" % n for n in range(40))


def create(path):
    table = dbf.Table(path, "NAME C(15); CITY C(10); AGE N(3,0); BAL N(9,2); "
                      "BORN D; ACTIVE L; NOTES M", codepage="cp437", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    rows = [
        ("Müller", "Köln", 42, -1234.5, datetime.date(1983, 4, 5), True,
         "Straße ╔═╗\r\nzweite Zeile"),
        ("O'Brien, Pat", "BOSTON", 7, 0, None, False, LONG_MEMO),
        ("Gone", "NOWHERE", 99, 1, datetime.date(2001, 1, 1), None, "deleted memo"),
        ("Ann", "AUSTIN", 30, 12.25, datetime.date(1995, 12, 31), True, ""),
    ]
    for row in rows:
        table.append(row)
    dbf.delete(table[2])
    table.close()


def append(path):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    names = [n.upper() for n in table.field_names]
    for name, note in (("Zoë", "added by python3-dbf ░▒▓"), ("Yves", "")):
        values = {}
        for field in names:
            if field == "NAME":
                values[field.lower()] = name
            elif field == "NOTE":
                values[field.lower()] = note
        table.append(values)
    table.close()


def rename(path):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    with table[0] as record:
        record.name = "Zed"
    table.close()


if __name__ == "__main__":
    {"create": create, "append": append, "rename": rename}[sys.argv[1]](sys.argv[2])

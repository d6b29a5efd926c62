#!/usr/bin/python3
"""Reads a dBASE III table with another dBASE reader and prints what it found, one line a
record in the file's order: "*" for a record marked deleted (else a blank), then each
field as "NAME=value". Text and memos are printed as JSON strings, numbers with the
field's decimals, dates as YYYY-MM-DD, logicals as T or F; an empty value is None, but
a memo field without a memo shows as "" (the readers differ there, and dBASE has no
difference between no memo and an empty one).

    read_table.py dbfread|dbf TABLE.dbf
"""
import datetime
import json
import sys


def show(kind, decimals, value):
    if kind == "M" and value is None:
        value = ""
    if value is None:
        return "None"
    if kind in ("C", "M"):
        return json.dumps(str(value).rstrip(" ") if kind == "C" else str(value),
                          ensure_ascii=False)
    if kind == "N":
        return "%.*f" % (decimals, value)
    if kind == "D":
        return value.isoformat() if isinstance(value, datetime.date) else "None"
    if kind == "L":
        return "T" if value else "F"
    return repr(value)


def with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict",
                        load=True)
    fields = [(f.name, f.type, f.decimal_count) for f in table.fields]
    # dbfread keeps live and deleted records apart; put them back in file order.
    rows = []
    with open(path, "rb") as raw:
        header = raw.read(12)
        count = int.from_bytes(header[4:8], "little")
        start = int.from_bytes(header[8:10], "little")
        length = int.from_bytes(header[10:12], "little")
        flags = []
        for n in range(count):
            raw.seek(start + n * length)
            flags.append(raw.read(1) == b"*")
    live, dead = iter(table.records), iter(table.deleted)
    for deleted in flags:
        record = next(dead) if deleted else next(live)
        rows.append((deleted, [record[name] for name, _, _ in fields]))
    return fields, rows


def with_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        if "437" not in str(table.codepage):
            raise SystemExit("code page read as %s" % table.codepage)
        fields = []
        for name in table.field_names:
            info = table.field_info(name)
            fields.append((name.upper(), chr(info.field_type), info.decimal))
        rows = []
        for record in table:
            values = []
            for (name, kind, _), value in zip(fields, record):
                if kind == "L" and value is not True and value is not False:
                    value = None  # dbf's "unknown"
                values.append(value)
            rows.append((dbf.is_deleted(record), values))
        return fields, rows
    finally:
        table.close()


def main():
    reader, path = sys.argv[1], sys.argv[2]
    fields, rows = (with_dbfread if reader == "dbfread" else with_dbf)(path)
    for deleted, values in rows:
        shown = ["%s=%s" % (name, show(kind, decimals, value))
                 for (name, kind, decimals), value in zip(fields, values)]
        print(("*" if deleted else " ") + " ".join(shown))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The other side of vortel-db's import and export: Debian's python3-vobject reads vCards,
python3-icalendar reads iCalendar, python3-dbf writes tables in a code page. What is read
is printed one line a card or event, fields as NAME=value.

    peers.py vcard FILE.vcf            FN, N, ORG, each TEL and ADR, the mailing flag
    peers.py ical FILE.ics             UID, RECURRENCE-ID, DTSTART, SUMMARY, DESCRIPTION of
                                       each VEVENT
    peers.py table TABLE.dbf CODEPAGE  a table NAME C(20), CITY C(15) with two records
    peers.py read TABLE.dbf            the text fields of each record, decoded by
                                       python3-dbfread in the code page of the table's mark
"""
import json
import sys


def vcard(path):
    import vobject
    with open(path, encoding="utf-8", newline="") as f:
        for card in vobject.readComponents(f.read()):
            shown = ["FN=" + card.fn.value]
            n = card.n.value
            shown.append("N=%s;%s" % (n.family, n.given))
            if hasattr(card, "org"):
                shown.append("ORG=" + ";".join(card.org.value))
            for tel in card.contents.get("tel", []):
                shown.append("TEL=%s %s" % (tel.value, ",".join(tel.params.get("TYPE", []))))
            for adr in card.contents.get("adr", []):
                a = adr.value
                shown.append("ADR=%s;%s;%s;%s" % (a.street, a.city, a.region, a.code))
            if hasattr(card, "x_vortel_mailing"):
                shown.append("MAILING=" + card.x_vortel_mailing.value)
            print(" ".join(shown))


def ical(path):
    import icalendar
    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    for event in cal.walk("VEVENT"):
        start = event.decoded("DTSTART")
        shown = ["UID=" + str(event.get("UID"))]
        if event.get("RECURRENCE-ID") is not None:
            shown.append("RECURRENCE-ID=" + event.decoded("RECURRENCE-ID").isoformat())
        shown += ["DTSTART=" + start.isoformat(),
                 "SUMMARY=" + json.dumps(str(event.get("SUMMARY")), ensure_ascii=False)]
        if event.get("DESCRIPTION") is not None:
            shown.append("DESCRIPTION=" + json.dumps(str(event.get("DESCRIPTION")),
                                                     ensure_ascii=False))
        print(" ".join(shown))


def table(path, codepage):
    import dbf
    t = dbf.Table(path, "NAME C(20); CITY C(15)", codepage=codepage, dbf_type="db3")
    t.open(dbf.READ_WRITE)
    for row in (("Müller", "Zürich"), ("Ñandú", "Málaga")):
        t.append(row)
    t.close()


def read(path):
    import dbfread
    for record in dbfread.DBF(path, char_decode_errors="strict"):
        print(" ".join("%s=%s" % (k, json.dumps(v, ensure_ascii=False))
                       for k, v in record.items() if isinstance(v, str)))


def main():
    kind = sys.argv[1]
    if kind == "vcard":
        vcard(sys.argv[2])
    elif kind == "ical":
        ical(sys.argv[2])
    elif kind == "read":
        read(sys.argv[2])
    elif kind == "table":
        table(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit("unknown request " + kind)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Contacts and appointments between the desk's tables and a real CardDAV/CalDAV server.

Starts Radicale on 127.0.0.1 on a free port with a storage folder of its own, syncs its
collections with two vdirs through vdirsyncer, and between those vdirs and the tables
through `vortel-db sync`; khard and khal read the same vdirs. Every step checks both
sides. Usage: dav_sync.py VORTEL VORTEL-DB WORK-DIR. Exit status 0 when every check held; a
failed check names itself on standard output. The server is stopped in every case.
"""
import base64
import os
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

VORTEL, VORTEL_DB, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
USER = "desk"
AUTH = "Basic " + base64.b64encode(f"{USER}:secret".encode()).decode()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT = free_port()
BASE = f"http://127.0.0.1:{PORT}/{USER}/"


def request(method, path, body=None, headers=None):
    req = urllib.request.Request(BASE + path, data=body, method=method)
    req.add_header("Authorization", AUTH)
    for k, v in (headers or {}).items():
        req.add_header(k, v)
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def mkcol(name, kind):
    ns = "carddav" if kind == "addressbook" else "caldav"
    body = (f'<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:{ns}">'
            f"<set><prop><resourcetype><collection/><C:{kind}/></resourcetype></prop></set>"
            "</mkcol>").encode()
    status, _ = request("MKCOL", name + "/", body, {"Content-Type": "application/xml"})
    check(status == 201, f"MKCOL {name}: {status}")


def hrefs(collection):
    status, text = request("PROPFIND", collection + "/", b"", {"Depth": "1"})
    check(status == 207, f"PROPFIND {collection}: {status}")
    return sorted(h for h in text.split("<href>")[1:] for h in [h.split("</href>")[0]]
                  if h.endswith((".vcf", ".ics")))


def bodies(collection):
    out = []
    for h in hrefs(collection):
        status, text = request("GET", h.split(f"/{USER}/", 1)[1])
        check(status == 200, f"GET {h}: {status}")
        out.append(text)
    return out


failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAILED: " + what, flush=True)
        raise SystemExit(1)


def run(args, expect=0):
    r = subprocess.run(args, capture_output=True, text=True, timeout=120)
    check(r.returncode == expect,
          f"{' '.join(args)} exited {r.returncode}:\n{r.stdout}\n{r.stderr}")
    return r.stdout


def db(*args, expect=0):
    return run([VORTEL_DB, *args], expect)


def vdirsyncer(*args):
    return run(["vdirsyncer", "-c", os.path.join(WORK, "vdirsyncer.conf"), *args])


def main():
    storage = os.path.join(WORK, "storage")
    os.makedirs(storage)
    for d in ("contacts", "calendar", "status"):
        os.makedirs(os.path.join(WORK, d))
    with open(os.path.join(WORK, "radicale.conf"), "w") as f:
        f.write(f"[server]\nhosts = 127.0.0.1:{PORT}\n[auth]\ntype = none\n"
                f"[storage]\nfilesystem_folder = {storage}\n[logging]\nlevel = warning\n")
    with open(os.path.join(WORK, "vdirsyncer.conf"), "w") as f:
        f.write(f'[general]\nstatus_path = "{WORK}/status/"\n')
        for name, kind, ext in (("contacts", "carddav", ".vcf"), ("calendar", "caldav", ".ics")):
            f.write(f'\n[pair {name}]\na = "{name}_local"\nb = "{name}_remote"\n'
                    f'collections = null\n\n[storage {name}_local]\ntype = "filesystem"\n'
                    f'path = "{WORK}/{name}/"\nfileext = "{ext}"\n\n'
                    f'[storage {name}_remote]\ntype = "{kind}"\nurl = "{BASE}{name}/"\n'
                    f'username = "{USER}"\npassword = "secret"\n')
    server = subprocess.Popen(["radicale", "--config", os.path.join(WORK, "radicale.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", PORT), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        request("MKCOL", "")  # the user's home
        mkcol("contacts", "addressbook")
        mkcol("calendar", "calendar")
        vdirsyncer("discover")
        scenario()
    finally:
        server.terminate()
        server.wait(timeout=10)


TMUX = ["tmux", "-L", "vortel-dav-" + str(os.getpid())]


def desk_keys(*keys):
    for k in keys:
        if k.startswith("text:"):
            run(TMUX + ["send-keys", "-t", "desk", "-l", k[5:]])
        else:
            run(TMUX + ["send-keys", "-t", "desk", k])


def desk_wait(text, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        pane = run(TMUX + ["capture-pane", "-p", "-t", "desk"])
        if text in pane:
            return pane
        time.sleep(0.1)
    check(False, f"the desk never showed {text!r}:\n{pane}")


def desk_start(data):
    run(TMUX + ["new-session", "-d", "-s", "desk", "-x", "80", "-y", "25", "-c", data, VORTEL])
    desk_wait("Select or use F4 at any time")


def desk_stop():
    desk_keys("End", "Enter")
    end = time.time() + 10
    while time.time() < end:
        if subprocess.run(TMUX + ["has-session", "-t", "desk"],
                          capture_output=True).returncode != 0:
            return
        time.sleep(0.1)
    run(TMUX + ["kill-server"])
    check(False, "the desk did not end")


def sync():
    return db("sync", os.path.join(WORK, "data", "phone"), os.path.join(WORK, "contacts"))


def both_ways():
    """The table to the vdir, the vdir with the server, and what came back into the table."""
    sync()
    vdirsyncer("sync")
    return sync()


def edit_table(last, **fields):
    script = ("import dbf,sys\n"
              f"t=dbf.Table({os.path.join(WORK, 'data', 'phone.dbf')!r}); t.open(dbf.READ_WRITE)\n"
              "for r in t:\n"
              f"  if r.lname.strip()=={last!r}:\n"
              "    with r:\n" +
              "".join(f"      r.{k}={v!r}\n" for k, v in fields.items()) +
              ("      dbf.delete(r)\n" if not fields else "") +
              "t.close()\n")
    run(["/usr/bin/python3", "-c", script])


def scenario():
    data = os.path.join(WORK, "data")
    os.makedirs(data)
    # A contact added in the desk reaches the server.
    desk_start(data)
    desk_keys("F7")
    desk_wait("CONTACT NAME")
    desk_keys("a")
    desk_wait("(first)")
    desk_keys("text:ada", "Enter", "text:lovelace", "Enter", "text:Engines Ltd", "Enter",
              "text: 2155551234", "text:42", "Enter", "N", "C-w")
    desk_wait("Ada Lovelace")
    desk_keys("Escape")
    desk_stop()
    both_ways()
    cards = bodies("contacts")
    check(len(cards) == 1 and "FN:Ada Lovelace" in cards[0] and "ORG:Engines Ltd" in cards[0],
          f"the server holds {cards}")

    # A card put on the server shows in the desk's list.
    grace = ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:server-grace\r\nFN:Grace Hopper\r\n"
             "N:Hopper;Grace;;;\r\nORG:Navy\r\nTEL;TYPE=WORK:555-0101\r\n"
             "EMAIL:grace@example.com\r\nEND:VCARD\r\n")
    status, _ = request("PUT", "contacts/grace.vcf", grace.encode(), {"Content-Type": "text/vcard"})
    check(status in (200, 201, 204), f"PUT grace.vcf: {status}")
    vdirsyncer("sync")
    out = sync()
    check("phone.dbf: 1 added" in out, out)
    desk_start(data)
    desk_keys("F7")
    desk_wait("Grace Hopper")
    desk_keys("Escape")
    desk_stop()
    # khard reads the same folder.
    khard_conf = os.path.join(WORK, "khard.conf")
    with open(khard_conf, "w") as f:
        f.write(f"[addressbooks]\n[[desk]]\npath = {WORK}/contacts/\n")
    listed = run(["khard", "-c", khard_conf, "list", "--parsable"])
    check("Lovelace" in listed and "Hopper" in listed, f"khard lists {listed}")

    # A change in the desk keeps what the server's card holds beyond the table.
    edit_table("Hopper", city="Arlington")
    both_ways()
    card = [c for c in bodies("contacts") if "Grace" in c][0]
    check("Arlington" in card and "EMAIL:grace@example.com" in card, card)

    # A delete on the server reaches the table, and one in the table the server.
    status, _ = request("DELETE", "contacts/" + [h for h in hrefs("contacts")
                                                  if "grace" not in h][0].rsplit("/", 1)[1])
    check(status in (200, 204), f"DELETE: {status}")
    vdirsyncer("sync")
    sync()
    listed = db("contacts", "--table", os.path.join(data, "phone"))
    check("Lovelace" not in listed and "Hopper" in listed, listed)

    # A conflict: both sides change Grace; both versions stay.
    edit_table("Hopper", company="Yale")
    card = [c for c in bodies("contacts") if "Grace" in c][0].replace("ORG:Navy", "ORG:Harvard")
    status, _ = request("PUT", "contacts/grace.vcf", card.encode(), {"Content-Type": "text/vcard"})
    vdirsyncer("sync")
    out = sync()
    check("1 conflicts" in out, out)
    vdirsyncer("sync")
    everything = "".join(bodies("contacts")) + db("contacts", "--table", os.path.join(data, "phone"))
    check("Yale" in everything and "Harvard" in everything, everything)

    # Then nothing changes.
    both_ways()
    out = sync()
    check("0 added, 0 changed, 0 deleted; contacts: 0 added, 0 changed, 0 deleted; 0 conflicts"
          in out, out)

    # The table deletes both Graces: the server loses them (vdirsyncer asks for
    # --force-delete when a side becomes empty).
    edit_table("Hopper")
    sync()
    vdirsyncer("sync", "--force-delete", "contacts")
    check(not any("Grace" in c and "Harvard" in c for c in bodies("contacts")),
          "the deleted contact is still on the server")

    calendar_scenario(data)


def calendar_scenario(data):
    appt = os.path.join(data, "appt")
    calendar = os.path.join(WORK, "calendar")
    run(["/usr/bin/python3", "-c",
         "import dbf, datetime\n"
         f"t=dbf.Table({appt + '.dbf'!r}, 'DATE D; TIME C(5); BRIEF C(50); COMMENTS M',"
         " dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
         "t.append((datetime.date(2027,3,1),'14:30','Dentist','bring the card')); t.close()\n"])
    # The desk's appointment reaches the server as an event.
    db("sync", appt, calendar)
    vdirsyncer("sync")
    events = bodies("calendar")
    check(len(events) == 1 and "SUMMARY:Dentist" in events[0] and "20270301T143000" in events[0],
          f"the server holds {events}")
    # A weekly series put on the server comes into the table as its dates.
    series = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\nBEGIN:VEVENT\r\n"
              "UID:server-standup\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270301T090000\r\n"
              "DTEND:20270301T091500\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Standup\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n")
    status, _ = request("PUT", "calendar/standup.ics", series.encode(),
                        {"Content-Type": "text/calendar"})
    check(status in (200, 201, 204), f"PUT standup.ics: {status}")
    vdirsyncer("sync")
    out = db("sync", appt, calendar)
    check("appt.dbf: 3 added" in out, out)
    listed = db("list", appt, "--fields", "DATE,TIME,BRIEF", "--csv")
    for line in ("2027-03-01,09:00,Standup", "2027-03-08,09:00,Standup", "2027-03-15,09:00,Standup",
                 "2027-03-01,14:30,Dentist"):
        check(line in listed, f"{line} not in\n{listed}")
    # khal reads the same folder.
    khal_conf = os.path.join(WORK, "khal.conf")
    with open(khal_conf, "w") as f:
        f.write(f"[calendars]\n[[desk]]\npath = {calendar}/\ntype = calendar\n"
                "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                "longdatetimeformat = %Y-%m-%d %H:%M\n[default]\ndefault_calendar = desk\n")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(WORK, "xdg"))
    agenda = subprocess.run(["khal", "-c", khal_conf, "list", "2027-03-01", "30d"],
                            capture_output=True, text=True, timeout=60, env=env).stdout
    check("Standup" in agenda and "Dentist" in agenda, f"khal lists {agenda}")
    # A date moved in the table becomes an override on the server.
    run(["/usr/bin/python3", "-c",
         "import dbf, datetime\n"
         f"t=dbf.Table({appt + '.dbf'!r}); t.open(dbf.READ_WRITE)\n"
         "for r in t:\n"
         "  if r.date==datetime.date(2027,3,8):\n"
         "    with r: r.time='10:00'\n"
         "t.close()\n"])
    db("sync", appt, calendar)
    vdirsyncer("sync")
    on_server = [e for e in bodies("calendar") if "server-standup" in e][0]
    check("RECURRENCE-ID" in on_server and "20270308T100000" in on_server
          and "RRULE:FREQ=WEEKLY;COUNT=3" in on_server, on_server)
    out = db("sync", appt, calendar)
    check("0 added, 0 changed, 0 deleted; calendar: 0 added, 0 changed, 0 deleted" in out, out)


if __name__ == "__main__":
    main()
    print("all checks held")

#!/usr/bin/python3
# A user's session in a live Calc with the extension: Read a folder of real MP3
# files into a list, edit two cells, select their rows and Write them back;
# the files are then checked with mutagen: exactly the edited frames changed.
# Then a worksheet function in a cell, a playlist of the selected rows, and Web
# Info for them against a local CDDB server. The pickers and the Web Info
# dialog are answered through the command call, as a user would answer them.
# Usage: read_write_in_calc.py TAGWELL_OXT SOURCE_DIR   (exit 77: no office)
import hashlib
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from office import check, failures, finish, office_with_extension, prop  # noqa: E402

from mutagen import id3  # noqa: E402

def snapshot(folder):
    """Every MP3 file's frames (as mutagen reads them) and bytes' digest."""
    out = {}
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith(".mp3"):
                continue
            path = os.path.join(root, name)
            try:
                frames = {k: str(v) for k, v in id3.ID3(path).items()}
            except id3.ID3NoHeaderError:
                frames = {}
            with open(path, "rb") as f:
                out[path] = (frames, hashlib.sha1(f.read()).hexdigest())
    return out


def dispatch(context, frame, command, *arguments):
    helper = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
    helper.executeDispatch(frame, "org.tagwell.calc:kzrTAG%d" % command, "", 0, arguments)


def find_list(desktop):
    """The document whose first sheet holds a list (its header row has "Full file name")."""
    components = desktop.getComponents().createEnumeration()
    while components.hasMoreElements():
        doc = components.nextElement()
        if not hasattr(doc, "Sheets"):
            continue
        sheet = doc.Sheets.getByIndex(0)
        for row in range(0, 10):
            if sheet.getCellByPosition(0, row).getString() == "Full file name":
                return doc, sheet, row
    return None, None, None


class Cddb(http.server.BaseHTTPRequestHandler):
    """A CDDB server with one album for every disc ID."""

    def do_GET(self):
        cmd = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("cmd", [""])[0].split(" ")
        if cmd[:2] == ["cddb", "query"]:
            body = "200 rock %s The Band / The Album\r\n" % cmd[2]
        elif cmd[:2] == ["cddb", "read"]:
            body = ("210 rock %s CD database entry follows\r\n# xmcd\r\nDISCID=%s\r\n"
                    "DTITLE=The Band / The Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=First Song\r\n"
                    "TTITLE1=Second Song\r\nEXTD=\r\nEXTT0=\r\nEXTT1=\r\nPLAYORDER=\r\n.\r\n" % (cmd[3], cmd[3]))
        else:
            body = "500 Command syntax error\r\n"
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def view_count(doc):
    views, count = doc.getControllers(), 0
    while views.hasMoreElements():
        views.nextElement()
        count += 1
    return count


def main():
    oxt, source = sys.argv[1], sys.argv[2]
    server = http.server.HTTPServer(("127.0.0.1", 0), Cddb)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    cddb = {"TAGWELL_CDDB_SERVER": "http://127.0.0.1:%d" % server.server_address[1]}
    with tempfile.TemporaryDirectory(prefix="tagwell-calc-") as work:
        music = os.path.join(work, "music")
        subprocess.run([os.path.join(source, "scripts", "make-sample-music.sh"), music], check=True,
                       stdout=subprocess.DEVNULL)
        # Two tracks long enough for a CD's disc ID.
        os.makedirs(os.path.join(music, "Album"))
        for n, seconds in ((1, 10), (2, 12)):
            wav = os.path.join(work, "t.wav")
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=%d" % seconds, "-ac", "1", "-ar", "44100", wav], check=True)
            subprocess.run(["lame", "--quiet", "-b", "32", "--cbr", wav,
                            os.path.join(music, "Album", "%02d Track.mp3" % n)], check=True)
            os.remove(wav)
        before = snapshot(music)
        # The desktop's opener, as Play and Open Folder start it: a stand-in
        # that notes what it is given.
        opener = os.path.join(work, "bin")
        os.makedirs(opener)
        with open(os.path.join(opener, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % os.path.join(work, "opened.log"))
        os.chmod(os.path.join(opener, "xdg-open"), 0o755)
        environment = dict(cddb, PATH=opener + os.pathsep + os.environ.get("PATH", ""))
        with office_with_extension(oxt, work, environment) as context:
            run(context, work, music, before)
    server.shutdown()
    finish("read, edit and write in Calc: all checks passed")


def run(context, work, music, before):
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    start = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    log = os.path.join(work, "dialogs.log")

    # Read: the folder picker answered with the music folder.
    dispatch(context, start.getCurrentController().getFrame(), 0, prop("Folder", music), prop("DialogLog", log))
    doc, sheet, header = find_list(desktop)
    if doc is None:
        failures.append("Read made no list")
        return
    captions = {sheet.getCellByPosition(c, header).getString(): c for c in range(0, 80)}
    rows = {}
    for r in range(header + 1, header + 40):
        path = sheet.getCellByPosition(captions["Full file name"], r).getString()
        if path.endswith(".mp3"):
            rows[path] = r
    check("rows listed", sorted(rows), sorted(before))
    for path, r in rows.items():
        frames = before[path][0]
        if "TIT2" in frames:
            check("Title of " + os.path.basename(path),
                  sheet.getCellByPosition(captions["Title v2"], r).getString(), frames["TIT2"])

    # Two edits, their rows selected, and Write.
    edited = sorted(rows.items(), key=lambda item: item[1])[:2]
    (first, r1), (second, r2) = edited
    sheet.getCellByPosition(captions["Title v2"], r1).setString("Calc Title")
    sheet.getCellByPosition(captions["Album v2"], r2).setString("Calc Album")
    controller = doc.getCurrentController()
    controller.select(sheet.getCellRangeByPosition(0, r1, 0, r2))
    dispatch(context, controller.getFrame(), 3, prop("DialogLog", log))
    after = snapshot(music)
    for path in before:
        frames_before, digest_before = before[path]
        frames_after, digest_after = after[path]
        changed = {k for k in set(frames_before) | set(frames_after) if frames_before.get(k) != frames_after.get(k)}
        want = {"TIT2"} if path == first else {"TALB"} if path == second else set()
        check("frames changed in " + os.path.basename(path), changed, want)
        if not want:
            check("bytes of unedited " + os.path.basename(path), digest_after, digest_before)
    check("new title", after[first][0].get("TIT2"), "Calc Title")
    check("new album", after[second][0].get("TALB"), "Calc Album")

    # A worksheet function in a cell of the list.
    free = sheet.getCellByPosition(captions["Full file name"], header + 60)
    free.setFormula("=TAGWELL_V1GENRE(17)")
    doc.calculateAll()
    check("worksheet function", free.getString(), "Rock")

    # A playlist of the two rows, its save dialog answered.
    playlist = os.path.join(work, "two.m3u8")
    dispatch(context, controller.getFrame(), 1, prop("SaveFile", playlist), prop("SaveFilter", 3),
             prop("DialogLog", log))
    if not os.path.exists(playlist):
        failures.append("Make Playlist wrote no playlist")
    else:
        with open(playlist, encoding="utf-8-sig") as f:
            lines = [line.rstrip("\r\n") for line in f if line.strip() and not line.startswith("#")]
        check("playlist entries", [os.path.normpath(os.path.join(work, p)) for p in lines], [first, second])

    # Web Info for the album's two rows: the album is laid out on a sheet of its own.
    album = sorted(r for path, r in rows.items() if os.sep + "Album" + os.sep in path)
    controller.select(sheet.getCellRangeByPosition(0, album[0], 0, album[-1]))
    dispatch(context, controller.getFrame(), 4, prop("WebInfoMatch", 0), prop("DialogLog", log))
    found = None
    components = desktop.getComponents().createEnumeration()
    while components.hasMoreElements():
        book = components.nextElement()
        for name in (book.Sheets.getElementNames() if hasattr(book, "Sheets") else ()):
            search = book.Sheets.getByName(name).createSearchDescriptor()
            search.SearchString = "Second Song"
            if book.Sheets.getByName(name).findFirst(search) is not None:
                found = name
    check("album sheet with the entry's tracks", found is not None and found.startswith("rock_"), True)

    # The viewer commands on the list: Play and Open Folder hand the active
    # row's file and folder to the desktop's opener; Grid on one cell switches
    # the sheet's grid lines; New Window opens a second view. The list's window
    # is made the active one again, as a user's click into it does.
    controller.getFrame().activate()
    controller.select(sheet.getCellByPosition(0, r1))
    opened = os.path.join(work, "opened.log")
    dispatch(context, controller.getFrame(), 6, prop("DialogLog", log))
    dispatch(context, controller.getFrame(), 7, prop("DialogLog", log))
    # Make Playlist opened the playlist's folder before them. The opener runs
    # on its own: its notes are awaited, for ten seconds at most.
    want = [work + os.sep, first, os.path.dirname(first) + os.sep]
    got = []
    for _ in range(100):
        with open(opened) if os.path.exists(opened) else open(os.devnull) as f:
            got = [line.rstrip("\n") for line in f]
        if len(got) >= len(want):
            break
        time.sleep(0.1)
    check("files opened", got, want)
    grid = controller.ShowGrid
    dispatch(context, controller.getFrame(), 8, prop("DialogLog", log))
    check("grid lines switched", controller.ShowGrid, not grid)
    views = view_count(doc)
    dispatch(context, controller.getFrame(), 9, prop("DialogLog", log))
    check("a second view", view_count(doc), views + 1)
    doc.close(True)


if __name__ == "__main__":
    main()

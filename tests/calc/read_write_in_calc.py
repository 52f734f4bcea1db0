#!/usr/bin/python3
# A user's session in a live Calc with the extension: Read a folder of real MP3
# files into a list, edit two cells, select their rows and Write them back;
# the files are then checked with mutagen: exactly the edited frames changed.
# Then a worksheet function in a cell and a playlist of the selected rows.
# The pickers are answered through the command call, as a user would answer them.
# Usage: read_write_in_calc.py TAGWELL_OXT SOURCE_DIR   (exit 77: no office)
import hashlib
import os
import subprocess
import sys
import tempfile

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


def main():
    oxt, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tagwell-calc-") as work:
        music = os.path.join(work, "music")
        subprocess.run([os.path.join(source, "scripts", "make-sample-music.sh"), music], check=True,
                       stdout=subprocess.DEVNULL)
        before = snapshot(music)
        with office_with_extension(oxt, work) as context:
            run(context, work, music, before)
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
    doc.close(True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# Types into cells of a list workbook in LibreOffice Calc itself (headless, over
# UNO) the way a user types them, and saves it as .xlsx again.
# Usage: calc_edit.py LIST.xlsx PROFILE_DIR EDIT...   where EDIT is ROW:HEADER=TEXT
# (ROW the sheet row, HEADER the caption in the header row, TEXT typed as input:
# "2001" becomes a number, "3/12" a date, as Calc makes them).
import os
import sys

import uno

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calc"))
from office import prop, running_office  # noqa: E402


def main():
    path, profile, edits = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    try:
        with running_office(profile) as context:
            type_edits(context, path, edits)
    except RuntimeError as e:
        sys.exit(str(e))


def type_edits(context, path, edits):
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    url = uno.systemPathToFileUrl(path)
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    controller = doc.getCurrentController()
    frame = controller.getFrame()
    dispatcher = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
    # The header row: the first row whose cells hold "Full file name".
    header_row, captions = None, {}
    for r in range(0, 10):
        row = {sheet.getCellByPosition(c, r).getString(): c for c in range(0, 60)}
        if "Full file name" in row:
            header_row, captions = r, row
            break
    if header_row is None:
        sys.exit("no header row")
    for edit in edits:
        where, text = edit.split("=", 1)
        row, caption = where.split(":", 1)
        if caption not in captions:
            sys.exit("no column " + caption)
        # Typing goes through Calc's input handler (what the macro recorder
        # records for typed text): numbers and dates are recognised and a
        # date gets a date format, as it does for a user.
        cell = sheet.getCellByPosition(captions[caption], int(row) - 1)
        controller.select(cell)
        dispatcher.executeDispatch(frame, ".uno:EnterString", "", 0, (prop("StringName", text),))
    doc.storeToURL(url, (prop("FilterName", "Calc MS Excel 2007 XML"), prop("Overwrite", True)))
    try:
        doc.close(True)
    except Exception:  # the office may go away while closing; the list is stored
        pass


if __name__ == "__main__":
    main()

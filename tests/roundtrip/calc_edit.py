#!/usr/bin/python3
# Types into cells of a list workbook in LibreOffice Calc itself (headless, over
# UNO) the way a user types them, and saves it as .xlsx again.
# Usage: calc_edit.py LIST.xlsx PROFILE_DIR EDIT...   where EDIT is ROW:HEADER=TEXT
# (ROW the sheet row, HEADER the caption in the header row, TEXT typed as input:
# "2001" becomes a number, "3/12" a date, as Calc makes them).
import os
import socket
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    path, profile, edits = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    port = free_port()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                               "-env:UserInstallation=file://" + profile,
                               "--accept=socket,host=127.0.0.1,port=%d;urp;" % port],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(120):
            try:
                context = resolver.resolve("uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
                break
            except Exception:
                time.sleep(0.5)
        if context is None:
            sys.exit("LibreOffice did not start")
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
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main()

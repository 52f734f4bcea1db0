#!/usr/bin/python3
# Takes the README's pictures of the Calc extension as a person sees it: the
# "ID3 Tags" menu, the Options dialog and the progress window of a Read, in a
# LibreOffice with a window on a virtual display. Run by calc-screenshots.sh.
# Usage: calc_screenshots.py TAGWELL_OXT MUSIC_FOLDER OUTPUT_FOLDER
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "calc"))
from office import add_extension, prop, running_office  # noqa: E402


def shot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "150"] + list(names), check=True)


def dispatch_later(context, frame, command, *arguments):
    """Runs a command on a thread of its own: its dialog stays open meanwhile."""
    helper = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
    thread = threading.Thread(target=helper.executeDispatch,
                              args=(frame, "org.tagwell.calc:kzrTAG%d" % command, "", 0, arguments))
    thread.start()
    return thread


def main():
    oxt, music, out = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="tagwell-shots-") as work:
        profile = os.path.join(work, "profile")
        with running_office(profile) as context:
            add_extension(context, oxt)
        with running_office(profile, settings=os.path.join(work, "settings"), headless=False,
                            extra_env={"SAL_USE_VCLPLUGIN": "gen"}) as context:
            desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
            doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, ())
            frame = doc.getCurrentController().getFrame()
            window = frame.getContainerWindow()
            window.setPosSize(0, 0, 1280, 800, 15)
            time.sleep(3)

            # The menu: the menu bar, then to the "ID3 Tags" menu and open it.
            keys("F10", *["Right"] * int(os.environ.get("TAGWELL_MENU_INDEX", "9")), "Down")
            time.sleep(1)
            shot(os.path.join(out, "calc-menu.png"))
            keys("Escape", "Escape", "Escape")

            # The Options dialog, until Escape closes it.
            thread = dispatch_later(context, frame, 5)
            time.sleep(3)
            shot(os.path.join(out, "calc-options.png"))
            # No window manager gives the dialog the keyboard: it is given it here.
            subprocess.run(["xdotool", "search", "--name", "tagwell: Options", "windowfocus", "--sync", "key",
                            "Escape"], check=False)
            thread.join(30)

            # The progress window of a Read, caught while it runs.
            thread = dispatch_later(context, frame, 0, prop("Folder", music))
            time.sleep(float(os.environ.get("TAGWELL_PROGRESS_DELAY", "0.8")))
            shot(os.path.join(out, "calc-progress.png"))
            thread.join(600)
            # The office asks nothing when it closes: no document is left changed.
            components = desktop.getComponents().createEnumeration()
            while components.hasMoreElements():
                component = components.nextElement()
                if hasattr(component, "setModified"):
                    component.setModified(False)


if __name__ == "__main__":
    main()

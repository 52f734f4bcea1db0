#!/usr/bin/python3
# The extension's menu and toolbar in a live Calc: the "ID3 Tags" menu and the
# toolbar as the office has them from the extension's configuration, and
# commands dispatched through their URLs to the add-in.
# Usage: commands_in_calc.py TAGWELL_OXT   (exit 77: no office to test with)
import os
import sys
import tempfile

import uno

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from office import check, failures, finish, new_calc_document, office_with_extension, prop  # noqa: E402

def configuration(context, path):
    provider = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.configuration.ConfigurationProvider", context)
    return provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess",
                                                (prop("nodepath", path),))


def entries(node):
    """(URL, Title) of each entry of an add-on menu or toolbar, in order."""
    out = []
    for name in sorted(node.getElementNames()):
        item = node.getByName(name)
        out.append((item.getByName("URL"), item.getByName("Title") if item.hasByName("Title") else ""))
    return out


def dispatch(context, frame, url, log, *answers):
    helper = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
    helper.executeDispatch(frame, url, "", 0, (prop("DialogLog", log),) + answers)


def shown(log):
    """The messages a command showed: (title, text) pairs."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as f:
        records = [r for r in f.read().split("\f") if r]
    os.remove(log)
    return [tuple(r.split("\t", 1)) for r in records]


def stored_settings(work):
    """The options in tagwell's settings file: value name -> data text."""
    path = os.path.join(work, "settings", "registry.reg")
    if not os.path.exists(path):
        return {}
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith('"') and "=" in line:
                name, data = line.rstrip("\n").split("=", 1)
                values[name.strip('"')] = data
    return values


def main():
    with tempfile.TemporaryDirectory(prefix="tagwell-calc-") as work:
        with office_with_extension(sys.argv[1], work) as context:
            run(context, work)
            # The add-in stores changed options when it disconnects, as the office terminates.
            check("no options stored while the office runs", stored_settings(work).get("READ_Outline"), None)
        stored = stored_settings(work)
    check("outline option stored", stored.get("READ_Outline"), "dword:ffffffff")
    check("padding option stored", stored.get("WRITE_PaddSize"), "dword:00000002")
    check("untouched option kept", stored.get("WRITE_PreserveFileTimes"), "dword:ffffffff")
    finish("commands in Calc: all checks passed")


def run(context, work):
    # The menu: the ribbon's menu with its labels and mnemonics, SHIFT entries
    # for the commands SHIFT changes, separators where the ribbon has them.
    menu = configuration(context, "/org.openoffice.Office.Addons/AddonUI/OfficeMenuBar/org.tagwell.calc.menu")
    check("menu title", menu.getByName("Title"), "ID3 Tags")
    items = entries(menu.getByName("Submenu"))
    titles = [title for url, title in items if url != "private:separator"]
    check("menu entries", titles, ["~Read", "Read (SHIFT)", "~Make Playlist", "Make Playlist (SHIFT)", "~Write",
                                   "Write (SHIFT)", "Web ~Info", "~Options", "~Play", "Open ~Folder",
                                   "Open Folder (SHIFT)", "~Grid", "~New Window", "~Help", "~About"])
    check("menu separators", [url for url, _ in items].count("private:separator"), 2)
    check("About's URL", items[-1][0], "org.tagwell.calc:kzrTAG11")
    toolbar = entries(configuration(
        context, "/org.openoffice.Office.Addons/AddonUI/OfficeToolBar/org.tagwell.calc.toolbar"))
    check("toolbar buttons", [t for u, t in toolbar if u != "private:separator"],
          ["Read", "Make Playlist", "Write", "Web Info", "Options", "Play", "Open Folder", "Grid", "NewWindow",
           "Help", "About"])

    doc = new_calc_document(context)
    frame = doc.getCurrentController().getFrame()
    log = os.path.join(work, "dialogs.log")

    # The office finds the extension's handler for the URLs, and only for
    # commands that exist.
    parser = context.ServiceManager.createInstanceWithContext("com.sun.star.util.URLTransformer", context)
    for url, want in [("org.tagwell.calc:kzrTAG11", True), ("org.tagwell.calc:kzrTAG0?shift", True),
                      ("org.tagwell.calc:kzrTAG12", False), ("org.tagwell.calc:kzrTAG1?alt", False)]:
        from com.sun.star.util import URL
        parsed = URL()
        parsed.Complete = url
        _, parsed = parser.parseStrict(parsed)
        check("handler for " + url, frame.queryDispatch(parsed, "", 0) is not None, want)

    # About connects the add-in (its start-up stages run once) and shows the
    # About screen as a message box.
    dispatch(context, frame, "org.tagwell.calc:kzrTAG11", log)
    about = shown(log)
    check("About's message count", len(about), 1)
    if about:
        check("About's title", about[0][0], "tagwell")
        check("About names the version", "1.0.510" in about[0][1], True)
    # The unassigned CommandId 2 has no URL of the menu, but the dispatcher
    # runs what it is given: the add-in's own message for it.
    dispatch(context, frame, "org.tagwell.calc:kzrTAG2", log)
    check("unassigned command", shown(log), [("tagwell", "Menu action not implemented !")])

    # Options, worked by answers given with the call as a user works the dialog.
    dispatch(context, frame, "org.tagwell.calc:kzrTAG5", log,
             prop("OptionsSet", uno.Any("[]string", ("CheckBox_SubtotalsAndOutline=true", "SpinButton_PaddSize=2"))),
             prop("OptionsPress", "Button_OK"))
    check("Options shows no message", shown(log), [])
    doc.close(True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# Writes the extension's Addons.xcu from the add-in's ribbon definition: the
# "ID3 Tags" menu (the ribbon's menu with its separators, plus "(SHIFT)" entries
# for the commands SHIFT changes) and the toolbar (the ribbon's own tab), with
# the ribbon's labels, and an icon of ours for each command.
# Usage: make_addons.py RIBBON.xml ADDONS.xcu
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

NS = "{http://schemas.microsoft.com/office/2006/01/customui}"
PROTOCOL = "org.tagwell.calc:"
CONTEXT = "com.sun.star.sheet.SpreadsheetDocument"
# Commands whose SHIFT form does something else (Read, Make Playlist, Write, Open Folder).
SHIFT_COMMANDS = {"kzrTAG0", "kzrTAG1", "kzrTAG3", "kzrTAG7"}


def title(label, keytip):
    """The label with the office's mnemonic mark before the keytip letter."""
    at = label.lower().find(keytip.lower()) if keytip else -1
    return label if at < 0 else label[:at] + "~" + label[at:]


def prop(name, value, localized=False):
    lang = ' xml:lang="en-US"' if localized else ""
    return '<prop oor:name="%s" oor:type="xs:string"><value%s>%s</value></prop>' % (name, lang, escape(value))


def entry(node, url, text, target="_self"):
    return ('<node oor:name=%s oor:op="replace">%s%s%s%s</node>' %
            (quoteattr(node), prop("URL", url), prop("Title", text, True), prop("Target", target),
             prop("Context", CONTEXT)))


def separator(node):
    return '<node oor:name=%s oor:op="replace">%s</node>' % (quoteattr(node), prop("URL", "private:separator"))


def main():
    ribbon, out = sys.argv[1], sys.argv[2]
    root = ET.parse(ribbon).getroot()
    menu = root.find(".//%smenu[@id='id_menu_tagwell']" % NS)
    group = root.find(".//%sgroup[@id='group_tagwell']" % NS)
    if menu is None or group is None:
        sys.exit("make_addons.py: the ribbon has no tagwell menu or group")

    items, n = [], 0
    first = True
    for element in menu:
        n += 1
        name = "m%02d" % n
        if element.tag == NS + "menuSeparator":
            if not first:
                items.append(separator(name))
        elif element.tag == NS + "button":
            tag = element.get("tag")
            items.append(entry(name, PROTOCOL + tag, title(element.get("label"), element.get("keytip"))))
            if tag in SHIFT_COMMANDS:
                n += 1
                items.append(entry("m%02d" % n, PROTOCOL + tag + "?shift", element.get("label") + " (SHIFT)"))
        first = False
    menubar = ('<node oor:name="OfficeMenuBar"><node oor:name="org.tagwell.calc.menu" oor:op="replace">%s%s%s'
               '<node oor:name="Submenu">%s</node></node></node>' %
               (prop("Title", "ID3 Tags", True), prop("Target", "_self"), prop("Context", CONTEXT),
                "".join(items)))

    tools, images, n = [], [], 0
    for element in group:
        n += 1
        name = "t%02d" % n
        if element.tag == NS + "separator":
            tools.append(separator(name))
        elif element.tag == NS + "button":
            tag = element.get("tag")
            tools.append(entry(name, PROTOCOL + tag, element.get("label")))
            images.append('<node oor:name="%s" oor:op="replace">%s<node oor:name="UserDefinedImages">%s%s</node>'
                          '</node>' % (tag, prop("URL", PROTOCOL + tag),
                                       prop("ImageSmallURL", "%%origin%%/icons/%s_16.png" % tag),
                                       prop("ImageBigURL", "%%origin%%/icons/%s_26.png" % tag)))
    toolbar = ('<node oor:name="OfficeToolBar"><node oor:name="org.tagwell.calc.toolbar" oor:op="replace">'
               '%s</node></node>' % "".join(tools))

    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<oor:component-data xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" oor:name="Addons" oor:package="org.openoffice.Office">\n')
        f.write('<node oor:name="AddonUI">\n%s\n%s\n<node oor:name="Images">%s</node>\n</node>\n' %
                (menubar, toolbar, "".join(images)))
        f.write('</oor:component-data>\n')


if __name__ == "__main__":
    main()

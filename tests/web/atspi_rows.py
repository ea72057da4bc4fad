#!/usr/bin/python3
"""Usage: atspi_rows.py [--once]

What the page's console gives screen readers over AT-SPI, as the browser's
accessibility tree holds it: xterm.js's rows (the children of its element
"console-rows", or where the engine leaves that out of the tree, of the element
"console-lines" that owns them), and all the text in the console (the main landmark:
the rows and anything else the page puts there). With --once, one line once the
console is there:
  {"at": MS, "rows": [TEXT, ...], "boxes": [[Y, HEIGHT], ...], "text": [TEXT, ...],
   "actions": [[NAME, ...], ...], "attributes": [[NAME:VALUE, ...], ...]}
Else the text alone is watched until this is killed, a line each time it changes:
  {"at": MS, "text": [TEXT, ...]}
The watching asks the browser for it every 50 ms, which costs the browser time of
its own: it is for where the tree is what is timed.
MS is the wall clock in milliseconds since the epoch, as the page's Date.now();
"rows" each row's text with trailing blanks dropped, "boxes" where each row is on
the screen (its top and its height, in pixels), "actions" and "attributes" each
row's, as a screen reader reads them for what to say of it, "text" the text of each object in
the console that has any.
While the browser has no such console yet:
  {"at": MS, "error": WHY}
Needs the environment of the session whose accessibility bus the browser is on
(DBUS_SESSION_BUS_ADDRESS, DISPLAY), and Debian's python3-pyatspi.
"""
import json
import sys
import time

import pyatspi

POLL_S = 0.05
OBJECT = '\ufffc'  # where an object with text of its own sits in its parent's


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def role(node):
    try:
        return node.getRole()
    except Exception:
        return None


def name(node):
    try:
        return node.name or ''
    except Exception:
        return ''


def find(node, wanted, depth=0):
    if wanted(node):
        return node
    if depth > 60:
        return None
    for child in children(node):
        found = find(child, wanted, depth + 1)
        if found:
            return found
    return None


def attributes(node):
    try:
        return node.getAttributes()
    except Exception:
        return []


def has_id(wanted):
    return lambda node: 'id:' + wanted in attributes(node)


def is_console(node):
    return 'xml-roles:main' in attributes(node)


def rows_in(console):
    """The element whose children are xterm.js's rows: its own, or where the
    engine leaves that out of the tree, the element that owns them."""
    return find(console, has_id('console-rows')) or find(console, has_id('console-lines'))


def actions_of(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def box_of(node):
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [extents.y, extents.height]
    except Exception:
        return None


def texts_under(node, into, depth=0):
    text = text_of(node)
    if text:
        for piece in text.replace('\u00a0', ' ').split(OBJECT):
            if piece.strip():
                into.append(piece.strip())
    if depth < 60:
        for child in children(node):
            texts_under(child, into, depth + 1)
    return into


def say(what):
    print(json.dumps({'at': time.time() * 1000, **what}), flush=True)


def main():
    once = sys.argv[1:] == ['--once']
    found = None
    last = None
    while True:
        if found is None:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                console = find(app, is_console)
                rows = console and rows_in(console)
                if rows:
                    found = console, rows
                    break
            if found is None:
                if last is None:
                    last = 'error'
                    say({'error': 'no main landmark with the console\'s lines in any application on the bus'})
                time.sleep(0.2)
                continue
        console, rows = found
        if role(console) is None:  # gone, as when the browser makes its tree again
            found = None
            continue
        now = {'text': texts_under(console, [])}
        if once:
            items = children(rows)
            now['rows'] = [(text_of(item) or name(item)).replace('\u00a0', ' ').rstrip() for item in items]
            now['boxes'] = [box_of(item) for item in items]
            now['actions'] = [actions_of(item) for item in items]
            now['attributes'] = [attributes(item) for item in items]
        if now != last:
            last = now
            say(now)
        if once:
            return
        time.sleep(POLL_S)


if __name__ == '__main__':
    main()

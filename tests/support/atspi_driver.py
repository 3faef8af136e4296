#!/usr/bin/python3
"""Reads and presses the running program's widgets through AT-SPI, as assistive technology does.

  atspi_driver.py wait NAME [SECONDS]   waits until a widget of that accessible name shows
  atspi_driver.py click NAME            clicks the middle of that widget with xdotool
  atspi_driver.py click-within WINDOW NAME   the same for the widget of that name in that window
  atspi_driver.py hover NAME            moves the pointer to the middle of that widget
  atspi_driver.py text NAME             prints the widget's text
  atspi_driver.py extents NAME          prints the widget's x, y, width and height on the screen
  atspi_driver.py all-extents NAME      the same for every shown widget of that name, one a line:
                                        where a dialog and the window under it show one text
  atspi_driver.py ancestors NAME        prints the widget and each box it sits in, up to its
                                        window, one a line: "role|name|x y width height"
  atspi_driver.py value NAME            prints the value of that widget or of the first bar or slider in it
  atspi_driver.py checked NAME          prints "true" or "false": whether the widget is checked
  atspi_driver.py enabled NAME          prints "true" or "false": whether the widget takes input
  atspi_driver.py rows NAME             prints the rows of that list, one a line
  atspi_driver.py texts                 prints every label and text of the window, one a line
  atspi_driver.py as ROLE COMMAND NAME ...   any command above, counting only widgets of that role
                                        ("page tab", "push button", "list"...) as bearing the
                                        name: where a toolbar button and a tab share one name
  atspi_driver.py windows               prints each shown window: "role|name|x y width height"
  atspi_driver.py window-holding NAME [OTHER...]   prints the smallest shown window that holds a
                                        widget of that name, "x y width height", then each shown
                                        widget in it named as one of the others, "OTHER|x y width
                                        height": a small window over the main one, in one walk
  atspi_driver.py audit [WINDOW]        prints each shown push button, text field and list row (in
                                        that window, or in all) that has no name or whose name holds
                                        an internal id or an address: "role|name|window|x y
                                        width height|description"
  atspi_driver.py raw-texts [WINDOW]    prints each text, accessible name and tooltip (description)
                                        of every shown widget (in that window, or in all), one
                                        JSON object a line: {"role", "window", "kind", "value"},
                                        where kind is "text", "name" or "description"; a value met
                                        again on the same role and kind is printed once
  atspi_driver.py serve                 reads such commands from stdin, one a line as a JSON array of
                                        its arguments, and answers each with a line "<exit status>
                                        <length>" followed by that many bytes of what it printed
Exit status 0 on success, 1 when the widget is not found (or 2 on a usage error).
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi


def nodes(hidden_too=False):
    desktop = pyatspi.Registry.getDesktop(0)
    # A driver that serves many commands lives on while the widgets change, and no main loop runs
    # here to deliver the events that would keep libatspi's cache true: each walk reads afresh.
    desktop.clear_cache()
    stack = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        # Nothing inside a hidden widget shows either, and every question asked of a node is a
        # round trip over the bus: the pages of a stack that are not shown are most of the tree.
        if not hidden_too:
            try:
                if node.getRole() != pyatspi.ROLE_APPLICATION and not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
            except Exception:
                continue
        yield node
        try:
            count = node.childCount
        except Exception:
            continue
        for i in range(min(count, 500)):
            try:
                stack.append(node.getChildAtIndex(i))
            except Exception:
                pass


# The role that "as ROLE ..." asks for: only widgets of it bear a name; None counts every widget.
# "ROLE+STATE" asks for widgets of the role that also have the state ("push button+selectable": a
# rail row, not a toolbar button of the same name).
ROLE = None


def named(node, name):
    if node.name != name:
        return False
    if ROLE is None:
        return True
    role, _, state = ROLE.partition("+")
    if node.getRoleName() != role:
        return False
    return not state or node.getState().contains(getattr(pyatspi, "STATE_" + state.upper().replace(" ", "_")))


def find(name):
    # A label often carries the name of the widget beside it: the widget is the one meant.
    label = None
    for node in nodes():
        try:
            if named(node, name) and node.getState().contains(pyatspi.STATE_SHOWING):
                if node.getRole() != pyatspi.ROLE_LABEL:
                    return node
                label = label or node
        except Exception:
            pass
    return label


def in_view(node):
    # Whether the middle of the node lies inside every one of its parents: a widget scrolled out
    # of its list's view still counts as showing, but a click there reaches something else.
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        cx, cy = x + w // 2, y + h // 2
        parent = node.parent
        while parent is not None and parent.getRole() != pyatspi.ROLE_APPLICATION:
            px, py, pw, ph = parent.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if pw > 0 and ph > 0 and not (px <= cx < px + pw and py <= cy < py + ph):
                return False
            parent = parent.parent
        return True
    except Exception:
        return True


def find_in_view(name):
    # The widget of that name that a click can reach, else the one find() gives; one walk finds both.
    shown = None
    label = None
    for node in nodes():
        try:
            if named(node, name) and node.getState().contains(pyatspi.STATE_SHOWING):
                if node.getRole() != pyatspi.ROLE_LABEL:
                    if in_view(node):
                        return node
                    if shown is None:
                        shown = node
                else:
                    label = label or node
        except Exception:
            pass
    return shown if shown is not None else label


def move_pointer(x, y, then):
    # With --sync xdotool waits until the pointer has moved, and where it stands on that spot
    # already (a second click on one widget) it waits some fifteen seconds in vain.
    here = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True, check=True).stdout.split()
    move = [] if here[:2] == ["x:%d" % x, "y:%d" % y] else ["mousemove", "--sync", str(x), str(y)]
    if move or then:
        subprocess.run(["xdotool"] + move + then, check=True)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def shown_windows():
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(min(app.childCount, 100)):
            try:
                window = app.getChildAtIndex(j)
                if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                    yield window
            except Exception:
                pass


NAMED_ROLES = {"push button", "text", "entry", "password text", "list item"}
INTERNAL_MARKS = ("structured:", "http://", "https://")


def audit(only):
    for window in shown_windows():
        if only and window.name != only:
            continue
        stack = [window]
        while stack:
            node = stack.pop()
            try:
                state = node.getState()
                if not state.contains(pyatspi.STATE_SHOWING):
                    continue
                role = node.getRoleName()
                name = node.name or ""
                if role in NAMED_ROLES and (not name.strip() or any(mark in name for mark in INTERNAL_MARKS)):
                    # Where it is and what its tooltip says, to tell which one it is.
                    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    print("%s|%s|%s|%d %d %d %d|%s" % (role, name, window.name, x, y, w, h, node.description or ""))
                stack.extend(node.getChildAtIndex(k) for k in range(min(node.childCount, 500)))
            except Exception:
                pass


def raw_texts(only):
    seen = set()
    for window in shown_windows():
        if only and window.name != only:
            continue
        stack = [window]
        while stack:
            node = stack.pop()
            try:
                if not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                role = node.getRoleName()
                for kind, value in (("name", node.name), ("description", node.description), ("text", text_of(node))):
                    if not value or (role, kind, value) in seen:
                        continue
                    seen.add((role, kind, value))
                    print(json.dumps({"role": role, "window": window.name or "", "kind": kind, "value": value}))
                stack.extend(node.getChildAtIndex(k) for k in range(min(node.childCount, 500)))
            except Exception:
                pass


def main(argv):
    global ROLE
    if len(argv) > 3 and argv[1] == "as":
        ROLE = argv[2]
        try:
            return main(argv[:1] + argv[3:])
        finally:
            ROLE = None
    if len(argv) < 2:
        return 2
    command = argv[1]
    if command == "windows":
        for window in shown_windows():
            try:
                print("%s|%s|%d %d %d %d" % ((window.getRoleName(), window.name)
                                             + tuple(window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))))
            except Exception:
                pass
        return 0
    if command == "audit":
        audit(argv[2] if len(argv) > 2 else None)
        return 0
    if command == "raw-texts":
        raw_texts(argv[2] if len(argv) > 2 else None)
        return 0
    if command == "window-holding" and len(argv) > 2:
        wanted = set(argv[2:])
        best = None
        for window in shown_windows():
            found = []
            holds = False
            stack = [window]
            while stack:
                node = stack.pop()
                try:
                    if not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    if node.name in wanted:
                        holds = holds or node.name == argv[2]
                        found.append((node.name, tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))))
                    stack.extend(node.getChildAtIndex(k) for k in range(min(node.childCount, 500)))
                except Exception:
                    pass
            if not holds:
                continue
            try:
                box = tuple(window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
            except Exception:
                continue
            if best is None or box[2] * box[3] < best[0][2] * best[0][3]:
                best = (box, found)
        if best is None:
            return 1
        print("%d %d %d %d" % best[0])
        for other, box in best[1]:
            if other != argv[2]:
                print("%s|%d %d %d %d" % ((other,) + box))
        return 0
    if command == "texts":
        for node in nodes():
            try:
                if not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                role = node.getRoleName()
            except Exception:
                continue
            value = text_of(node) or (node.name if role == "label" else "")
            if value:
                print(value)
        return 0
    if command == "dump":
        # Every node's role, name and whether it shows: for reading a failure.
        for node in nodes(hidden_too=True):
            try:
                print("%s|%s|%s" % (node.getRoleName(), node.name,
                                    node.getState().contains(pyatspi.STATE_SHOWING)))
            except Exception:
                pass
        return 0
    name = argv[2]
    if command == "all-extents":
        for node in nodes():
            try:
                if named(node, name) and node.getState().contains(pyatspi.STATE_SHOWING):
                    print("%d %d %d %d" % tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)))
            except Exception:
                pass
        return 0
    if command == "click-within" and len(argv) > 3:
        # Where two windows show a widget of the same name (a dialog over the main window); a
        # role asked for is the widget's, not the window's.
        role, ROLE = ROLE, None
        window = find(name)
        ROLE = role
        stack = [window] if window is not None else []
        while stack:
            node = stack.pop(0)
            try:
                if named(node, argv[3]) and node.getRole() != pyatspi.ROLE_LABEL \
                        and node.getState().contains(pyatspi.STATE_SHOWING):
                    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    move_pointer(x + w // 2, y + h // 2, ["click", "1"])
                    return 0
                stack.extend(node.getChildAtIndex(i) for i in range(min(node.childCount, 500)))
            except Exception:
                pass
        return 1
    if command == "wait":
        deadline = time.time() + (float(argv[3]) if len(argv) > 3 else 30)
        while time.time() < deadline:
            if find(name) is not None:
                return 0
            time.sleep(0.05)
        return 1
    node = find_in_view(name) if command in ("click", "hover") else find(name)
    if node is None:
        return 1
    if command == "menu":
        # A right click in the node, dy pixels below its top when given (a list's first row).
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        at_y = y + int(argv[3]) if len(argv) > 3 else y + h // 2
        move_pointer(x + w // 2, at_y, ["click", "3"])
        return 0
    if command in ("click", "hover"):
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        click = ["click", "1"] if command == "click" else []
        if command == "hover":
            # From outside, so that the widget sees the pointer enter even when it was there.
            move_pointer(0, 0, [])
        move_pointer(x + w // 2, y + h // 2, click)
        return 0
    if command == "extents":
        print("%d %d %d %d" % tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)))
        return 0
    if command == "ancestors":
        while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
            print("%s|%s|%d %d %d %d" % ((node.getRoleName(), node.name)
                                         + tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))))
            node = node.parent
        return 0
    if command == "value":
        stack = [node]
        while stack:
            current = stack.pop(0)
            try:
                if current.getRole() in (pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SCROLL_BAR) or current is node:
                    print(current.queryValue().currentValue)
                    return 0
            except Exception:
                pass
            try:
                stack.extend(current.getChildAtIndex(i) for i in range(current.childCount))
            except Exception:
                pass
        return 1
    if command == "text":
        print(text_of(node))
        return 0
    if command == "checked":
        print("true" if node.getState().contains(pyatspi.STATE_CHECKED) else "false")
        return 0
    if command == "enabled":
        print("true" if node.getState().contains(pyatspi.STATE_ENABLED) else "false")
        return 0
    if command == "rows":
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            value = child.name or text_of(child)
            if value:
                print(value)
        return 0
    return 2


def serve():
    # The replies keep a descriptor of their own; what a command prints, and what the programs it
    # starts print, goes to a file that is read back and emptied for each command.
    replies = os.fdopen(os.dup(1), "wb", buffering=0)
    with tempfile.TemporaryFile() as captured:
        os.dup2(captured.fileno(), 1)
    while True:
        line = sys.stdin.readline()
        if not line:
            return 0
        os.ftruncate(1, 0)
        os.lseek(1, 0, os.SEEK_SET)
        try:
            status = main([sys.argv[0]] + [str(a) for a in json.loads(line)])
            status = 0 if status is None else status
        except SystemExit as e:
            status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
        except Exception:
            # As an uncaught error ends a single run: status 1, the trace on stderr.
            traceback.print_exc()
            status = 1
        sys.stdout.flush()
        sys.stderr.flush()
        size = os.lseek(1, 0, os.SEEK_END)
        os.lseek(1, 0, os.SEEK_SET)
        output = b""
        while len(output) < size:
            chunk = os.read(1, size - len(output))
            if not chunk:
                break
            output += chunk
        replies.write(b"%d %d\n" % (status, len(output)) + output)


if __name__ == "__main__":
    if sys.argv[1:] == ["serve"]:
        sys.exit(serve())
    sys.exit(main(sys.argv))

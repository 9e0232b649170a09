# The AT-SPI client of the accessibility test: a real assistive-technology
# client (pyatspi) that finds the running program on the accessibility bus
# and drives it as a screen reader would. Run with the system's python3,
# which has pyatspi.
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# A bound for a hang: each wait ends as soon as the answer comes. It grows
# with the build's pace (kBuildSlowdown, which ctest gives the test scripts).
TIMEOUT = 30.0 * int(os.environ.get("CADREL_BUILD_SLOWDOWN", "1"))


def fail(message):
    print("atspi client: " + message, file=sys.stderr)
    sys.exit(1)


def eventually(what, probe, timeout=TIMEOUT):
    """Retries probe (the bus answers what the program has exposed so far)
    until it answers something other than None or False."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        pump()
        try:
            answer = probe()
            if answer is not None and answer is not False:
                return answer
        except Exception as error:  # the bus or the object went away meanwhile: ask again
            last_error = error
        time.sleep(0.1)
    fail("timed out waiting for " + what + (": " + str(last_error) if last_error else ""))


# The events the program sent: (type, source name, child name).
events = []


def on_event(event):
    def name(accessible):
        try:
            return accessible.get_name()
        except Exception:  # gone meanwhile
            return None
    child = event.any_data if isinstance(event.any_data, Atspi.Accessible) else None
    events.append((event.type, name(event.source), name(child) if child else None))


listener = Atspi.EventListener.new(on_event)
listener.register("object:children-changed")
listener.register("object:state-changed")


def pump():
    """Dispatches the events that arrived (they come on the GLib main context)."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Cadrel":
            return app
    return None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find(parent, role, name):
    """The child of parent with this role and name (children only: a search
    of the whole tree would ask for every cell)."""
    for child in children(parent):
        if child is not None and child.getRole() == role and child.name == name:
            return child
    return None


def names_under(parent, role):
    return [c.name for c in children(parent) if c is not None and c.getRole() == role]


def frame_of(app):
    return find(app, pyatspi.ROLE_FRAME, "Spreadsheet")


def click(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "click":
            return action.doAction(i)
    fail(node.name + " has no click action")


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def main():
    # On the bus before the program starts, when the test asks for it. With
    # caching off, as here, a client that comes to a program already running
    # hangs in its first question over the program's private connection: it
    # sends the question, then waits for ever on a lock of its own, not on
    # the socket (strace shows a futex wait with no other thread). The
    # program answers the same question over that connection at once when
    # dbus-send asks it, so the fault is the client library's, not ours.
    pyatspi.Registry.getDesktop(0).childCount
    ready = os.environ.get("ATSPI_CLIENT_READY")
    if ready:
        open(ready, "w").close()
    app = eventually("the application Cadrel on the bus", find_app)
    # Every question goes to the program: nothing is answered from what the
    # client kept of earlier answers.
    app.set_cache_mask(Atspi.Cache.NONE)
    frame = eventually("the window's frame", lambda: frame_of(app))
    toolbar = eventually("the Spreadsheet actions toolbar",
                         lambda: find(frame, pyatspi.ROLE_TOOL_BAR, "Spreadsheet actions"))
    buttons = names_under(toolbar, pyatspi.ROLE_PUSH_BUTTON)
    print("Spreadsheet actions: " + ", ".join(buttons))
    if "File menu" not in buttons:
        fail("no File menu button among " + repr(buttons))
    if not click(find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "File menu")):
        fail("clicking the File menu button failed")
    # Close it again, so that the menu does not cover what follows.
    if not click(find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "File menu")):
        fail("clicking the File menu button a second time failed")

    # A click whose effect shows in the tree: a new sheet's tab.
    tabs = eventually("the Sheets tab list", lambda: find(frame, pyatspi.ROLE_PAGE_TAB_LIST, "Sheets"))
    before = names_under(tabs, pyatspi.ROLE_PAGE_TAB)
    if not click(find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "Add sheet")):
        fail("clicking Add sheet failed")
    after = eventually("a new sheet tab",
                       lambda: len(names_under(tabs, pyatspi.ROLE_PAGE_TAB)) == len(before) + 1
                       and names_under(tabs, pyatspi.ROLE_PAGE_TAB))
    print("Sheets: " + ", ".join(after))
    added = ("object:children-changed:add", "Sheets", after[-1])
    eventually("the event of the new tab", lambda: added in events)

    # Back to the first sheet through its tab: the worksheet follows. (The
    # click is repeated until it shows: switching to the sheet shown is no change.)
    def back_to_first():
        if not click(find(tabs, pyatspi.ROLE_PAGE_TAB, after[0])):
            fail("clicking the tab " + after[0] + " failed")
        return find(frame, pyatspi.ROLE_TABLE, after[0])
    eventually("the worksheet of " + after[0], back_to_first)

    name_box = eventually("the name box", lambda: find(toolbar, pyatspi.ROLE_ENTRY, "Name box"))
    eventually("the name box to read A1", lambda: text_of(name_box) == "A1")

    bar = eventually("the formula bar", lambda: find(toolbar, pyatspi.ROLE_ENTRY, "Formula bar"))
    bar.queryEditableText().setTextContents("4242")
    eventually("the formula bar to read 4242", lambda: text_of(bar) == "4242")
    # Typing into it gave it the focus, and readers heard so.
    eventually("the focus event of the formula bar",
               lambda: ("object:state-changed:focused", "Formula bar", None) in events)

    def commit():
        action = bar.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "activate":
                return action.doAction(i)
        fail("the formula bar has no activate action")
    eventually("the formula bar to commit", commit)

    def a1_holds_value():
        grid = find(frame, pyatspi.ROLE_TABLE, after[0])
        row = grid and find(grid, pyatspi.ROLE_TABLE_ROW, "Row 1")
        cell = row and find(row, pyatspi.ROLE_TABLE_CELL, "A1")
        return cell is not None and text_of(cell).startswith("4242")
    eventually("cell A1 to show 4242", a1_holds_value)

    # The name box goes to the cell typed into it.
    name_box.queryEditableText().setTextContents("C3")

    def go():
        action = name_box.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "activate":
                return action.doAction(i)
        fail("the name box has no activate action")
    eventually("the name box to take C3", go)
    eventually("the name box to read C3 once it went there",
               lambda: text_of(name_box) == "C3" and not name_box.getState().contains(pyatspi.STATE_FOCUSED))


if __name__ == "__main__":
    main()
    print("atspi client: done")

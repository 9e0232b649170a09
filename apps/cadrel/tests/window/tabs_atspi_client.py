# The AT-SPI client of the tabs window test: adds forty sheets by pressing
# the add button where the program says it is (a real pointer click through
# the X server), then checks that the active tab and the add button are both
# inside the window. Run with the system's python3, which has pyatspi.
import os
import subprocess
import sys

import pyatspi  # noqa: E402

from atspi_client import Atspi, children, eventually, fail, find, find_app, frame_of

ADDED = int(sys.argv[1]) if len(sys.argv) > 1 else 40


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def main():
    # On the bus before the program starts (see atspi_client.py: a client
    # without caching that comes late hangs in the client library).
    pyatspi.Registry.getDesktop(0).childCount
    ready = os.environ.get("ATSPI_CLIENT_READY")
    if ready:
        open(ready, "w").close()
    app = eventually("the application Cadrel on the bus", find_app)
    app.set_cache_mask(Atspi.Cache.NONE)
    frame = eventually("the window's frame", lambda: frame_of(app))
    toolbar = eventually("the toolbar", lambda: find(frame, pyatspi.ROLE_TOOL_BAR, "Spreadsheet actions"))
    tabs = eventually("the Sheets tab list", lambda: find(frame, pyatspi.ROLE_PAGE_TAB_LIST, "Sheets"))
    window = extents(frame)
    count = tabs.childCount
    # Found once: the button keeps its accessible object while it moves, and
    # a search of the whole tree on every press would cost seconds each.
    add = find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "Add sheet")
    for i in range(ADDED):
        x, y, w, h = extents(add)
        if not inside((x, y, w, h), window):
            fail("after %d sheets the add button is at %r, outside the window %r" % (count, (x, y, w, h), window))
        print("sheet %d: add button at %r" % (count + 1, (x, y, w, h)), file=sys.stderr)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
        want = count + 1
        eventually("sheet %d" % want, lambda: tabs.childCount == want)
        count = want

    def active_tab():
        for tab in children(tabs):
            if tab is not None and tab.getState().contains(pyatspi.STATE_SELECTED):
                return tab
        return None
    active = eventually("a selected tab", active_tab)
    print("tabs: %d, active %s at %r, add button at %r, window %r" % (
        count, active.name, extents(active), extents(find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "Add sheet")), window))
    if active.name != "Sheet%d" % count:
        fail("the active tab is %s, not the last one added" % active.name)
    if not inside(extents(active), window):
        fail("the active tab %s is outside the window" % active.name)
    if not inside(extents(find(toolbar, pyatspi.ROLE_PUSH_BUTTON, "Add sheet")), window):
        fail("the add button is outside the window")


main()
print("tabs atspi client: done")

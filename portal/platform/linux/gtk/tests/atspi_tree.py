# Prints what assistive technologies see of one window of a running program:
# one line per accessible on show, "role|name|checked", in tree order (of a
# stack, only the page on show).
#   atspi_tree.py PID WINDOW-TITLE
# With the title "*", every window of the program, one after the other.
#   atspi_tree.py PID WINDOW-TITLE --focus
# prints only the accessible holding the focus, "role|name".
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, out):
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.VISIBLE) or not states.contains(Atspi.StateType.SHOWING):
        return
    checked = "checked" if states.contains(Atspi.StateType.CHECKED) else ""
    out.append("%s|%s|%s" % (node.get_role_name(), node.get_name() or "", checked))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, out)


def focused(node):
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.VISIBLE):
        return None
    if states.contains(Atspi.StateType.FOCUSED):
        return node
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        found = focused(child) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    focus_only = sys.argv[3:] == ["--focus"]
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None or app.get_process_id() != pid:
            continue
        for window_index in range(app.get_child_count()):
            window = app.get_child_at_index(window_index)
            if window is not None and title in ("*", window.get_name()):
                if focus_only:
                    node = focused(window)
                    if node is not None:
                        print("%s|%s" % (node.get_role_name(), node.get_name() or ""))
                    return 0
                out = []
                walk(window, out)
                print("\n".join(out))
                if title != "*":
                    return 0
        if title == "*":
            return 0
    print("no window %r of process %d" % (title, pid), file=sys.stderr)
    return 1


sys.exit(main())

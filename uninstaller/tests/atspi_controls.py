# Prints the controls assistive technologies find in the windows of a running
# program: one line per visible check box or push button, "role|name|focused".
#   atspi_controls.py PID
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLES = ("check box", "push button", "button")


def walk(node, out):
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.VISIBLE):
        return
    if node.get_role_name() in ROLES:
        focused = "focused" if states.contains(Atspi.StateType.FOCUSED) else ""
        out.append("%s|%s|%s" % (node.get_role_name(), node.get_name() or "", focused))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            for window_index in range(app.get_child_count()):
                window = app.get_child_at_index(window_index)
                if window is not None:
                    walk(window, out)
    print("\n".join(out))
    return 0


sys.exit(main())

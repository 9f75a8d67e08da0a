#!/usr/bin/env python3
"""Drives the installed Quellmoor Uninstaller through its accessibility tree
(AT-SPI), as a user would: select all copies, Remove..., Move to Trash, keep
the sign-in key, and prints the report's lines. Runs inside the session that
package-check-in-root starts; exits 1 when a step does not appear in time."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TIMEOUT = 60


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def window():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        for node in walk(app):
            if node.get_role() == Atspi.Role.FRAME and node.get_name() == "Uninstall Quellmoor":
                return app
    return None


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.3)
    sys.exit(f"[qlm] package check: the uninstaller never showed {what}")


def button(app, name):
    for node in walk(app):
        if node.get_role() == Atspi.Role.BUTTON and node.get_name() == name:
            states = node.get_state_set()
            if states.contains(Atspi.StateType.SENSITIVE) and states.contains(Atspi.StateType.SHOWING):
                return node
    return None


def press(app, name):
    node = wait_for(f'"{name}"', lambda: button(app, name))
    node.get_action_iface().do_action(0)


def texts(app):
    lines = []
    for node in walk(app):
        if node.get_role() == Atspi.Role.LABEL and node.get_name():
            lines.append(node.get_name())
    return lines


def main():
    app = wait_for("its window", window)
    # The search is done when the copies' check boxes are there.
    wait_for("the copies it found",
             lambda: next((n for n in walk(app) if n.get_role() == Atspi.Role.CHECK_BOX
                           and n.get_name() and not n.get_name().startswith("Also ")), None))
    press(app, "Select all")
    press(app, "Remove\u2026")
    press(app, "Move to Trash")
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if button(app, "Keep it") is not None:
            press(app, "Keep it")
        if button(app, "Done") is not None:
            break
        time.sleep(0.3)
    else:
        sys.exit("[qlm] package check: the uninstaller's report never came")
    for line in texts(app):
        print(line)
    press(app, "Done")


main()

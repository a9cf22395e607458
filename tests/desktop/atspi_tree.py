"""Reading and operating a program's accessible objects over AT-SPI, with a
bound on every wait."""

import time

import pyatspi
from gi.repository import GLib

POLL_SECONDS = 0.1


class WaitTimedOut(Exception):
    pass


def wait_for(what, probe, timeout_seconds):
    """Calls probe until it gives something other than None or False; raises
    WaitTimedOut naming `what` once timeout_seconds have passed."""
    deadline = time.monotonic() + timeout_seconds
    while True:
        try:
            found = probe()
        except GLib.GError:  # an object may vanish while it is read
            found = None
        if found is not None and found is not False:
            return found
        if time.monotonic() >= deadline:
            raise WaitTimedOut(f"gave up after {timeout_seconds:g} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def children(node):
    out = []
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            out.append(child)
    return out


def descendants(node, prune=lambda n: False):
    """Every object below node, depth first; below a pruned one nothing."""
    out = []
    stack = list(reversed(children(node)))
    while stack:
        n = stack.pop()
        out.append(n)
        if not prune(n):
            stack.extend(reversed(children(n)))
    return out


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == name:
            return app
    return None


def role(node):
    return node.getRoleName()


def interfaces(node):
    return set(pyatspi.listInterfaces(node))


def has_state(node, state):
    return node.getState().contains(state)


def is_enabled(node):
    return has_state(node, pyatspi.STATE_ENABLED)


def related(node, relation):
    """The objects that node has the given relation to."""
    out = []
    for r in node.getRelationSet():
        if r.getRelationType() == relation:
            out.extend(r.getTarget(i) for i in range(r.getNTargets()))
    return out


def labelled_by(node):
    return [label.name for label in related(node, pyatspi.RELATION_LABELLED_BY)]


def text_of(node):
    """The content of the Text interface, or None without one."""
    if "Text" not in interfaces(node):
        return None
    text = node.queryText()
    return text.getText(0, text.characterCount)


def press(node):
    """Runs the object's press action (a button's click)."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index("Press") if "Press" in names else 0
    if not action.doAction(index):
        raise RuntimeError(f"the {role(node)} {node.name!r} refused its action {names[index]!r}")


def set_text(node, value):
    if not node.queryEditableText().setTextContents(value):
        raise RuntimeError(f"the {role(node)} {node.name!r} refused the text {value!r}")


def describe(node):
    parts = [f"{role(node)} {node.name!r}"]
    labels = labelled_by(node)
    if labels:
        parts.append(f"labelled by {labels}")
    parts.append("interfaces " + ",".join(sorted(interfaces(node) - {"Accessible", "Component"})))
    return ", ".join(parts)

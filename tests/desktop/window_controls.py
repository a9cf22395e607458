"""Finds every control of the main window that a user operates or reads by
the label a user sees for it, and lists what keeps an assistive tool from
doing so (a gap): a control without that label, with an unfitting role, with
a label that belongs to another control, or whose shown value cannot be read."""

from dataclasses import dataclass, field

import pyatspi

from atspi_tree import children, describe, descendants, interfaces, labelled_by, role, text_of

WINDOW_ROLES = {"frame", "dialog", "window"}
# Roles a user operates or reads a value from: each needs a name.
OPERABLE_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
                  "password text", "spin button", "slider", "progress bar"}
# Below these the objects are the control's own parts (a list's entries, a scroll bar's buttons).
PART_ROLES = {"combo box", "scroll bar"}
FRAME_ROLES = {"panel"}  # group boxes: a frame around controls, named like the one it frames


@dataclass(frozen=True)
class Kind:
    what: str
    roles: frozenset
    interfaces: frozenset = frozenset()


BUTTON = Kind("button", frozenset({"push button", "toggle button"}), frozenset({"Action"}))
EDIT = Kind("edit", frozenset({"text", "entry"}), frozenset({"Text", "EditableText"}))
DISPLAY = Kind("read-only value", frozenset({"label", "text", "entry", "static"}))
PREVIEW = Kind("text view", frozenset({"text", "document text", "document frame", "entry"}), frozenset({"Text"}))
PROGRESS = Kind("progress bar", frozenset({"progress bar"}), frozenset({"Value"}))


@dataclass
class Expected:
    key: str
    labels: tuple  # the label a user sees; a button's changes with its state
    kind: Kind
    value: str = None  # a read-only value's text when the window starts


def expected_controls(t):
    return [
        Expected("load", (t["kTextButtonLoad"],), BUTTON),
        Expected("port_button", (t["kTextPortClose"], t["kTextPortOpen"]), BUTTON),
        Expected("download", (t["kTextButtonDownload"],), BUTTON),
        Expected("stop", (t["kTextButtonStop"],), BUTTON),
        Expected("read", (t["kTextButtonRead"],), BUTTON),
        Expected("connect", (t["kTextConnect"], t["kTextDisconnect"]), BUTTON),
        Expected("unique_id", (t["kTextLabelUniqueId"],), EDIT),
        Expected("returned_id", (t["kTextLabelReturnedId"],), EDIT),
        Expected("image_hw", (t["kTextLabelImageHw"],), EDIT),
        Expected("image_sw", (t["kTextLabelImageSw"],), EDIT),
        Expected("device_hw", (t["kTextLabelDeviceHw"],), DISPLAY, t["kTextNotRead"]),
        Expected("device_sw", (t["kTextLabelDeviceSw"],), DISPLAY, t["kTextNotRead"]),
        Expected("device_size", (t["kTextLabelDeviceSize"],), DISPLAY, t["kTextNotRead"]),
        Expected("image_size", (t["kTextLabelImageSize"],), DISPLAY, t["kTextNoImageSize"]),
        Expected("preview", (t["kTextGroupPreview"],), PREVIEW),
        Expected("progress", (t["kTextLabelProgress"],), PROGRESS),
    ]


@dataclass
class Inventory:
    window: object
    controls: dict = field(default_factory=dict)  # key -> accessible object
    gaps: list = field(default_factory=list)


def carries(node, labels):
    """Whether a user's tool names node by one of labels."""
    return node.name in labels or any(name in labels for name in labelled_by(node))


def foreign_labels(node, labels):
    return [name for name in labelled_by(node) if name not in labels]


def shown_value(node, labels):
    """The value a read-only control exposes: its text, else a name that is
    not its label (it is then labelled through a relation), else its description."""
    text = text_of(node)
    if text:
        return text
    if node.name and node.name not in labels and carries(node, labels):
        return node.name
    return node.description or None


def fits(node, expected):
    k = expected.kind
    if role(node) not in k.roles or not k.interfaces <= interfaces(node):
        return False
    return k is not DISPLAY or shown_value(node, expected.labels) == expected.value


def candidates(nodes, expected):
    found = []
    for n in nodes:
        if role(n) in FRAME_ROLES or not carries(n, expected.labels):
            continue
        if role(n) == "label" and expected.kind is not DISPLAY:
            continue  # the caption beside the control
        found.append(n)
    return found


def why_unfit(node, expected):
    k = expected.kind
    reasons = []
    if role(node) not in k.roles:
        reasons.append(f"role {role(node)!r}, not {' or '.join(sorted(k.roles))}")
    missing = k.interfaces - interfaces(node)
    if missing:
        reasons.append("no " + "/".join(sorted(missing)) + " interface")
    if k is DISPLAY:
        reasons.append(f"its value is not exposed (exposes {shown_value(node, expected.labels)!r})")
    return "; ".join(reasons)


def locate(nodes, expected, inventory):
    label = expected.labels[0]
    found = candidates(nodes, expected)
    good = [n for n in found if fits(n, expected)]
    if good:
        node = good[0]
        inventory.controls[expected.key] = node
        foreign = foreign_labels(node, expected.labels)
        if foreign:
            inventory.gaps.append(f"{expected.kind.what} {label!r}: also labelled by {foreign}, "
                                  f"the label(s) of other controls")
        return
    if not found:
        inventory.gaps.append(f"{expected.kind.what} {label!r}: no object carries this label")
        return
    if expected.kind is DISPLAY:
        inventory.gaps.append(f"{expected.kind.what} {label!r} shows {expected.value!r}, but no object exposes "
                              f"that value: " + " | ".join(describe(n) for n in found))
    else:
        node = found[0]
        inventory.controls[expected.key] = node  # still usable for what it can do
        inventory.gaps.append(f"{expected.kind.what} {label!r}: {describe(node)}: {why_unfit(node, expected)}")


def list_entries(combo):
    entries = []
    for part in children(combo):
        entries.extend(children(part))
    return entries


def combo_shown(combo, labels):
    """A list's current entry: Qt on Linux names the combo box by it."""
    if combo.name and combo.name not in labels:
        return combo.name
    for entry in list_entries(combo):
        if entry.getState().contains(pyatspi.STATE_SELECTED):
            return entry.name
    return None


def locate_list(combos, key, label, entry, inventory):
    """A list is known by one of its entries; it must carry its label."""
    matching = [c for c in combos if any(e.name == entry for e in list_entries(c))]
    if not matching:
        inventory.gaps.append(f"list {label!r}: no combo box lists {entry!r}")
        return
    combo = matching[0]
    inventory.controls[key] = combo
    if not carries(combo, (label,)):
        inventory.gaps.append(f"list {label!r} (the combo box listing {entry!r}): not labelled {label!r}: "
                              f"its name is {combo.name!r} (its current entry), labelled by "
                              f"{labelled_by(combo) or 'nothing'}")
    foreign = foreign_labels(combo, (label,))
    if foreign:
        inventory.gaps.append(f"list {label!r} (the combo box listing {entry!r}): labelled by {foreign}, "
                              f"the label(s) of other controls")


def nameless(nodes):
    return [n for n in nodes if role(n) in OPERABLE_ROLES and not n.name and not labelled_by(n)]


def take_inventory(window, texts, port_entry, baud_entry):
    inventory = Inventory(window)
    if role(window) not in WINDOW_ROLES:
        inventory.gaps.append(f"main window {window.name!r}: role {role(window)!r}, not a window role "
                              f"({', '.join(sorted(WINDOW_ROLES))})")
    nodes = descendants(window, prune=lambda n: role(n) in PART_ROLES)
    for expected in expected_controls(texts):
        locate(nodes, expected, inventory)
    combos = [n for n in nodes if role(n) == "combo box"]
    locate_list(combos, "port_list", texts["kTextLabelPort"], port_entry, inventory)
    locate_list(combos, "baud_list", texts["kTextLabelBaud"], baud_entry, inventory)
    for n in nameless(nodes):
        inventory.gaps.append(f"nameless {role(n)} (no name, no labelled-by relation)")
    return inventory

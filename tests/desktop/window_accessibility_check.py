"""Checks the real window through the desktop's accessibility interface
(AT-SPI) only, as an assistive tool would use it: every control found by its
label with a fitting role, the port and rate shown at start-up, and a
download of an image through the file chooser to the simulated device.

Run by run_desktop_check.sh inside its own X server and D-Bus session."""

import argparse
import os
import sys
import time

import pyatspi

import firmware_image
from atspi_tree import (WaitTimedOut, children, descendants, find_application, is_enabled, press, role,
                        set_text, text_of, wait_for)
from window_controls import combo_shown, shown_value, take_inventory
from window_texts import read_texts

APP_START_SECONDS = 30  # the sanitizer build starts slowly
DIALOG_SECONDS = 10
FIELD_SECONDS = 5
DOWNLOAD_SECONDS = 60  # a 24 KiB image takes about 7 s, the start pause included
RECEIVED_SECONDS = 10
BAUD_RATE = "115200"
PORT_ENTRY_NUMBER = 1
BOX_ROLES = {"alert", "dialog"}
# Qt's own texts are Chinese (Qt's translation); English without it.
CHOOSER_ACCEPT_NAMES = ("打开(O)", "打开", "Open", "&Open")
CHOOSER_FILE_FIELD_NAMES = ("文件名称(N)：", "File name:")


class CheckFailed(Exception):
    pass


_STARTED = time.monotonic()


def log(message):
    print(f"check [{time.monotonic() - _STARTED:5.1f} s]: {message}", flush=True)


def top_level(app, roles, name=None):
    for node in children(app):
        if role(node) in roles and (name is None or node.name == name):
            return node
    return None


def box_texts(box):
    """What a message box says: its name and every text within."""
    texts = [box.name]
    for node in descendants(box):
        texts.append(node.name)
        texts.append(text_of(node) or "")
    return [t for t in texts if t]


def open_boxes(app, window):
    return [n for n in children(app) if role(n) in BOX_ROLES and n != window]


def require(inventory, key):
    node = inventory.controls.get(key)
    if node is None:
        raise CheckFailed(f"cannot go on without the control {key!r}")
    return node


def check_start_state(inventory, texts, port_entry, failures):
    port_list = inventory.controls.get("port_list")
    baud_list = inventory.controls.get("baud_list")
    port = combo_shown(port_list, (texts["kTextLabelPort"],)) if port_list else None
    baud = combo_shown(baud_list, (texts["kTextLabelBaud"],)) if baud_list else None
    log(f"port list shows {port!r}, baud list shows {baud!r}")
    if port != port_entry:
        failures.append(f"the port list shows {port!r}, not {port_entry!r}")
    if baud != BAUD_RATE:
        failures.append(f"the baud list shows {baud!r}, not {BAUD_RATE!r}")


def choose_file(app, inventory, texts, image_path):
    press(require(inventory, "load"))
    title = texts["kTextChooserTitle"]
    chooser = wait_for(f"the file chooser {title!r}", lambda: top_level(app, {"dialog"}, title), DIALOG_SECONDS)
    fields = [n for n in descendants(chooser) if role(n) == "text" and "EditableText" in pyatspi.listInterfaces(n)]
    named = [n for n in fields if n.name in CHOOSER_FILE_FIELD_NAMES]
    field = (named or fields or [None])[0]
    if field is None:
        raise CheckFailed("the file chooser has no editable file-name field")
    set_text(field, image_path)
    buttons = [n for n in descendants(chooser) if role(n) == "push button"]
    accept = [n for n in buttons if n.name in CHOOSER_ACCEPT_NAMES]
    if not accept:
        raise CheckFailed(f"the file chooser has no accept button among {[b.name for b in buttons]}")
    wait_for("the chooser's accept button to be enabled", lambda: is_enabled(accept[0]), FIELD_SECONDS)
    press(accept[0])
    wait_for("the file chooser to close", lambda: top_level(app, {"dialog"}, title) is None, DIALOG_SECONDS)
    log(f"chose {image_path} in the file chooser")


def check_loaded(app, window, inventory, texts, image, failures):
    boxes = open_boxes(app, window)
    if boxes:
        raise CheckFailed(f"loading the image brought a message box: {box_texts(boxes[0])}")
    for key, expected in (("image_hw", firmware_image.hw_text(image)), ("image_sw", firmware_image.sw_text(image))):
        edit = require(inventory, key)
        try:
            wait_for(f"{edit.name!r} to show {expected!r}", lambda: text_of(edit) == expected, FIELD_SECONDS)
            log(f"{edit.name!r} shows {expected!r}")
        except WaitTimedOut as e:
            failures.append(f"{e}; it shows {text_of(edit)!r}")
    size = inventory.controls.get("image_size")
    if size is not None:  # else already a gap
        expected = (texts["kTextImageSizeHexFormat"] % len(firmware_image.program_data(image)) +
                    texts["kTextImageSizeSeparator"] + str(len(image)) + texts["kTextImageSizeUnit"])
        labels = (texts["kTextLabelImageSize"],)
        try:
            wait_for(f"the download size to show {expected!r}", lambda: shown_value(size, labels) == expected,
                     FIELD_SECONDS)
            log(f"the download size shows {expected!r}")
        except WaitTimedOut as e:
            failures.append(f"{e}; it shows {shown_value(size, labels)!r}")
    if not is_enabled(require(inventory, "download")):
        failures.append("the download button is not enabled after a valid image was loaded")


def download(app, window, inventory, texts):
    press(require(inventory, "download"))
    log("pressed the download button")
    done = texts["kTextMsgDownloadDone"]

    def finished():
        for box in open_boxes(app, window):
            said = box_texts(box)
            if done in said:
                return box
            raise CheckFailed(f"the download ended with a message box saying {said}")
        return None

    box = wait_for(f"the message box {done!r}", finished, DOWNLOAD_SECONDS)
    log(f"message box ({role(box)}) says {done!r}")
    buttons = [n for n in descendants(box) if role(n) == "push button"]
    if len(buttons) != 1:
        raise CheckFailed(f"the message box has the buttons {[b.name for b in buttons]}, not one OK button")
    press(buttons[0])
    wait_for("the message box to close", lambda: not open_boxes(app, window), DIALOG_SECONDS)


def check_received(received_path, image, failures):
    program = firmware_image.program_data(image)
    wait_for(f"{received_path} to hold {len(program)} bytes",
             lambda: os.path.exists(received_path) and os.path.getsize(received_path) >= len(program),
             RECEIVED_SECONDS)
    with open(received_path, "rb") as f:
        received = f.read()
    if received != program:
        first = next((i for i, (a, b) in enumerate(zip(received, program)) if a != b), min(len(received), len(program)))
        failures.append(f"the device received {len(received)} bytes that differ from the image's {len(program)} "
                        f"bytes of program data from offset {first}")
    else:
        log(f"the device received the image's {len(program)} bytes of program data")


def check_progress(inventory, failures):
    bar = inventory.controls.get("progress")
    if bar is None or "Value" not in pyatspi.listInterfaces(bar):
        return  # already a gap
    value = bar.queryValue()
    if value.currentValue != value.maximumValue:
        failures.append(f"the progress bar shows {value.currentValue} of {value.maximumValue} after the download")


def run(args):
    texts = read_texts(args.texts)
    with open(args.image, "rb") as f:
        image = f.read()
    if not firmware_image.is_valid(image):
        raise CheckFailed(f"{args.image} is not a valid image")
    port_entry = f"COM{PORT_ENTRY_NUMBER}{texts['kTextPortVirtualMark']}"
    caption = texts["kTextCaptionMain"]
    app = wait_for(f"the application {args.app!r} on the accessibility bus",
                   lambda: find_application(args.app), APP_START_SECONDS)
    # Found by its caption whatever its role: a wrong role is one of the gaps.
    window = wait_for(f"the main window {caption!r}",
                      lambda: next((n for n in children(app) if n.name == caption), None), APP_START_SECONDS)
    log(f"found the main window {caption!r} ({role(window)})")
    failures = []
    inventory = take_inventory(window, texts, port_entry, BAUD_RATE)
    log(f"found {len(inventory.controls)} controls by their labels: {', '.join(sorted(inventory.controls))}")
    for gap in inventory.gaps:
        log(f"GAP: {gap}")
    check_start_state(inventory, texts, port_entry, failures)
    choose_file(app, inventory, texts, os.path.abspath(args.image))
    check_loaded(app, window, inventory, texts, image, failures)
    download(app, window, inventory, texts)
    check_received(args.received, image, failures)
    check_progress(inventory, failures)
    return inventory.gaps, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--texts", required=True, help="resources/texts.h")
    parser.add_argument("--image", required=True, help="the image to download")
    parser.add_argument("--received", required=True, help="where the simulator writes the program data it received")
    parser.add_argument("--app", default="quelb-upgrade", help="the application's name on the accessibility bus")
    args = parser.parse_args()
    try:
        gaps, failures = run(args)
    except (CheckFailed, WaitTimedOut) as e:
        log(f"FAILED: {e}")
        return 1
    for failure in failures:
        log(f"FAILED: {failure}")
    log(f"{len(gaps)} accessibility gap(s), {len(failures)} failed check(s)")
    return 1 if gaps or failures else 0


if __name__ == "__main__":
    sys.exit(main())

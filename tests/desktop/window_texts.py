"""The window's texts, read from resources/texts.h (code page 936 byte
strings written as C literals) so that the check names what the window shows."""

import re

_DEFINITION = re.compile(r'inline constexpr char (k\w+)\[\] = ((?:"(?:[^"\\]|\\.)*"\s*)+);')
_LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
_SIMPLE_ESCAPES = {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\", '"': b'"', "'": b"'", "0": b"\0"}


def _literal_bytes(body):
    out = bytearray()
    i = 0
    while i < len(body):
        ch = body[i]
        if ch != "\\":
            out += ch.encode("ascii")
            i += 1
        elif body[i + 1] == "x":
            # The header splits a literal wherever a hex escape would run on.
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        else:
            out += _SIMPLE_ESCAPES[body[i + 1]]
            i += 2
    return bytes(out)


def read_texts(path):
    """Every kText... of the header as a Unicode string, by its C name."""
    with open(path, encoding="utf-8") as header:  # the comments are UTF-8
        source = header.read()
    texts = {}
    for name, literals in _DEFINITION.findall(source):
        raw = b"".join(_literal_bytes(body) for body in _LITERAL.findall(literals))
        texts[name] = raw.decode("gbk")
    return texts

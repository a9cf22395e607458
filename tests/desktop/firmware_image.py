"""The firmware image format, as far as the desktop check needs it: what the
window shows of an image and what it downloads."""

HEADER_BYTES = 48
TRAILER_BYTES = 16
VERSION_FIELD_BYTES = 16
HW_OFFSET = 0
SW_OFFSET = 16
CRC_POLYNOMIAL = 0x1021
TEXT_CODEC = "gbk"  # code page 936


def crc16(data):
    """CRC-16 with polynomial 0x1021 and initial value 0, as protocol/frame.cpp."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ CRC_POLYNOMIAL) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def _text(image, offset):
    return image[offset:offset + VERSION_FIELD_BYTES].split(b"\0", 1)[0].decode(TEXT_CODEC)


def hw_text(image):
    return _text(image, HW_OFFSET)


def sw_text(image):
    return _text(image, SW_OFFSET)


def program_data(image):
    return image[HEADER_BYTES:len(image) - TRAILER_BYTES]


def is_valid(image):
    if len(image) < HEADER_BYTES + TRAILER_BYTES:
        return False
    stored = (image[-TRAILER_BYTES] << 8) | image[-TRAILER_BYTES + 1]
    return crc16(image[:-TRAILER_BYTES]) == stored

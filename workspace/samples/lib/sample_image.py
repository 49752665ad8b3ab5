"""Pieces the sample image generators share: the 4631 family's checksum
word and CRC-8, a fixed pseudo-random byte sequence, and writing a file so
that a reader never sees it half written."""

import os
import struct


def crc8(data):
    """Polynomial 0x07, MSB first, initial value 0, no final XOR; "123456789" gives 0xF4."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def word_checksum(data):
    """The sum modulo 2**32 of the little-endian 32-bit words of data."""
    return sum(struct.unpack("<%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def pseudo_random(count, seed):
    """count bytes of a linear congruential sequence, the same on every build."""
    state = seed
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    return bytes(out)


def write_atomically(path, content):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(content)
    os.replace(temporary, path)

#!/usr/bin/env python3
"""Writes the demo image of the 912x OTP chip as AC912x.bin, .hex and .qmf.

One 8,192-byte block (one OTP block: firmware code, then trim) whose last
32-bit word, little-endian, is the CRC-32 of the 8,188 bytes before it
(polynomial 0x04C11DB7, MSB first, initial value 0, no final XOR): the word
Fusemill reads back as "CRC32ByteAddr" 8188. The .qmf file carries the chip
ID "AC9121" with an ID mask over its six characters.

usage: ac912x_sample.py OUTPUT_FOLDER
"""

import hashlib
import os
import struct
import sys

# The build runs this from the source tree: it must leave nothing there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from sample_image import pseudo_random, write_atomically  # noqa: E402

BLOCK_BYTES = 8192
CODE_BYTES = 8064
CHIP_ID = b"AC9121"
NAME = "AC912x"


def crc32_msb(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def image():
    # Firmware-like code from a fixed linear congruential sequence, then trim
    # values, so the image is the same on every build.
    code = pseudo_random(CODE_BYTES, 0x912C)
    trim = bytes((0x40 + i) & 0xFF for i in range(BLOCK_BYTES - CODE_BYTES - 4))
    body = code + trim
    return body + struct.pack("<I", crc32_msb(body))


def intel_hex(data):
    lines = []
    for address in range(0, len(data), 16):
        chunk = data[address:address + 16]
        record = bytes([len(chunk), address >> 8, address & 0xFF, 0x00]) + chunk
        checksum = (-sum(record)) & 0xFF
        lines.append(":" + (record + bytes([checksum])).hex().upper())
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"


def qmf(data):
    file_id = CHIP_ID.ljust(256, b"\0")
    mask = (b"\x01" * len(CHIP_ID)).ljust(256, b"\0")
    trailing_offset = 528 + 40 + len(data)
    header = b"QMF\0" + struct.pack("<H", 32) + file_id + mask + struct.pack("<HII", 1, trailing_offset, 0)
    block = b"Firmware".ljust(32, b"\0") + struct.pack("<II", 0, len(data)) + data
    content = header + block
    return content + hashlib.sha256(content).digest()


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    data = image()
    write_atomically(os.path.join(folder, NAME + ".bin"), data)
    write_atomically(os.path.join(folder, NAME + ".hex"), intel_hex(data).encode("ascii"))
    write_atomically(os.path.join(folder, NAME + ".qmf"), qmf(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

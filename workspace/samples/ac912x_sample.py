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
    state = 0x912C
    code = bytearray()
    for _ in range(CODE_BYTES):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        code.append((state >> 16) & 0xFF)
    trim = bytes((0x40 + i) & 0xFF for i in range(BLOCK_BYTES - CODE_BYTES - 4))
    body = bytes(code) + trim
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


def write(path, content, mode):
    temporary = path + ".tmp"
    with open(temporary, mode) as out:
        out.write(content)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    data = image()
    write(os.path.join(folder, NAME + ".bin"), data, "wb")
    write(os.path.join(folder, NAME + ".hex"), intel_hex(data), "w")
    write(os.path.join(folder, NAME + ".qmf"), qmf(data), "wb")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

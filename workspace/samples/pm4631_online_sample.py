#!/usr/bin/env python3
"""Writes the demo firmware of the 4631 chip's online update as PM4631-online.bin.

16,384 bytes, the chip's whole firmware region:
  0x0000-0x3FF7  firmware code (a fixed pseudo-random sequence, the same on
                 every build)
  0x3FF8-0x3FFB  checksum word, little-endian: the sum modulo 2**32 of the
                 4,094 little-endian 32-bit words at 0x0000-0x3FF7
  0x3FFC         CRC-8 of the bytes 0x0000-0x3FFB (polynomial 0x07, MSB
                 first, initial value 0, no final XOR; "123456789" gives 0xF4)
  0x3FFD-0x3FFF  0xFF
Livemend's Info page shows the word at 0x3FF8 and the byte at 0x3FFC of the
file and of the chip.

usage: pm4631_online_sample.py OUTPUT_FOLDER
"""

import os
import struct
import sys

# The build runs this from the source tree: it must leave nothing there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from sample_image import crc8, pseudo_random, word_checksum, write_atomically  # noqa: E402

FIRMWARE_BYTES = 16384
CHECKSUM_ADDRESS = 0x3FF8
CRC8_ADDRESS = 0x3FFC
NAME = "PM4631-online"


def image():
    code = pseudo_random(CHECKSUM_ADDRESS, 0x4631)
    data = code + struct.pack("<I", word_checksum(code))
    data += bytes([crc8(data)])
    return data + b"\xFF" * (FIRMWARE_BYTES - len(data))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    assert crc8(b"123456789") == 0xF4
    write_atomically(os.path.join(argv[1], NAME + ".bin"), image())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

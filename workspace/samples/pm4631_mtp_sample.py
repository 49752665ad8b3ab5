#!/usr/bin/env python3
"""Writes the demo image of the 4631 chip's MTP memory as PM4631-mtp.bin.

18,304 bytes, the chip's whole "Firmware Code" region, in two areas that
each end in a checksum word and a CRC-8 byte:

  Main area  0x0000-0x3FFF (16,384 bytes)
    0x0000-0x3FF7  firmware code (a fixed pseudo-random sequence)
    0x3FF8-0x3FFB  checksum word
    0x3FFC         CRC-8
    0x3FFD-0x3FFF  0xFF
  Info area  0x4000-0x477F (1,920 bytes)
    0x4000-0x4777  information block (a fixed pseudo-random sequence)
    0x4778-0x477B  checksum word
    0x477C         CRC-8
    0x477D-0x477F  0xFF

The checksum word, little-endian, is the sum modulo 2**32 of the area's
little-endian 32-bit words before it; the CRC-8 is that of the area's bytes
before it, checksum included (polynomial 0x07, MSB first, initial value 0,
no final XOR; "123456789" gives 0xF4). Every byte is the same on every
build. Mtpwright's Info page shows the four values of the file and of the
chip.

usage: pm4631_mtp_sample.py OUTPUT_FOLDER
"""

import os
import struct
import sys

# The build runs this from the source tree: it must leave nothing there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from sample_image import crc8, pseudo_random, word_checksum, write_atomically  # noqa: E402

NAME = "PM4631-mtp"
# (area length, seed of its contents)
AREAS = ((16384, 0x4631), (1920, 0x1F0))
TAIL_BYTES = 8  # checksum word, CRC-8 byte, three 0xFF bytes


def area(length, seed):
    body = pseudo_random(length - TAIL_BYTES, seed)
    data = body + struct.pack("<I", word_checksum(body))
    return data + bytes([crc8(data)]) + b"\xFF" * 3


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    assert crc8(b"123456789") == 0xF4
    image = b"".join(area(length, seed) for length, seed in AREAS)
    write_atomically(os.path.join(argv[1], NAME + ".bin"), image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

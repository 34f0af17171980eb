#!/usr/bin/env python3
"""Writes firmware/MR7G2.bin, the image that the updater embeds.

The image is not real firmware: a small header, a pseudo-random body and a
checksum, so that the virtual Meridan R7 G2 can tell an image that arrived
whole from one that did not. The output is the same on every run.

Layout (all numbers little-endian):
  0   8 bytes  "MR7G2FW" and a zero byte
  8   uint16   firmware revision
  10  uint16   format version (1)
  12  uint32   total image length in bytes
  16  ...      body: low bytes of an xorshift32 sequence
  -4  uint32   CRC-32 (IEEE) of every byte before it
"""
import argparse
import struct
import sys
import zlib
from pathlib import Path

MAGIC = b"MR7G2FW\x00"
FORMAT_VERSION = 1
DEFAULT_REVISION = 0x0032
DEFAULT_LENGTH = 357632
SEED = 0x4D523747
HEADER_SIZE = 16
CRC_SIZE = 4


def body_bytes(count: int) -> bytes:
    x = SEED
    out = bytearray(count)
    for i in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x & 0xFF
    return bytes(out)


def make_image(revision: int, length: int) -> bytes:
    if length < HEADER_SIZE + CRC_SIZE:
        raise ValueError(f"an image needs at least {HEADER_SIZE + CRC_SIZE} bytes")
    if not 0 <= revision <= 0xFFFF:
        raise ValueError("the revision is a 16-bit number")
    header = MAGIC + struct.pack("<HHI", revision, FORMAT_VERSION, length)
    data = header + body_bytes(length - HEADER_SIZE - CRC_SIZE)
    # zlib.crc32 is the reflected IEEE CRC with initial value and final xor 0xFFFFFFFF.
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def main(argv=None) -> int:
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", type=Path, default=root / "firmware" / "MR7G2.bin")
    parser.add_argument("--revision", type=lambda s: int(s, 0), default=DEFAULT_REVISION)
    parser.add_argument("--length", type=lambda s: int(s, 0), default=DEFAULT_LENGTH)
    args = parser.parse_args(argv)
    try:
        image = make_image(args.revision, args.length)
    except ValueError as e:
        print(f"firmware_gen: {e}", file=sys.stderr)
        return 2
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(image)
    print(f"{args.output}: {len(image)} bytes, revision 0x{args.revision:04X}, "
          f"CRC-32 0x{struct.unpack('<I', image[-4:])[0]:08X}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

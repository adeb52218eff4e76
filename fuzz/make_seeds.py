#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/seeds/file, fuzz/seeds/keys and
fuzz/seeds/key_decoder.

    fuzz/make_seeds.py [GEOMETRY]

GEOMETRY is the register's geometry as a build writes it from the store's constants (default
build/geometry.env, which `make test` writes)."""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_geometry(path):
    """The NAME=VALUE lines of geometry.env, as numbers."""
    try:
        with open(path, encoding="ascii") as lines:
            return {name: int(value) for name, value in
                    (line.strip().split("=", 1) for line in lines if "=" in line)}
    except OSError as error:
        sys.exit(f"{path}: {error.strerror}: build the program first (make test)")


GEOMETRY = read_geometry(sys.argv[1] if len(sys.argv) > 1 else
                         os.path.join(HERE, "..", "build", "geometry.env"))
FIRST_ID = GEOMETRY["STUDENTDB_FIRST_ID"]
SLOTS = GEOMETRY["STUDENTDB_SLOTS"]
RECORD = struct.Struct("<i20s20s20sfi")
if RECORD.size != GEOMETRY["STUDENTDB_RECORD_BYTES"]:
    sys.exit(f"a record here is {RECORD.size} bytes, the store's "
             f"{GEOMETRY['STUDENTDB_RECORD_BYTES']}: its layout changed")
FREE = RECORD.pack(0, b"", b"", b"", 0.0, 0)


def record(slot, name, major=b"Physics", city=b"Tehran", average=18.5, in_use=1, student_id=None):
    return RECORD.pack(FIRST_ID + slot if student_id is None else student_id, name, major, city,
                       average, in_use)


def register(students):
    slots = [FREE] * SLOTS
    for slot, rec in students.items():
        slots[slot] = rec
    return b"".join(slots)


def hostile_records():
    return b"".join([
        # No terminator in any text field, ESC and C1 controls, malformed and cut UTF-8.
        record(0, b"A" * 20, b"\x1b[2J\x1b]0;title\x07", b"\xc2\x85\xc2\x9b31m\xff\xfe", math.nan),
        record(1, b"Zo\xc3\xab" + b"x" * 15 + b"\xc3", b"\xed\xa0\x80\xe0\x80\xaf", b"\x7f\x08\t\n\r",
               math.inf),
        record(2, b"ali", average=-math.inf, in_use=2),
        record(3, b"ALI", average=1e-45, in_use=-1),
        record(4, b"Ali", average=-0.0, student_id=FIRST_ID - 1),
        record(5, b"\x00hidden", average=3.4028235e38),
    ]) + b"\x01" * 30  # a trailing fragment shorter than a record


def overfull_register():
    # More used records than the sorted listings' table holds.
    return b"".join(record(k % SLOTS, b"N%03d" % (k % 7), average=float(k % 5)) for k in range(SLOTS + 2))


FILE_SEEDS = {
    "empty": b"",
    "blank_register": register({}),
    "few_students": register({
        0: record(0, b"Ali", b"Computer", b"Tehran", 18.5),
        5: record(5, b"ALIREZA", b"Physics", b"Shiraz", 19.75),
        400: record(400, b"Zo\xc3\xab", b"Mathematics", b"Tabriz", 20.0),
        799: record(799, b"al", b"Art", b"Yazd", 0.0),
    }),
    "hostile_records": hostile_records(),
    "overfull_register": overfull_register(),
}

KEYS_SEEDS = {
    "listings": b"2k3k4k7",
    "reset": b"0x y k7",
    "reset_no": b"0n7",
    "entry": b"12\nBob\n8343001\nMath\nTehran\n18.5\nEve\n8343800\nArt\nYazd\n1e39\nk2k7",
    "lookups": b"58343005\nk58342999\nk6al\nk6\nk7",
    "special_keys": b"\x1b[A\x1bOP\x1b[3~\x1b[15~5\x1b[D8343000\nk\x1b\x00",
    "line_editing": b"6ab\x7f\x08Zo\xc3\xab\x7f\x01\nk11\nN\xc3\xa1me\x08\n \n8343002\n\nx\ny\nnan\nk7",
    "shell_editing": b"13a\rBnjamin\x1b[1~\x1b[Ce\x1bOF Ford\x17Fox\r8343x000\rComputr Science"
    b"\x1bb\x1b[D\x1b[De\x05\rXRasht\x01\x1b[3~\r14,5\rSara\r8343001\r\x1b[A\r\x1b[A\x1b[B"
    b"\x10\x0e\x15Qom\r1-2\r\x7f\x7f\r" + b"a" * 17 + b"\xc3\xa9z\r834300 2\r\x1b[D\x08\r"
    b"\x1b[1;5D\x1b[1;5C\x0b\r\x1b[7~\x1b[8~\x02\x06\r9\rk7",
    "input_ends_in_form": b"11\nBob\n83430",
    "long_line": b"6" + b"x" * 3000 + b"\nk7",
}

KEY_DECODER_SEEDS = {
    "sequences": b"\x1b[A\x1b[3~\x1bOP\x1b\x1b[1;5C\x1bx\x1b[?1h\x1b[ q",
    "characters": b"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xc2\x9f\xc0\x80\xf5\x80\xe2x\xc3",
    "cut_short": b"\x1b[1;\r\x1b\x7f\x1bO\r\x1b[1\xc3\xa9\x1b[",
    "editing_keys": b"\x1b[D\x1bOD\x1b[1;5D\x1b[1;3C\x1bOd\x1bb\x1bf\x1b[1~\x1b[4~\x1b[7~\x1b[8^"
    b"\x1bOH\x1b[F\x1b[3;5~\x1b[0000003~\x1b[2;5D\x01\x05\x15\x0b\x17\x10\x0e",
}


def write_seeds(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    write_seeds(os.path.join(HERE, "seeds", "file"), FILE_SEEDS)
    write_seeds(os.path.join(HERE, "seeds", "keys"), KEYS_SEEDS)
    write_seeds(os.path.join(HERE, "seeds", "key_decoder"), KEY_DECODER_SEEDS)

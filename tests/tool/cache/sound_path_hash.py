#!/usr/bin/env python3
# Reference values for CacheLocksTest: the per-sound lock's path hash, computed independently
# of the tool (h = h * 101 + code point over the path with ASCII letters lower-cased, wrapping
# at 64 bits, shown as a signed integer).
import sys


def sound_path_hash(path):
    h = 0
    for character in path:
        c = ord(character)
        if 65 <= c <= 90:
            c += 32
        h = (h * 101 + c) & 0xFFFFFFFFFFFFFFFF
    return h - (1 << 64) if h >= 1 << 63 else h


if __name__ == "__main__":
    for path in sys.argv[1:] or ["", "a", "AB", "/home/Ann/Sounds/Kick.so", "/tmp/\u00c9t\u00e9/\U0001F3B5.so"]:
        print(repr(path), sound_path_hash(path))

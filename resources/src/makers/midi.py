"""Standard MIDI files (format 1) and the composer's helpers: deterministic choices, a melody
over a chord progression, and scales."""

import math
import struct

from .blocks import noise


PPQ = 480


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, order, bytes); written in time order with an end-of-track marker."""
    body = b""
    now = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        body += variable_length(tick - now) + data
        now = tick
    body += variable_length(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi_file(tempo, numerator, denominator, tracks, name):
    """A format-1 file: a conductor track (name, time signature, tempo) and one track per
    part, each part a list of (start tick, length in ticks, note, velocity) on its channel."""
    microseconds = int(round(60000000.0 / tempo))
    power = int(math.log2(denominator))
    conductor = [
        (0, 0, b"\xFF\x03" + variable_length(len(name)) + name.encode("ascii")),
        (0, 1, b"\xFF\x58\x04" + bytes([numerator, power, 24, 8])),
        (0, 2, b"\xFF\x51\x03" + microseconds.to_bytes(3, "big")),
    ]
    chunks = [track_chunk(conductor)]
    for channel, (program, notes) in enumerate(tracks):
        events = [(0, 0, bytes([0xC0 | channel, program]))]
        for start, length, note, velocity in notes:
            events.append((start + length, 1, bytes([0x80 | channel, note, 0])))
            events.append((start, 2, bytes([0x90 | channel, note, velocity])))
        chunks.append(track_chunk(events))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), PPQ)
    return header + b"".join(chunks)


class Choice:
    """Deterministic choices for the composer: the same hash as the noise."""

    def __init__(self, seed):
        self.seed = seed
        self.count = 0

    def below(self, n):
        self.count += 1
        value = noise(1, self.seed * 100003 + self.count)[0]
        return min(n - 1, int((value + 1.0) * 0.5 * n))


def melody_over(progression, bar_ticks, step_ticks, bars, scale, seed, low, rest_chance=4):
    """A melody that walks the scale by small steps, landing on a chord tone at the start of
    each chord; a phrase of four bars ends on a long chord tone."""
    choose = Choice(seed)
    notes = []
    position = scale.index(min(scale, key=lambda s: abs(s - low - 7)))
    steps_per_bar = bar_ticks // step_ticks
    for bar in range(bars):
        chord = progression[bar % len(progression)]
        if bar % 4 == 3:
            target = min((n for n in scale if n % 12 in [c % 12 for c in chord]),
                         key=lambda n: abs(n - scale[position]))
            position = scale.index(target)
            notes.append((bar * bar_ticks, bar_ticks - step_ticks // 2, target, 84))
            continue
        s = 0
        while s < steps_per_bar:
            if s == 0:
                tones = [n for n in scale if n % 12 in [c % 12 for c in chord]]
                position = scale.index(min(tones, key=lambda n: abs(n - scale[position])))
            else:
                position = max(0, min(len(scale) - 1, position + choose.below(5) - 2))
            length = 2 if choose.below(3) == 0 and s + 2 <= steps_per_bar else 1
            if s > 0 and choose.below(rest_chance) == 0:
                s += length
                continue
            velocity = 92 if s == 0 else 70 + choose.below(12)
            notes.append((bar * bar_ticks + s * step_ticks, length * step_ticks - 10, scale[position], velocity))
            s += length
    return notes


def scale_notes(root, pattern, low, high):
    return [n for n in range(low, high + 1) if (n - root) % 12 in pattern]


MINOR = [0, 2, 3, 5, 7, 8, 10]
MAJOR = [0, 2, 4, 5, 7, 9, 11]
DORIAN = [0, 2, 3, 5, 7, 9, 10]

"""The demo songs and the first song's controller table."""

import math
import struct

import numpy as np

from . import blocks

from .midi import Choice, DORIAN, MAJOR, MINOR, PPQ, melody_over, midi_file, scale_notes, track_chunk


def first_song():
    """Nine eighths a bar (3 + 3 + 3) at 117 quarter notes a minute, 36 bars, in E minor."""
    eighth = PPQ // 2
    bar = 9 * eighth
    bars = 36
    progression = [[40, 47, 55], [36, 43, 52], [38, 45, 54], [35, 42, 51]]
    melody = melody_over(progression, bar, eighth, bars, scale_notes(4, MINOR, 64, 84), 1, 64)
    bass = []
    chords = []
    for b in range(bars):
        chord = progression[b % len(progression)]
        for group in range(3):
            bass.append((b * bar + group * 3 * eighth, 3 * eighth - 20, chord[0] - 12 + (7 if group == 1 else 0), 88))
        for note in chord:
            chords.append((b * bar, bar - 40, note + 12, 56))
    return midi_file(117.0, 9, 8, [(4, melody), (33, bass), (89, chords)], "Sigrun"), bars, 9, 2, 117.0


def second_song():
    """Six sixteenths a bar (3/8) at 65 quarter notes a minute, 115 bars, a slow air in A."""
    melody, accompaniment, bars = second_song_parts()
    return midi_file(65.0, 3, 8, [(0, melody), (46, accompaniment)], "Teodor"), bars, 6, 4, 65.0


SECOND_SONG_TEMPO = 65.0


def second_song_accompaniment(rate):
    """The second song's accompaniment played on plucked strings, as a recording the player
    plays beside the song's melody: mono samples at the rate, from the song's first tick."""
    _, accompaniment, bars = second_song_parts()
    tick_seconds = 60.0 / SECOND_SONG_TEMPO / PPQ
    length = bars * 6 * (PPQ // 4) * tick_seconds + 2.0
    track = np.zeros(blocks.seconds(length, rate))
    for i, (start, ticks, note, velocity) in enumerate(accompaniment):
        sound = blocks.pluck(note, ticks * tick_seconds + 0.6, 1000 + i, rate=rate) * (velocity / 127.0)
        first = blocks.seconds(start * tick_seconds, rate)
        end = min(len(track), first + len(sound))
        track[first:end] += sound[:end - first]
    return blocks.fade_edges(blocks.normalise(track, 0.7), rate)


def second_song_parts():
    sixteenth = PPQ // 4
    bar = 6 * sixteenth
    bars = 115
    progression = [[45, 52, 61], [45, 52, 61], [50, 57, 66], [52, 59, 68],
                   [42, 49, 57], [50, 57, 66], [52, 59, 68], [45, 52, 61]]
    melody = melody_over(progression, bar, 2 * sixteenth, bars, scale_notes(9, MAJOR, 64, 86), 2, 66, rest_chance=6)
    accompaniment = []
    for b in range(bars):
        chord = progression[b % len(progression)]
        for s, note in enumerate([chord[0], chord[1], chord[2], chord[1], chord[2], chord[1]]):
            accompaniment.append((b * bar + s * sixteenth, sixteenth - 10, note, 58 if s else 72))
    last = bars * bar
    melody = [n for n in melody if n[0] < last]
    return melody, accompaniment, bars


def dance_song():
    """Staccato sixteenths over a pulsing bass, 4/4 at 120, 34 bars, D dorian."""
    sixteenth = PPQ // 4
    bar = 16 * sixteenth
    bars = 34
    progression = [[38, 45, 50], [38, 45, 50], [36, 43, 48], [43, 50, 55]]
    lead = melody_over(progression, bar, sixteenth, bars, scale_notes(2, DORIAN, 62, 86), 3, 67, rest_chance=3)
    lead = [(s, min(length, sixteenth - 30), n, v) for s, length, n, v in lead]
    bass = []
    drums = []
    for b in range(bars):
        chord = progression[b % len(progression)]
        for s in range(0, 16, 2):
            bass.append((b * bar + s * sixteenth, sixteenth, chord[0] - 12 + (12 if s % 4 == 2 else 0), 90))
        for s in range(16):
            if s % 4 == 0:
                drums.append((b * bar + s * sixteenth, 60, 36, 100))
            if s % 8 == 4:
                drums.append((b * bar + s * sixteenth, 60, 38, 96))
            drums.append((b * bar + s * sixteenth, 30, 42, 60 if s % 2 else 80))
    tracks = [(81, lead), (38, bass)]
    song = midi_file(120.0, 4, 4, tracks, "Popcorn")
    # The drums go on channel 10, after the pitched parts.
    return add_drum_track(song, drums), bars, 16, 4, 120.0


def add_drum_track(song, notes):
    events = []
    for start, length, note, velocity in notes:
        events.append((start + length, 1, bytes([0x89, note, 0])))
        events.append((start, 2, bytes([0x99, note, velocity])))
    count = struct.unpack(">H", song[10:12])[0]
    return song[:10] + struct.pack(">H", count + 1) + song[12:] + track_chunk(events)


def arpeggio_song(progression, pattern, seed, title):
    """Sixteenth-note arpeggios over a progression, two bars a chord, 4/4 at 120, 32 bars,
    with a slow counter-melody in whole and half notes."""
    sixteenth = PPQ // 4
    bar = 16 * sixteenth
    bars = 32
    arpeggio = []
    counter = []
    bass = []
    choose = Choice(seed)
    for b in range(bars):
        chord = progression[(b // 2) % len(progression)]
        tones = chord + [n + 12 for n in chord]
        for s in range(16):
            note = tones[pattern[s % len(pattern)] % len(tones)]
            arpeggio.append((b * bar + s * sixteenth, sixteenth - 15, note + 12, 78 if s % 4 == 0 else 64))
        bass.append((b * bar, bar - 30, chord[0] - 12, 84))
        top = chord[choose.below(len(chord))] + 24
        if b % 2 == 0:
            counter.append((b * bar, bar - 30, top, 70))
        else:
            counter.append((b * bar, bar // 2 - 30, top, 66))
            counter.append((b * bar + bar // 2, bar // 2 - 30, chord[(choose.below(2) + 1) % len(chord)] + 24, 66))
    return midi_file(120.0, 4, 4, [(46, arpeggio), (48, counter), (32, bass)], title), bars, 16, 4, 120.0


def controller_table():
    """The first song's controller changes, as a recorded performance would have them: at
    sixteenths, parameters 5 and 6 follow slow curves (a filter opening over four bars, a
    resonance swell every two), parameter 7 (read as a percentage) rises beat by beat through
    each phrase and parameter 8 changes once a bar; an entry is written only when the value
    changes. Rows: bar, beat, division, tick, parameter, value (all counted from 1)."""
    rows = []
    last = {}
    bars, beats, divisions = 36, 9, 2
    for bar in range(1, bars + 1):
        for beat in range(1, beats + 1):
            for division in range(1, divisions + 1):
                for tick in (1, 121):
                    position = (bar - 1) + ((beat - 1) + (division - 1) / divisions + (tick - 1) / 240 / divisions) / beats
                    values = {
                        5: int(round(64 + 50 * math.sin(2.0 * math.pi * position / 4.0))),
                        6: int(round(40 + 30 * math.sin(2.0 * math.pi * position / 2.0) ** 2)),
                    }
                    if tick == 1 and division == 1:
                        values[7] = min(100, 20 + 2 * (((bar - 1) % 4) * beats + beat - 1))
                        if beat == 1:
                            values[8] = [96, 80, 64, 112][(bar - 1) % 4]
                    for parameter in (5, 6, 7, 8):
                        value = values.get(parameter)
                        if value is None or last.get(parameter) == value:
                            continue
                        last[parameter] = value
                        rows.append((bar, beat, division, tick, parameter, value))
    return rows


SONGS = [
    ("Sigrun.mid", first_song),
    ("Teodor.mid", second_song),
    ("Popcorn.mid", dance_song),
    ("Arpeggios1.mid", lambda: arpeggio_song([[45, 48, 52], [41, 45, 48], [36, 40, 43], [43, 47, 50]],
                                             [0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4], 4, "Arpeggios 1")),
    ("Arpeggios2.mid", lambda: arpeggio_song([[38, 42, 45], [35, 38, 42], [43, 47, 50], [45, 49, 52]],
                                             [0, 2, 4, 5, 3, 1, 3, 5, 0, 2, 4, 3, 5, 4, 2, 1], 5, "Arpeggios 2")),
]

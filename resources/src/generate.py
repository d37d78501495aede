#!/usr/bin/python3
"""Makes the plug-ins' test sounds, voice recordings and demo songs.

Every sound and song the plug-ins carry is synthesised or composed here, so each can be
rebuilt and reviewed from this file alone. The build runs it into a folder of its own:

    generate.py <output folder>

and gets there
    sounds/*.wav, voices/*.wav      16-bit PCM test sounds (resource type WAVE)
    songs/*.mid                     standard MIDI files, format 1 (resource type MIDI)
    DemoSongControllers.inc         the first song's controller table, as C++ rows
    Resources.S                     the assembly that embeds every file above
    ResourceTable.inc               the C++ rows naming each embedded file

Noise comes from a counter-based hash, not from a library's random generator, so the output
does not change with the numpy version.
"""

import math
import os
import struct
import sys
import wave

import numpy as np
from scipy import signal

RATE = 44100        # of the sound being made; main sets it for each
VOICE_RATE = 22050


# --- Building blocks ------------------------------------------------------------------------

def noise(count, seed):
    """Uniform noise in [-1, 1): splitmix64 of the sample index."""
    with np.errstate(over="ignore"):
        z = np.arange(count, dtype=np.uint64) + np.uint64(seed) * np.uint64(0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z = z ^ (z >> np.uint64(31))
    return (z >> np.uint64(11)).astype(np.float64) / float(1 << 52) - 1.0


def seconds(duration, rate=None):
    rate = rate or RATE
    return int(round(duration * rate))


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def place(track, sound, start):
    """Adds sound into track from sample start on, wrapping round the end (seamless loops)."""
    n = len(track)
    start %= n
    first = min(len(sound), n - start)
    track[start:start + first] += sound[:first]
    rest = sound[first:]
    while len(rest) > 0:
        part = rest[:n]
        track[:len(part)] += part
        rest = rest[n:]


def normalise(x, peak=0.89):
    top = np.max(np.abs(x))
    return x * (peak / top) if top > 0 else x


def fade_edges(x, rate=None, milliseconds=5.0):
    rate = rate or RATE
    n = min(len(x) // 2, seconds(milliseconds / 1000.0, rate))
    ramp = np.linspace(0.0, 1.0, n, endpoint=False)
    x = x.copy()
    x[:n] *= ramp[:, None] if x.ndim == 2 else ramp
    x[len(x) - n:] *= ramp[::-1, None] if x.ndim == 2 else ramp[::-1]
    return x


def pluck(note, duration, seed, brightness=0.5, decay=0.996, rate=None):
    """A plucked string: a noise burst circulating in a damped, slightly low-passed delay."""
    rate = rate or RATE
    period = rate / midi_hz(note)
    delay = int(period)
    fraction = period - delay
    excitation = noise(delay, seed)
    excitation = signal.lfilter([brightness], [1.0, brightness - 1.0], excitation)
    x = np.zeros(seconds(duration, rate))
    x[:delay] = excitation
    a = np.zeros(delay + 2)
    a[0] = 1.0
    a[delay] = -decay * (1.0 - fraction)
    a[delay + 1] = -decay * fraction
    return signal.lfilter([1.0], a, x)


def saw(frequencies, rate=None, harmonics=None):
    """A band-limited sawtooth following a per-sample frequency, summed from its harmonics."""
    rate = rate or RATE
    phase = 2.0 * np.pi * np.cumsum(frequencies) / rate
    top = np.max(frequencies)
    count = harmonics or int(rate * 0.45 / top)
    out = np.zeros(len(frequencies))
    for k in range(1, count + 1):
        # Each harmonic fades out before it would pass the limit, so a sweep never aliases.
        gain = np.clip((rate * 0.45 - k * frequencies) / (rate * 0.05), 0.0, 1.0)
        out += gain * np.sin(k * phase) / k
    return out * (2.0 / np.pi)


def envelope(count, attack, release, rate=None):
    rate = rate or RATE
    e = np.ones(count)
    a = min(count, seconds(attack, rate))
    r = min(count - a, seconds(release, rate))
    e[:a] = np.linspace(0.0, 1.0, a, endpoint=False)
    if r > 0:
        e[count - r:] = np.linspace(1.0, 0.0, r)
    return e


def decaying(count, time_constant, rate=None):
    rate = rate or RATE
    return np.exp(-np.arange(count) / (time_constant * rate))


# --- Drums -------------------------------------------------------------------------------------

def kick(seed):
    n = seconds(0.45)
    t = np.arange(n) / RATE
    frequency = 48.0 + 110.0 * np.exp(-t / 0.035)
    body = np.sin(2.0 * np.pi * np.cumsum(frequency) / RATE) * decaying(n, 0.12)
    click = noise(n, seed) * decaying(n, 0.003) * 0.3
    return body + click


def snare(seed):
    n = seconds(0.3)
    tone = np.sin(2.0 * np.pi * 185.0 * np.arange(n) / RATE) * decaying(n, 0.05) * 0.5
    rattle = signal.lfilter(*signal.butter(2, [1500.0, 9000.0], "bandpass", fs=RATE), noise(n, seed))
    return tone + rattle * decaying(n, 0.07) * 1.2


def hat(seed, open_hat=False):
    n = seconds(0.35 if open_hat else 0.08)
    metal = signal.lfilter(*signal.butter(2, 7000.0, "highpass", fs=RATE), noise(n, seed))
    return metal * decaying(n, 0.09 if open_hat else 0.018) * 0.45


def drum_pattern(bars=2, tempo=120.0):
    """Two bars of a plain rock beat in sixteenths, with a little push on the second bar."""
    step = 60.0 / tempo / 4.0
    track = np.zeros(seconds(bars * 16 * step))
    kicks = [0, 7, 8, 10]
    snares = [4, 12]
    for bar in range(bars):
        for s in range(16):
            at = seconds((bar * 16 + s) * step)
            seed = bar * 16 + s
            if s in kicks or (bar == bars - 1 and s == 14):
                place(track, kick(seed), at)
            if s in snares:
                place(track, snare(seed + 100), at)
            if s % 2 == 0:
                place(track, hat(seed + 200, open_hat=(s == 14)) * (1.0 if s % 4 == 0 else 0.6), at)
    return track


def reverberate(dry, seed, length=1.6, wet=0.35):
    """Circular convolution with a decaying noise tail, one tail per channel: a loop's reverb
    rings on into its own start."""
    n = len(dry)
    channels = []
    for c in range(2):
        tail = noise(seconds(length), seed + c) * decaying(seconds(length), length / 6.9)
        tail = signal.lfilter(*signal.butter(1, 6000.0, "lowpass", fs=RATE), tail)
        padded = np.zeros(n)
        padded[:len(tail)] = tail[:n]
        wet_part = np.real(np.fft.ifft(np.fft.fft(dry) * np.fft.fft(padded)))
        channels.append(dry + wet * normalise(wet_part, np.max(np.abs(dry))))
    return np.stack(channels, axis=1)


# --- Pitched sounds -------------------------------------------------------------------------

def strummed(chords, chord_length, seed, brightness, decay, spread=0.012):
    track = np.zeros(seconds(len(chords) * chord_length))
    for i, chord in enumerate(chords):
        for j, note in enumerate(chord):
            at = seconds(i * chord_length + j * spread)
            place(track, pluck(note, chord_length + 0.6, seed + 10 * i + j, brightness, decay)
                  * (1.0 - 0.06 * j), at)
    return track


def acoustic_guitar():
    # D minor 7, G 7, C major 7, A 7: one strum each, bass string first.
    chords = [[50, 57, 60, 65, 69], [43, 50, 53, 59, 65], [48, 55, 59, 64, 67], [45, 52, 55, 61, 64]]
    return normalise(fade_edges(strummed(chords, 1.0, 11, 0.45, 0.997)))


def electric_guitar():
    # Power chords, picked twice per beat, into a soft clipper and a dark cabinet.
    roots = [40, 40, 43, 45, 38, 38, 45, 43]
    track = np.zeros(seconds(4.0))
    for i, root in enumerate(roots):
        for j, note in enumerate([root, root + 7, root + 12]):
            place(track, pluck(note, 0.7, 300 + 10 * i + j, 0.7, 0.995) * decaying(seconds(0.7), 0.25),
                  seconds(i * 0.5 + j * 0.004))
    driven = np.tanh(track * 6.0)
    cabinet = signal.lfilter(*signal.butter(2, 3200.0, "lowpass", fs=RATE), driven)
    return normalise(fade_edges(cabinet))


def mandolin():
    # A melody of doubled strings in tremolo: each note picked in sixteenths, the pair a
    # few cents apart.
    melody = [76, 74, 72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 72, 71, 69]
    step = 0.125
    track = np.zeros(seconds(len(melody) * 2 * step))
    for i, note in enumerate(melody):
        for pick in range(2):
            at = seconds((2 * i + pick) * step)
            for course in range(2):
                sound = pluck(note + 0.06 * course, 0.4, 500 + 4 * i + 2 * pick + course, 0.6, 0.994)
                place(track, sound * (0.9 if pick else 1.0), at + course * 40)
    return normalise(fade_edges(track))


def electric_piano(note, duration, seed):
    """Two-operator FM with a decaying index: a bell-like tine over a softer body."""
    n = seconds(duration)
    t = np.arange(n) / RATE
    f = midi_hz(note)
    index = 2.2 * decaying(n, 0.25) + 0.3
    modulator = np.sin(2.0 * np.pi * f * t + 0.1 * seed)
    tine = np.sin(2.0 * np.pi * 14.0 * f * t) * decaying(n, 0.02) * 0.08
    body = np.sin(2.0 * np.pi * f * t + index * modulator)
    return (body + tine) * decaying(n, 0.9) * envelope(n, 0.002, 0.05)


def left_right_electric_piano():
    chords = [[57, 60, 64, 67], [55, 59, 62, 65], [53, 57, 60, 64], [52, 55, 59, 62]]
    track = np.zeros((seconds(4.0), 2))
    for i, chord in enumerate(chords):
        side = i % 2
        for j, note in enumerate(chord):
            place(track[:, side], electric_piano(note, 1.0, i + j) * 0.5, seconds(i * 1.0 + j * 0.005))
    return normalise(fade_edges(track))


def filtered_saw(note, duration, cutoff_from, cutoff_to):
    n = seconds(duration)
    raw = saw(np.full(n, midi_hz(note)))
    out = np.zeros(n)
    # A swept low-pass, run in short pieces so its cutoff can move.
    piece = 256
    state = np.zeros(2)
    for start in range(0, n, piece):
        cutoff = cutoff_from * (cutoff_to / cutoff_from) ** (start / n)
        b, a = signal.butter(2, min(cutoff, RATE * 0.45), "lowpass", fs=RATE)
        out[start:start + piece], state = signal.lfilter(b, a, raw[start:start + piece], zi=state)
    return out * envelope(n, 0.004, 0.04)


def left_right_synth():
    # A bass line in eighths, each note on the other side.
    line = [33, 33, 45, 33, 36, 38, 40, 43, 31, 31, 43, 31, 33, 35, 36, 38]
    step = 0.25
    track = np.zeros((seconds(len(line) * step), 2))
    for i, note in enumerate(line):
        place(track[:, i % 2], filtered_saw(note, step * 0.9, 2500.0, 300.0), seconds(i * step))
    return normalise(fade_edges(track))


def stereo_synth():
    # A chord pad: each side's saws detuned the other way, so the chord spreads wide.
    chords = [[50, 57, 62, 65, 69], [46, 53, 58, 62, 65], [48, 55, 60, 64, 67], [45, 52, 57, 61, 64]]
    length = 1.0
    n = seconds(length)
    track = np.zeros((seconds(len(chords) * length), 2))
    for i, chord in enumerate(chords):
        for side, detune in enumerate((-0.08, 0.08)):
            pad = sum(saw(np.full(n, midi_hz(note + detune * (1 + j % 2))), harmonics=24) for j, note in enumerate(chord))
            pad = signal.lfilter(*signal.butter(2, 1800.0, "lowpass", fs=RATE), pad)
            place(track[:, side], pad * envelope(n, 0.15, 0.25), seconds(i * length))
    return normalise(fade_edges(track))


def metronome(beats=4, tempo=120.0):
    beat = 60.0 / tempo
    track = np.zeros(seconds(beats * beat))
    n = seconds(0.03)
    for i in range(beats):
        f = 1760.0 if i == 0 else 1320.0
        place(track, np.sin(2.0 * np.pi * f * np.arange(n) / RATE) * decaying(n, 0.006), seconds(i * beat))
    return normalise(track, 0.7)


def constant_tone():
    # 1 kHz at half scale: 2,000 whole cycles, so the loop joins without a seam.
    return 0.5 * np.sin(2.0 * np.pi * 1000.0 * np.arange(seconds(2.0)) / RATE)


def sine_sweep():
    # Logarithmic, 20 Hz to 20 kHz in four seconds, at half scale.
    n = seconds(4.0)
    t = np.arange(n) / RATE
    low, high, duration = 20.0, 20000.0, 4.0
    k = math.log(high / low)
    phase = 2.0 * np.pi * low * duration / k * (np.exp(t * k / duration) - 1.0)
    return fade_edges(0.5 * np.sin(phase), milliseconds=20.0)


def sawtooth_sweep():
    # A band-limited sawtooth gliding from 55 Hz up to 880 Hz and back.
    n = seconds(4.0)
    position = np.abs(np.linspace(-1.0, 1.0, n))
    frequency = 55.0 * 16.0 ** (1.0 - position)
    return normalise(fade_edges(saw(frequency)), 0.7)


# --- Voices ------------------------------------------------------------------------------------

# Formant frequencies and bandwidths (Hz) of a few vowels, for an adult male voice; other
# voices scale them.
VOWELS = {
    "a": ([730, 1090, 2440], [90, 110, 160]),
    "e": ([530, 1840, 2480], [70, 100, 150]),
    "i": ([270, 2290, 3010], [60, 90, 150]),
    "o": ([570, 840, 2410], [70, 90, 150]),
    "u": ([300, 870, 2240], [60, 90, 150]),
}


def resonator(frequency, bandwidth, rate):
    r = math.exp(-math.pi * bandwidth / rate)
    theta = 2.0 * math.pi * frequency / rate
    return [1.0 - r], [1.0, -2.0 * r * math.cos(theta), r * r]


def syllable(vowel, pitch, duration, scale, seed, rate, fricative=False):
    """A voiced vowel from a glottal pulse train through three formant resonators, with a
    falling pitch contour and an optional noisy onset standing for a consonant."""
    n = seconds(duration, rate)
    t = np.arange(n) / rate
    contour = pitch * (1.08 - 0.16 * t / duration) * (1.0 + 0.01 * np.sin(2.0 * np.pi * 5.5 * t))
    phase = np.cumsum(contour) / rate
    pulses = np.diff(np.floor(phase), prepend=0.0)
    source = signal.lfilter([1.0], [1.0, -0.97], pulses) + 0.02 * noise(n, seed)
    frequencies, bandwidths = VOWELS[vowel]
    voiced = np.zeros(n)
    for f, bw, gain in zip(frequencies, bandwidths, (1.0, 0.6, 0.3)):
        b, a = resonator(f * scale, bw * scale, rate)
        voiced += gain * signal.lfilter(b, a, source)
    voiced *= envelope(n, 0.03, 0.06, rate)
    if fricative:
        m = seconds(0.07, rate)
        hiss = signal.lfilter(*signal.butter(2, 3500.0 * scale, "highpass", fs=rate), noise(m, seed + 1))
        onset = np.zeros(n)
        onset[:m] = hiss * envelope(m, 0.01, 0.03, rate) * 0.15
        voiced = np.concatenate([onset[:m], voiced])[:n + m]
    return voiced


def speech(text, pitch, scale, seed, rate=VOICE_RATE, pause=0.06):
    """Speech-like bursts: each letter of text that names a vowel is a syllable, upper case
    stressed and longer, a consonant before it a noisy onset, a space a pause."""
    parts = []
    fricative = False
    for i, letter in enumerate(text):
        if letter == " ":
            parts.append(np.zeros(seconds(pause * 2, rate)))
            continue
        if letter.lower() not in VOWELS:
            fricative = True
            continue
        stressed = letter.isupper()
        sound = syllable(letter.lower(), pitch * (1.12 if stressed else 1.0), 0.22 if stressed else 0.14,
                         scale, seed + i, rate, fricative)
        parts.append(sound * (1.0 if stressed else 0.7))
        parts.append(np.zeros(seconds(pause, rate)))
        fricative = False
    return normalise(np.concatenate(parts))


# The nine voices: first name, fundamental (Hz), formant scale, and what they "say".
VOICES = [
    ("Alma", 210.0, 1.17, "hAlo sEa tIme ovAr"),
    ("Bruno", 105.0, 1.0, "bAsso prOfundo sAys"),
    ("Clara", 235.0, 1.2, "clEar sIgnal pAth"),
    ("Dario", 120.0, 1.02, "dEla dOwn the lInE"),
    ("Edith", 190.0, 1.15, "fIlter sOft kEy"),
    ("Felix", 98.0, 0.97, "fAst attAck slOw"),
    ("Greta", 220.0, 1.18, "grEen lIght gO"),
    ("Hugo", 112.0, 1.0, "hUge bOOm tUbe"),
    ("Ines", 260.0, 1.25, "I sEe the wAve"),
]


# --- Demo songs ----------------------------------------------------------------------------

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
    return midi_file(65.0, 3, 8, [(0, melody), (46, accompaniment)], "Teodor"), bars, 6, 4, 65.0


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

# Name, sample rate and maker of each test sound. Music is made at 32 kHz and speech at
# 22.05 kHz, which keeps the plug-in small; the tones and sweeps that measure a sound's
# whole range are made at 44.1 kHz.
MUSIC, SPEECH, FULL = 32000, VOICE_RATE, 44100
DRUM_NOISE_SEED, DRUM_HISS_SEED = 77, 78

TEST_SOUNDS = [
    ("acousticguitar.wav", MUSIC, acoustic_guitar),
    ("ainttalkinboutcode.wav", SPEECH, lambda: speech("thIs Is nOt abOUt cOde at Al", 118.0, 1.0, 900)),
    ("constanttone.wav", FULL, constant_tone),
    ("drumpattern.wav", MUSIC, lambda: normalise(drum_pattern())),
    ("drumwithnoise.wav", MUSIC, lambda: normalise(drum_pattern()
                                                   + 0.8 * signal.lfilter([0.05], [1.0, -0.95], noise(seconds(4.0), DRUM_NOISE_SEED))
                                                   + 0.02 * noise(seconds(4.0), DRUM_HISS_SEED))),
    ("drumwithreverb.wav", MUSIC, lambda: normalise(reverberate(drum_pattern(), 40))),
    ("electricguitar.wav", MUSIC, electric_guitar),
    ("leftrightEP.wav", MUSIC, left_right_electric_piano),
    ("leftrightsynth.wav", MUSIC, left_right_synth),
    ("mandolin.wav", MUSIC, mandolin),
    ("metronome.wav", FULL, metronome),
    ("sawtooth.wav", FULL, sawtooth_sweep),
    ("sine.wav", FULL, sine_sweep),
    ("stereosynth.wav", MUSIC, stereo_synth),
]


# --- Writing ------------------------------------------------------------------------------

def write_wav(path, samples, rate):
    samples = np.asarray(samples)
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm.tobytes())


def write_if_changed(path, data):
    """Leaves an unchanged file alone, so the build does not redo what depends on it."""
    if os.path.exists(path):
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    with open(path, "wb") as out:
        out.write(data)


def assembly_path(path):
    return path.replace("\\", "\\\\").replace('"', '\\"')


def main(folder):
    resources = []   # (type, name, path)
    for sub in ("sounds", "voices", "songs"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)

    global RATE
    for name, rate, make in TEST_SOUNDS:
        RATE = rate
        path = os.path.join(folder, "sounds", name)
        write_wav(path, make(), rate)
        resources.append(("WAVE", name, path))

    RATE = VOICE_RATE
    for name, pitch, scale, text in VOICES:
        path = os.path.join(folder, "voices", name + ".wav")
        write_wav(path, speech(text, pitch, scale, sum(map(ord, name))), VOICE_RATE)
        resources.append(("WAVE", name + ".wav", path))

    for name, make in SONGS:
        path = os.path.join(folder, "songs", name)
        data = make()[0]
        with open(path, "wb") as out:
            out.write(data)
        resources.append(("MIDI", name, path))

    rows = "".join("{ %d, %d, %d, %d, %d, %d, -1.0 },\n" % row for row in controller_table())
    write_if_changed(os.path.join(folder, "DemoSongControllers.inc"), rows.encode("ascii"))

    assembly = ["/* Every test sound and demo song, embedded whole. Written by generate.py. */",
                '    .section .rodata.vemra_resources,"a",@progbits']
    table = []
    for i, (kind, name, path) in enumerate(resources):
        assembly += ["    .balign 16",
                     "    .globl vemra_resource_%d_start" % i, "    .hidden vemra_resource_%d_start" % i,
                     "vemra_resource_%d_start:" % i,
                     '    .incbin "%s"' % assembly_path(os.path.abspath(path)),
                     "    .globl vemra_resource_%d_end" % i, "    .hidden vemra_resource_%d_end" % i,
                     "vemra_resource_%d_end:" % i]
        table.append('VEMRA_RESOURCE (%d, "%s", "%s")\n' % (i, kind, name))
    assembly += ['    .section .note.GNU-stack,"",@progbits', ""]
    # Always written: the assembler must run again whenever a sound it embeds was made anew.
    with open(os.path.join(folder, "Resources.S"), "w") as out:
        out.write("\n".join(assembly))
    write_if_changed(os.path.join(folder, "ResourceTable.inc"), "".join(table).encode("ascii"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py <output folder>")
    main(sys.argv[1])

"""The pitched test sounds: strummed guitars and a mandolin, electric pianos, synths, a
metronome, a constant tone and sweeps."""

import math

import numpy as np
from scipy import signal

from . import blocks
from .blocks import decaying, envelope, fade_edges, midi_hz, normalise, place, pluck, saw, seconds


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
    cabinet = signal.lfilter(*signal.butter(2, 3200.0, "lowpass", fs=blocks.RATE), driven)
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
    t = np.arange(n) / blocks.RATE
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
        b, a = signal.butter(2, min(cutoff, blocks.RATE * 0.45), "lowpass", fs=blocks.RATE)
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
            pad = signal.lfilter(*signal.butter(2, 1800.0, "lowpass", fs=blocks.RATE), pad)
            place(track[:, side], pad * envelope(n, 0.15, 0.25), seconds(i * length))
    return normalise(fade_edges(track))


def metronome(beats=4, tempo=120.0):
    beat = 60.0 / tempo
    track = np.zeros(seconds(beats * beat))
    n = seconds(0.03)
    for i in range(beats):
        f = 1760.0 if i == 0 else 1320.0
        place(track, np.sin(2.0 * np.pi * f * np.arange(n) / blocks.RATE) * decaying(n, 0.006), seconds(i * beat))
    return normalise(track, 0.7)


def constant_tone():
    # 1 kHz at half scale: 2,000 whole cycles, so the loop joins without a seam.
    return 0.5 * np.sin(2.0 * np.pi * 1000.0 * np.arange(seconds(2.0)) / blocks.RATE)


def sine_sweep():
    # Logarithmic, 20 Hz to 20 kHz in four seconds, at half scale.
    n = seconds(4.0)
    t = np.arange(n) / blocks.RATE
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

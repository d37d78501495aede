"""Speech-like recordings: vowels from a glottal pulse train through formant resonators, and
the nine voices that say them."""

import math

import numpy as np
from scipy import signal

from .blocks import VOICE_RATE, envelope, noise, normalise, seconds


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

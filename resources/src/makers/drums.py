"""The drum kit (kick, snare, hats), a two-bar pattern of it and a reverb for it."""

import numpy as np
from scipy import signal

from . import blocks
from .blocks import decaying, noise, normalise, place, seconds


def kick(seed):
    n = seconds(0.45)
    t = np.arange(n) / blocks.RATE
    frequency = 48.0 + 110.0 * np.exp(-t / 0.035)
    body = np.sin(2.0 * np.pi * np.cumsum(frequency) / blocks.RATE) * decaying(n, 0.12)
    click = noise(n, seed) * decaying(n, 0.003) * 0.3
    return body + click


def snare(seed):
    n = seconds(0.3)
    tone = np.sin(2.0 * np.pi * 185.0 * np.arange(n) / blocks.RATE) * decaying(n, 0.05) * 0.5
    rattle = signal.lfilter(*signal.butter(2, [1500.0, 9000.0], "bandpass", fs=blocks.RATE), noise(n, seed))
    return tone + rattle * decaying(n, 0.07) * 1.2


def hat(seed, open_hat=False):
    n = seconds(0.35 if open_hat else 0.08)
    metal = signal.lfilter(*signal.butter(2, 7000.0, "highpass", fs=blocks.RATE), noise(n, seed))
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
        tail = signal.lfilter(*signal.butter(1, 6000.0, "lowpass", fs=blocks.RATE), tail)
        padded = np.zeros(n)
        padded[:len(tail)] = tail[:n]
        wet_part = np.real(np.fft.ifft(np.fft.fft(dry) * np.fft.fft(padded)))
        channels.append(dry + wet * normalise(wet_part, np.max(np.abs(dry))))
    return np.stack(channels, axis=1)

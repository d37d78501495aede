"""The building blocks every sound is made of: the sample rate of the sound being made,
counter-based noise, time and pitch conversions, placing, normalising and fading, a plucked
string, a band-limited saw and envelopes."""

import numpy as np
from scipy import signal


RATE = 44100        # of the sound being made; main sets it for each
VOICE_RATE = 22050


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

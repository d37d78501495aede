#!/usr/bin/python3
"""Reference data for the analysis tests, from numpy and scipy (Debian 12's python3-numpy
and python3-scipy). Run from this folder; it rewrites analysis_reference.txt:

    /usr/bin/python3 analysis_reference.py > analysis_reference.txt

Lines, one value set each (numbers in %.17g):
    window TYPE N I VALUE          coefficient I of the size-N window TYPE
    spectrum SIGNAL TYPE N V0 ...  abs(rfft(x w)) / sum(w), doubled but at bins 0 and N/2 (%.10g)
    frequency AXIS RATE ZOOM P F   the frequency at position P
    position AXIS RATE ZOOM F P    the position of frequency F
    level RANGE GAIN V LEVEL       the display level of V
    vector NAME V0 ...             a magnitude vector for the gain lines
    gain NORMALISE SPECTRUM OUTPUT DEBUG K   the normalisation gain (DEBUG "-" for none)
    colour COLOURED LEVEL R G B    the sonogram's colour of a level (colorsys), 8 bits
    blend LEVEL DEBUGLEVEL R G B   that colour moved towards 0xffffcf56 by 0.85 DEBUGLEVEL
    fixed D VALUE TEXT             the fixed text of VALUE with D decimals
    number D VALUE TEXT            the number text of VALUE with D decimals
    frequencytext F LABEL READOUT UNIT   a frequency's axis label, and its readout and unit
    amplitudelabel VIEW RANGE C TEXT     the label of the grid line at C (0 top .. 1 bottom)
    timelabel VIEW SPAN HOP RATE C TEXT  the label of the time line at C (0 left .. 1 right)
    frequencylabel AXIS RATE ZOOM F P TEXT   a frequency line's candidate that lies on the axis
"""
import colorsys
import math

import numpy as np
from scipy.signal import windows


def cosine_sum(n, coefficients):
    # general_cosine alternates the signs as the formulas do: a0 - a1 cos + a2 cos - ...
    return windows.general_cosine(n, coefficients, sym=True)


def window(kind, n):
    i = np.arange(n)
    if kind == 0:
        return windows.boxcar(n)
    if kind == 1:
        return windows.hann(n)
    if kind == 2:
        return windows.hamming(n)
    if kind == 3:
        # scipy's cosine window is sin(pi (i + 0.5) / n), half a sample off this one.
        return np.sin(np.pi * i / (n - 1))
    if kind == 4:
        return windows.lanczos(n)
    if kind == 5:
        return windows.bartlett(n)
    if kind == 6:
        return windows.triang(n)
    if kind == 7:
        return windows.gaussian(n, std=0.2 * (n - 1))
    if kind == 8:
        return windows.barthann(n)
    if kind == 9:
        return windows.blackman(n)
    if kind == 10:
        return cosine_sum(n, [0.355768, 0.487396, 0.144232, 0.012604])
    if kind == 11:
        return windows.blackmanharris(n)
    if kind == 12:
        # scipy's nuttall is the Blackman-Nuttall window.
        return windows.nuttall(n)
    if kind == 13:
        return cosine_sum(n, [1.0, 1.93, 1.29, 0.388, 0.032])
    raise ValueError(kind)


def lcg_noise(n, seed):
    # The same generator the tests run: 32-bit x = 1664525 x + 1013904223, scaled to [-1, 1).
    out = np.empty(n)
    state = seed
    for i in range(n):
        state = (state * 1664525 + 1013904223) % 2**32
        out[i] = state / 4294967296.0 * 2.0 - 1.0
    return out


def signal(name, n):
    i = np.arange(n)
    if name == 'centred':
        x = np.sin(2 * np.pi * 64 * i / n)
    elif name == 'halfbin':
        x = np.sin(2 * np.pi * 100.5 * i / n)
    elif name == 'twotones':
        x = 0.5 * np.sin(2 * np.pi * 50.25 * i / n) + 0.25 * np.cos(2 * np.pi * 200 * i / n + 0.3)
    elif name == 'noise':
        x = lcg_noise(n, 12345)
    else:
        raise ValueError(name)
    # The tests hand the analysis float samples.
    return x.astype(np.float32).astype(np.float64)


def magnitudes(x, w):
    m = np.abs(np.fft.rfft(x * w)) / np.sum(w)
    m[1:-1] *= 2.0
    return m


def frequency_at(p, axis, rate, zoom):
    nyquist = rate / 2.0
    p = min(max(p, 0.0), 1.0) / zoom
    if axis == 0:
        return nyquist * p
    if axis == 1:
        return (40.0 ** p - 1.0) / 39.0 * nyquist
    if axis == 2:
        return max(nyquist, 1.0) ** p
    return 8.0 * max(min(nyquist, 10000.0) / 8.0, 1.0) ** p


def position_of(f, axis, rate, zoom):
    nyquist = rate / 2.0
    if axis == 0:
        p = f / nyquist
    elif axis == 1:
        p = math.log10(39.0 * f / nyquist + 1.0) / math.log10(40.0)
    elif axis == 2:
        p = math.log(max(f, 1.0)) / math.log(max(nyquist, 1.00001))
    else:
        p = math.log(max(f, 8.0) / 8.0) / math.log(max(min(nyquist, 10000.0) / 8.0, 1.00001))
    return p * zoom


RANGES = {0: 0.0, 1: -60.0, 2: -100.0, 3: -90.0, 4: -120.0}


def level(v, amplitude_range, gain):
    u = abs(v) * gain
    r = RANGES[amplitude_range]
    value = u if r == 0.0 else 1.0 + 20.0 * math.log10(max(u, 1e-12)) / abs(r)
    return min(max(value, 0.0), 1.0)


def to_byte(x):
    return int(math.floor(min(max(x, 0.0), 1.0) * 255.0 + 0.5))


def level_colour(lv, coloured):
    if not coloured:
        return (to_byte(lv),) * 3
    return tuple(to_byte(c) for c in colorsys.hsv_to_rgb(0.68 - 0.68 * lv, 0.9, lv))


def blend(rgb, debug_level):
    target = (0xff, 0xcf, 0x56)
    t = 0.85 * debug_level
    return tuple(int(math.floor(c + (d - c) * t + 0.5)) for c, d in zip(rgb, target))


def fixed_text(v, d):
    q = int(abs(v) * 10.0 ** d + 0.5)
    text = '%d.%s' % (q // 10 ** d, str(q % 10 ** d).zfill(d))
    return ('-' if v < 0 else '') + text


def trimmed(text):
    if '.' in text:
        text = text.rstrip('0').rstrip('.')
    return '0' if text == '-0' else text


def number_text(v, d):
    return trimmed(fixed_text(v, d) if d in (1, 2) else '%.6g' % v)


def frequency_label(f):
    return number_text(f / 1000.0, 1) + 'k' if f >= 1000.0 else number_text(f, 0)


def frequency_readout(f):
    return (number_text(f / 1000.0, 1), 'kHz') if f >= 1000.0 else (number_text(f, 0), 'Hz')


def amplitude_label(view, amplitude_range, c):
    if view == 0:
        return number_text(1.0 - 2.0 * c, 1)
    r = RANGES[amplitude_range]
    return number_text(r * c, 0) if r != 0.0 else number_text(1.0 - c, 2)


def time_label(view, span, hop, rate, c):
    if view == 0:
        return number_text(c * span, 1)
    return number_text(-(1.0 - c) * 768 * hop / rate, 1) + '_s'


def g(v):
    return '%.17g' % v


def main():
    lines = []
    for kind in range(14):
        for i, v in enumerate(window(kind, 256)):
            lines.append('window %d 256 %d %s' % (kind, i, g(v)))
        n = 65536
        w = window(kind, n)
        for i in sorted(set(list(range(0, n, 509)) + [1, 2, n // 2 - 1, n // 2, n - 2, n - 1])):
            lines.append('window %d %d %d %s' % (kind, n, i, g(w[i])))

    n = 1024
    for name in ('centred', 'halfbin', 'twotones', 'noise'):
        x = signal(name, n)
        for kind in (0, 1, 9, 11, 13):
            m = magnitudes(x, window(kind, n))
            lines.append('spectrum %s %d %d %s' % (name, kind, n, ' '.join('%.10g' % v for v in m)))

    for axis in range(4):
        for rate in (48000.0, 44100.0, 8000.0, 192000.0):
            for zoom in (1.0, 2.5):
                for p in (-0.1, 0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0, 1.2):
                    lines.append('frequency %d %s %s %s %s' % (axis, g(rate), g(zoom), g(p),
                                                               g(frequency_at(p, axis, rate, zoom))))
                for f in (0.0, 0.5, 1.0, 8.0, 20.0, 100.0, 1000.0, 5000.0, 10000.0, 22050.0, 24000.0):
                    lines.append('position %d %s %s %s %s' % (axis, g(rate), g(zoom), g(f),
                                                              g(position_of(f, axis, rate, zoom))))

    for amplitude_range in range(5):
        for gain in (1.0, 4.0):
            for v in (0.0, 1e-13, 1e-6, 0.001, 0.0316, 0.5, 1.0, 2.0, -0.5):
                lines.append('level %d %s %s %s' % (amplitude_range, g(gain), g(v), g(level(v, amplitude_range, gain))))

    vectors = {
        'quiet': [0.0, 0.0, 0.0, 0.0],
        'loud': [0.0, 0.25, 0.5, 0.125],
        'louder': [0.1, 1.25, 0.2, 0.0],
    }
    for name, values in vectors.items():
        lines.append('vector %s %s' % (name, ' '.join(g(v) for v in values)))
    for normalise in (0, 1):
        for spectrum in (0, 1):
            for out in vectors:
                for dbg in ['-'] + list(vectors):
                    largest = max(vectors[out] + (vectors[dbg] if dbg != '-' else []))
                    k = 1.0 / largest if normalise and spectrum and largest > 0.0 else 1.0
                    lines.append('gain %d %d %s %s %s' % (normalise, spectrum, out, dbg, g(k)))

    for step in range(65):
        lv = step / 64.0
        for coloured in (0, 1):
            lines.append('colour %d %s %d %d %d' % ((coloured, g(lv)) + level_colour(lv, coloured)))
        for debug_level in (0.0, 0.3, 1.0):
            lines.append('blend %s %s %d %d %d' % ((g(lv), g(debug_level)) + blend(level_colour(lv, True), debug_level)))

    for v in (-0.04, -0.05, 0.05, 0.0, -0.0, 0.25, 0.125, -22.5, 440.1234, 1234567.0, 0.000123, 99.996, -1.0, 2.675):
        for d in (1, 2, 3):
            lines.append('fixed %d %s %s' % (d, g(v), fixed_text(v, d)))
        for d in (0, 1, 2):
            lines.append('number %d %s %s' % (d, g(v), number_text(v, d)))

    for f in (0.0, 20.0, 440.1234, 999.4, 999.96, 1000.0, 1500.0, 2205.0, 20000.0, 22050.0, 96000.0):
        lines.append('frequencytext %s %s %s %s' % ((g(f), frequency_label(f)) + frequency_readout(f)))

    for view in (0, 1):
        for amplitude_range in range(5):
            for c in (0.0, 0.25, 0.5, 0.75, 1.0):
                lines.append('amplitudelabel %d %d %s %s' % (view, amplitude_range, g(c), amplitude_label(view, amplitude_range, c)))
    for view, span, hop, rate in ((0, 20.0, 0, 48000.0), (0, 5.0, 0, 44100.0), (0, 1000.0, 0, 48000.0),
                                  (2, 20.0, 800, 48000.0), (2, 20.0, 735, 44100.0), (2, 20.0, 16384, 48000.0)):
        for c in (0.0, 0.25, 0.5, 0.75, 1.0):
            lines.append('timelabel %d %s %d %s %s %s' % (view, g(span), hop, g(rate), g(c), time_label(view, span, hop, rate, c)))

    for axis in range(4):
        for rate in (48000.0, 44100.0, 8000.0):
            for zoom in (1.0, 4.0):
                for f in (0.0, 20.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0):
                    if (axis == 2 and f < 1.0) or (axis == 3 and f < 8.0) or f > rate / 2.0:
                        continue
                    p = position_of(f, axis, rate, zoom)
                    if 0.0 <= p <= 1.0:
                        lines.append('frequencylabel %d %s %s %s %s %s' % (axis, g(rate), g(zoom), g(f), g(p), frequency_label(f)))

    print('\n'.join(lines))


main()

#!/usr/bin/env python3
"""Writes FilterReferenceData.h: transfer functions, impulse responses, phases and group
delays of the DSP library's filters at several settings, computed independently of the
library. Butterworth and Chebyshev filters come straight from scipy.signal's designs; the
other families from their textbook difference equations, written out here in double
precision. Impulse responses are scipy.signal.lfilter's, phases scipy.signal.freqz's and
group delays scipy.signal.group_delay's.

Run from this folder with the Python that has Debian's python3-scipy:
/usr/bin/python3 filter_reference.py > FilterReferenceData.h
"""
import math

import numpy as np
from scipy import signal

IMPULSE_LENGTH = 48
PROBES = (100.0, 1000.0, 5000.0)


def f32(v):
    return float(np.float32(v))


def sample_rate_w(fs):
    """The library's float radians per sample per Hz: 2 pi x (1 / fs as a float), as a float."""
    return f32(2 * math.pi * f32(1.0 / fs))


def rbj(kind, f, q, fs, skirt=False):
    w = 2 * math.pi * f / fs
    cos0, sin0 = math.cos(w), math.sin(w)
    alpha = sin0 / (2 * max(q, 0.5))
    if kind == 'lpf':
        b = [(1 - cos0) / 2, 1 - cos0, (1 - cos0) / 2]
    elif kind == 'hpf':
        b = [(1 + cos0) / 2, -(1 + cos0), (1 + cos0) / 2]
    elif kind == 'bpf':
        b = [sin0 / 2, 0, -sin0 / 2] if skirt else [alpha, 0, -alpha]
    elif kind == 'brf':
        b = [1, -2 * cos0, 1]
    a = [1 + alpha, -2 * cos0, 1 - alpha]
    return [x / a[0] for x in b], [x / a[0] for x in a]


def allpass(f, r, fs):
    w = 2 * math.pi * f / fs
    return [r * r, -2 * r * math.cos(w), 1], [1, -2 * r * math.cos(w), r * r]


def modal(f, decay, fs, g=None):
    d = min(max(math.exp(-math.pi / (decay * fs)), 1e-6), 0.9999)
    a1 = 2 * d * min(max(math.cos(f * sample_rate_w(fs)), -0.9999), 0.9999)
    a2 = -d * d
    gain = 0.05 if g is None else min(max(g * 0.05, -0.05), 0.05)
    return [gain], [1, -a1, -a2]


def design(kind, args, fs):
    """(b, a, phase convention) of one case; convention None has no phase or delay, 'delay'
    is the phase delay (-angle / omega) plus the group delay, 'phase-only' the phase over
    omega, 'phase' the phase over omega plus the group delay."""
    family, _, response = kind.partition('-')
    if kind == 'dcf':
        (r,) = args
        return [1, -1], [1, -r], None
    if kind.startswith('iir') and kind != 'iir1':
        return [1], [1] + list(args), None
    if kind == 'iir1':
        (c,) = args
        return [c], [1, -(1 - c)], 'delay'
    if family == 'onepole':
        (f,) = args
        e = math.exp(-f * 2 * math.pi / fs)
        if response == 'lpf':
            return [1 - e], [1, -e], 'phase-only'
        return [0.5 * (1 + e), -0.5 * (1 + e)], [1, -e], None
    if family == 'biquad':
        if response == 'apf':
            b, a = allpass(args[0], args[1], fs)
        else:
            b, a = rbj(response.replace('-skirt', ''), args[0], args[1], fs, skirt=response.endswith('skirt'))
        return b, a, 'phase'
    if family == 'butterworth':
        order = int(response[-1])
        btype = {'lpf': 'lowpass', 'hpf': 'highpass', 'bpf': 'bandpass', 'brf': 'bandstop'}[response[:-1]]
        wn = args[0] if len(args) == 1 else list(args[:2])
        b, a = signal.butter(order, wn, btype=btype, fs=fs)
        return list(b), list(a), None
    if family in ('cheby1', 'cheby2'):
        btype = {'lpf': 'lowpass', 'hpf': 'highpass', 'bpf': 'bandpass', 'brf': 'bandstop'}[response]
        default = 1.0 if family == 'cheby1' else 40.0
        if btype in ('bandpass', 'bandstop'):
            wn, ripple = list(args[:2]), (args[2] if len(args) > 2 else default)
        else:
            wn, ripple = args[0], (args[1] if len(args) > 1 else default)
        design_function = signal.cheby1 if family == 'cheby1' else signal.cheby2
        b, a = design_function(2, ripple, wn, btype=btype, fs=fs)
        return list(b), list(a), None
    if kind == 'modal':
        b, a = modal(args[0], args[1], fs, args[2] if len(args) > 2 else None)
        return b, a, None
    raise ValueError(kind)


CASES = [
    ('dcf', (0.995,), 44100), ('dcf', (0.9,), 48000),
    ('iir2', (-1.8, 0.81), 44100), ('iir3', (0.1, -0.2, 0.05), 48000),
    ('iir1', (0.2,), 44100), ('iir1', (0.9,), 48000),
    ('onepole-lpf', (100.0,), 44100), ('onepole-lpf', (5000.0,), 48000),
    ('onepole-hpf', (100.0,), 44100), ('onepole-hpf', (5000.0,), 48000),
    ('biquad-lpf', (1000.0, 0.70710678118654752), 44100), ('biquad-lpf', (100.0, 4.0), 48000),
    ('biquad-lpf', (15000.0, 0.3), 44100),
    ('biquad-hpf', (1000.0, 0.70710678118654752), 44100), ('biquad-hpf', (8000.0, 2.0), 48000),
    ('biquad-bpf', (1000.0, 2.0), 44100), ('biquad-bpf-skirt', (1000.0, 2.0), 44100),
    ('biquad-brf', (1200.0, 1.0), 48000),
    ('biquad-apf', (1000.0, 0.9), 44100), ('biquad-apf', (3000.0, 0.5), 48000),
    ('butterworth-lpf1', (1000.0,), 44100), ('butterworth-lpf1', (10000.0,), 48000),
    ('butterworth-lpf2', (1000.0,), 44100), ('butterworth-lpf2', (12000.0,), 48000),
    ('butterworth-hpf1', (1000.0,), 44100), ('butterworth-hpf2', (1000.0,), 44100),
    ('butterworth-hpf2', (12000.0,), 48000),
    ('butterworth-bpf1', (500.0, 2000.0), 44100), ('butterworth-bpf2', (500.0, 2000.0), 44100),
    ('butterworth-bpf2', (100.0, 15000.0), 48000),
    ('butterworth-brf1', (500.0, 2000.0), 44100), ('butterworth-brf2', (1000.0, 1200.0), 48000),
    ('cheby1-lpf', (1000.0,), 44100), ('cheby1-lpf', (2000.0, 3.0), 48000),
    ('cheby1-hpf', (1000.0, 0.5), 44100),
    ('cheby1-bpf', (500.0, 2000.0), 44100), ('cheby1-bpf', (500.0, 2000.0, 3.0), 48000),
    ('cheby1-brf', (800.0, 1600.0, 2.0), 44100),
    ('cheby2-lpf', (1000.0,), 44100), ('cheby2-lpf', (2000.0, 60.0), 48000),
    ('cheby2-hpf', (1000.0, 30.0), 44100),
    ('cheby2-bpf', (500.0, 2000.0), 44100), ('cheby2-bpf', (300.0, 3000.0, 50.0), 48000),
    ('cheby2-brf', (800.0, 1600.0, 40.0), 44100),
    ('modal', (440.0, 0.5), 44100), ('modal', (1000.0, 0.1, 0.5), 48000),
]


def number(v):
    return float(v).hex() if math.isfinite(v) else ('std::numeric_limits<double>::quiet_NaN()')


def array(values, size):
    values = list(values) + [0.0] * (size - len(values))
    return '{ ' + ', '.join(number(v) for v in values) + ' }'


def main():
    # The textbook low-pass at Butterworth's quality is scipy's second-order Butterworth.
    b, a = rbj('lpf', 1000.0, 1 / math.sqrt(2), 44100)
    bb, ba = signal.butter(2, 1000.0, fs=44100)
    assert np.allclose(b, bb, rtol=1e-12) and np.allclose(a, ba, rtol=1e-12)

    print('// Generated by tests/sdk/filter_reference.py; do not edit. Reference values computed')
    print('// independently of the DSP library (scipy.signal designs, lfilter, freqz, group_delay).')
    print('#pragma once')
    print()
    print('#include <limits>')
    print()
    print('namespace FilterReference')
    print('{')
    print('/** phase: 0 none, 1 phase delay (seconds, positive for a lag) and group delay (samples),')
    print('    2 phase over omega only (seconds, negative for a lag), 3 phase over omega and group')
    print('    delay. */')
    print('struct Case')
    print('{')
    print('    const char* kind;')
    print('    int argumentCount;')
    print('    double arguments[3];')
    print('    double rate;')
    print('    int order;')
    print('    double b[5];')
    print('    double a[5];')
    print(f'    double impulse[{IMPULSE_LENGTH}];')
    print('    int phase;')
    print(f'    double probes[{len(PROBES)}];')
    print(f'    double phases[{len(PROBES)}];')
    print(f'    double delays[{len(PROBES)}];')
    print('};')
    print()
    print('// clang-format off')
    print('inline constexpr Case cases[] = {')
    for kind, args, fs in CASES:
        b, a, convention = design(kind, args, fs)
        b = [x / a[0] for x in b]
        a = [x / a[0] for x in a]
        order = max(len(a), len(b)) - 1
        x = np.zeros(IMPULSE_LENGTH)
        x[0] = 1
        impulse = signal.lfilter(b, a, x)
        _, h = signal.freqz(b, a, worN=PROBES, fs=fs)
        omega = 2 * math.pi * np.array(PROBES)
        phase_code = {None: 0, 'delay': 1, 'phase-only': 2, 'phase': 3}[convention]
        if convention == 'delay':
            phases = -np.angle(h) / omega
        else:
            phases = np.angle(h) / omega
        delays = np.zeros(len(PROBES))
        if convention in ('delay', 'phase'):
            _, delays = signal.group_delay((b, a), w=PROBES, fs=fs)
        print(f'    {{ "{kind}", {len(args)}, {array(args, 3)}, {fs}, {order},')
        print(f'      {array(b, 5)},')
        print(f'      {array(a, 5)},')
        print(f'      {array(impulse, IMPULSE_LENGTH)},')
        print(f'      {phase_code}, {array(PROBES, 3)}, {array(phases, 3)}, {array(delays, 3)} }},')
    print('};')
    print('// clang-format on')
    print('} // namespace FilterReference')


if __name__ == '__main__':
    main()

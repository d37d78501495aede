#!/usr/bin/python3
"""Writes the WAV fixtures of the WAV reader's tests into fixtures/wav, with tools other than
the library: Python's wave module for plain PCM, sox for the float and extensible forms, and
the wave module's bytes edited as streaming recorders leave them (a RIFF size of 0 or too
small, a last chunk cut off after complete data).

Every file holds 64 frames at 8000 Hz. Channel 0 of frame k carries (k - 32) / 32, a value
that every sample size represents exactly; any further channel carries 0.5, so that reading
the wrong channel, or interleaved frames as consecutive samples, shows at once.

Run from this folder: /usr/bin/python3 wavfixtures.py (needs the sox package).
"""
import io
import os
import struct
import subprocess
import tempfile
import wave

FRAMES = 64
RATE = 8000
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'fixtures', 'wav')


def value(k, channel):
    return (k - 32) / 32 if channel == 0 else 0.5


def pcm_bytes(bits, channels):
    """Little-endian PCM codes: 8-bit unsigned with its 128 offset, wider sizes signed."""
    out = bytearray()
    for k in range(FRAMES):
        for c in range(channels):
            code = int(value(k, c) * 2 ** (bits - 1))
            if bits == 8:
                out += struct.pack('<B', code + 128)
            else:
                out += (code & ((1 << bits) - 1)).to_bytes(bits // 8, 'little')
    return bytes(out)


def float_bytes(channels):
    return b''.join(struct.pack('<f', value(k, c)) for k in range(FRAMES) for c in range(channels))


def with_wave(name, bits, channels):
    with wave.open(os.path.join(OUT, name), 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        w.writeframes(pcm_bytes(bits, channels))


def with_sox(name, bits, channels, encoding, extra):
    """Wraps raw samples into a WAV file with sox, without conversion or dither."""
    data = float_bytes(channels) if encoding == 'floating-point' else pcm_bytes(bits, channels)
    with tempfile.NamedTemporaryFile(suffix='.raw') as raw:
        raw.write(data)
        raw.flush()
        subprocess.run(['sox', '-D', '-t', 'raw', '-e', encoding, '-b', str(bits), '-c', str(channels), '-r', str(RATE),
                        raw.name] + extra + [os.path.join(OUT, name)], check=True)


def with_wave_edited(name, edit):
    """A 16-bit mono file written by the wave module, then edited as a recorder that streams
    leaves its files: edit takes and returns the bytes."""
    memory = io.BytesIO()
    with wave.open(memory, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm_bytes(16, 1))
    with open(os.path.join(OUT, name), 'wb') as out:
        out.write(edit(memory.getvalue()))


def with_riff_size(size):
    return lambda b: b[:4] + struct.pack('<I', size) + b[8:]


def with_cut_off_tail(b):
    """Complete data, then a listing chunk that says 26 bytes and holds 6 (the recording
    stopped while its tags were written)."""
    tail = b'LIST' + struct.pack('<I', 26) + b'INFOIS'
    b = b + tail
    return b[:4] + struct.pack('<I', len(b) - 8) + b[8:]


def main():
    os.makedirs(OUT, exist_ok=True)
    with_wave('pcm8-mono.wav', 8, 1)
    with_wave('pcm16-mono.wav', 16, 1)
    with_wave('pcm24-mono.wav', 24, 1)
    with_wave('pcm32-mono.wav', 32, 1)
    with_sox('pcm8-stereo.wav', 8, 2, 'unsigned-integer', [])
    with_sox('pcm16-stereo.wav', 16, 2, 'signed-integer', [])
    with_sox('pcm24-stereo.wav', 24, 2, 'signed-integer', ['-t', 'wavpcm'])
    with_sox('pcm24-stereo-extensible.wav', 24, 2, 'signed-integer', ['-t', 'wav'])
    with_sox('pcm32-stereo-extensible.wav', 32, 2, 'signed-integer', ['-t', 'wav'])
    with_sox('pcm16-3ch-extensible.wav', 16, 3, 'signed-integer', ['-t', 'wav'])
    with_sox('float32-mono.wav', 32, 1, 'floating-point', [])
    with_sox('float32-stereo.wav', 32, 2, 'floating-point', [])
    # Files a streaming recorder writes: the RIFF size left at 0, or at the size of the
    # header alone (the format chunk and an empty data chunk), or a last chunk cut off.
    with_wave_edited('pcm16-mono-riff-size-0.wav', with_riff_size(0))
    with_wave_edited('pcm16-mono-riff-size-36.wav', with_riff_size(36))
    with_wave_edited('pcm16-mono-cut-off-tail.wav', with_cut_off_tail)


if __name__ == '__main__':
    main()

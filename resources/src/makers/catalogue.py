"""The test sounds the plug-ins carry: name, sample rate and maker of each."""

from scipy import signal

from .blocks import VOICE_RATE, noise, normalise, seconds
from .drums import drum_pattern, reverberate
from .pitched import (acoustic_guitar, constant_tone, electric_guitar, left_right_electric_piano, left_right_synth,
                      mandolin, metronome, sawtooth_sweep, sine_sweep, stereo_synth)
from .voices import speech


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

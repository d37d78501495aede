"""Writing the sounds, songs and tables into the output folder, and the assembly that embeds
them."""

import os
import shutil
import subprocess
import wave

import numpy as np

from . import blocks
from .blocks import VOICE_RATE
from .voices import VOICES, speech
from .songs import SONGS, controller_table, second_song_accompaniment
from .catalogue import TEST_SOUNDS


def write_wav(path, samples, rate):
    samples = np.asarray(samples)
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm.tobytes())


# The second song's accompaniment, a recording the player plays beside the song; encoded by
# Debian's lame (scripts/setup installs it) at 32 kHz, an MPEG-1 rate (JUCE's MP3 reader
# counts the half-length frames of 22.05 kHz files twice), and a bit rate that keeps the
# plug-in small.
ACCOMPANIMENT = "Teodor.mp3"
ACCOMPANIMENT_RATE = 32000


def write_mp3(path, samples, rate):
    lame = shutil.which("lame")
    if lame is None:
        raise SystemExit("generate.py: lame, which encodes the song's accompaniment, is missing: run scripts/setup")
    source = path + ".wav"
    write_wav(source, samples, rate)
    try:
        subprocess.run([lame, "--quiet", "--noreplaygain", "-m", "m", "-b", "48", source, path], check=True)
    finally:
        os.remove(source)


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

    for name, rate, make in TEST_SOUNDS:
        blocks.RATE = rate
        path = os.path.join(folder, "sounds", name)
        write_wav(path, make(), rate)
        resources.append(("WAVE", name, path))

    blocks.RATE = VOICE_RATE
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

    path = os.path.join(folder, "songs", ACCOMPANIMENT)
    write_mp3(path, second_song_accompaniment(ACCOMPANIMENT_RATE), ACCOMPANIMENT_RATE)
    resources.append(("MP3", ACCOMPANIMENT, path))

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

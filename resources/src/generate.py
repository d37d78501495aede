#!/usr/bin/python3
"""Makes the plug-ins' test sounds, voice recordings and demo songs.

Every sound and song the plug-ins carry is synthesised or composed by the makers package
beside this file, so each can be rebuilt and reviewed from these sources alone. The build
runs it into a folder of its own:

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

import sys

from makers.writing import main

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py <output folder>")
    main(sys.argv[1])

"""The makers of the plug-ins' test sounds, voice recordings and demo songs (see generate.py):
blocks (the shared building blocks and the rate of the sound being made), drums, pitched,
voices, midi and songs make them; catalogue names the test sounds; writing puts everything
in the output folder."""

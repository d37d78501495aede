// The names of the test sounds and voice recordings the plug-ins carry, in the order the
// window's source menu lists them; each is a "WAVE" resource of that name.
#pragma once

#include <array>

namespace Engine
{
struct TestSounds
{
    /** The built-in test sounds; the first is the one a processor starts with. */
    static constexpr std::array<const char*, 14> names {
        "acousticguitar.wav", "ainttalkinboutcode.wav", "constanttone.wav", "drumpattern.wav",    "drumwithnoise.wav",
        "drumwithreverb.wav", "electricguitar.wav",     "leftrightEP.wav",  "leftrightsynth.wav", "mandolin.wav",
        "metronome.wav",      "sawtooth.wav",           "sine.wav",         "stereosynth.wav"
    };

    /** The voice recordings of the menu's "Voices" submenu, named after their speakers. */
    static constexpr std::array<const char*, 9> voices { "Alma.wav",  "Bruno.wav", "Clara.wav",
                                                         "Dario.wav", "Edith.wav", "Felix.wav",
                                                         "Greta.wav", "Hugo.wav",  "Ines.wav" };
};
} // namespace Engine

// The 16 wave files a synth mini-plugin may read while it is created ("Sound00.wav" to
// "Sound15.wav"). No Linux mini-plugin carries wave resources, so every file is empty; they
// stand in the user's private temporary folder (fixed names in a shared folder would let
// another user plant links there), are written without following links, and go again when
// this object does, however the creation ended.
#pragma once

#include <string>

namespace Engine
{
class SynthWaveFiles
{
public:
    static constexpr int count = 16;

    /** Writes the files; a file that cannot be written is said on standard output. */
    SynthWaveFiles();
    /** Removes every file it wrote. */
    ~SynthWaveFiles();

    SynthWaveFiles (const SynthWaveFiles&) = delete;
    SynthWaveFiles& operator= (const SynthWaveFiles&) = delete;

    /** The path of file i (0 to 15) in the folder; empty when there is no folder. */
    static std::string pathOf (const std::string& folder, int i);

private:
    std::string folder;
    bool written[count] {};
};
} // namespace Engine

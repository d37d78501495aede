// Plays a built example through the mini-plugin ABI as a host does: an effect processes a
// fixed test signal (noise bursts, then a sine sweep, then silence for its tail), a synth
// plays a scripted phrase of notes and a chord, and a Sound runs for two seconds with the
// test signal at its input. The process-wide random state (what the library's noise draws
// from) is seeded afresh as each instance is made, so a render repeats exactly.
#pragma once

#include "ExampleSounds.h"

#include <miniplugin.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace WorkspaceTest
{
/** Two channels of rendered audio (a mono sound's channel is copied to both). */
struct ExampleAudio
{
    std::vector<float> channels[2];
    std::string fault; // a call into the mini-plugin that failed, or empty
    float sampleRate = 0.0f;
    int notesStillSounding = 0; // a synth's notes not ended when the render stopped following them

    int length() const { return (int) channels[0].size(); }
};

/** A control moved for one render: set before the first block, or, for a button, pressed
    for one block halfway through; or a preset chosen before the first block. */
struct ControlSetting
{
    int index = -1; // -1: every control at its initial value
    float value = 0.0f;
    bool press = false;
    int preset = -1; // a preset chosen before the first block instead, or -1
};

/** The conditions of a render besides its control setting. */
struct RenderConditions
{
    float sampleRate = 44100.0f;
    // A synth's notes are followed after the phrase, their audio not kept, until each has
    // ended or this many seconds have passed; what still sounds then is counted.
    double followNotesFor = 0.0;
};

class ExampleRenderer
{
public:
    /** Loads the library as the kind of mini-plugin it is; loadError() says why not. */
    ExampleRenderer (const std::filesystem::path& library, ExampleSound::Kind kind);
    ~ExampleRenderer();

    const std::string& loadError() const { return error; }

    /** The controls of a fresh instance, copied; empty when none could be made, and then a
        fault inside the library is told in `fault`. */
    std::vector<MiniPlugin::Parameter> controls (std::string& fault) const;

    /** The names of a fresh instance's presets; a fault inside the library is told in `fault`. */
    std::vector<std::string> presetNames (std::string& fault) const;

    /** Renders with a fresh instance, the setting applied; a fault or an escaping exception
        inside the library is reported in the audio's fault (its frames are abandoned). */
    ExampleAudio render (const ControlSetting& setting = {}, const RenderConditions& conditions = {}) const;

private:
    std::vector<MiniPlugin::Parameter> controlsUnguarded() const;
    std::vector<std::string> presetNamesUnguarded() const;
    ExampleAudio renderUnguarded (const ControlSetting& setting, const RenderConditions& conditions) const;

    struct Exports;
    std::unique_ptr<Exports> exports;
    ExampleSound::Kind kind;
    std::string error;
};

/** The test signal an effect hears: its channel c (0 or 1), three seconds at the given rate. */
const std::vector<float>& exampleTestSignal (int channel, float sampleRate);

/** Writes the audio as a 24-bit stereo WAV file at its rate; false when it could not. */
bool writeExampleWav (const ExampleAudio& audio, const std::filesystem::path& file);
} // namespace WorkspaceTest

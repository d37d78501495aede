// The sounds, effects and notes that the tests of the bound block loops share (against the
// sound classes' virtual loops, through the adapters, over overlapping stereo channels, in a
// synth's mix), and the noisy block they play: each overrides the pieces a loop calls in its
// own way.
#pragma once

#include <vemra.h>

#include <cmath>
#include <vector>

namespace BoundLoopsFixtures
{
using namespace vemra;
using vemra::signal;

constexpr int frames = 300;

struct Gain : Sound
{
    Gain() { controls = { Dial ("Gain", 0, 1, 0.5f) }; }
    void process() override { in* controls[0] >> out; }
};

/** A user class derived from another, calling the base's process and adding to it. */
struct LouderGain : Gain
{
    void process() override
    {
        Gain::process();
        out = out * 3.0f;
    }
};

/** Counts its blocks in prepare() and its samples in process(). */
struct Counting : Effect
{
    int blocks = 0;
    float count = 0;
    void prepare() override { ++blocks; }
    void process() override
    {
        count += 1;
        out = in + count;
    }
};

/** Overrides the input hook, which the loop runs before process(). */
struct Rectifying : Effect
{
    void input() override { in = std::fabs (in.value); }
    void process() override { out = in * 0.5f; }
};

/** Its overrides are private: the loop reaches them through the virtual table. */
class Hidden : public Effect
{
    void input() override { in = in + 1.0f; }
    void process() override { out = in * in; }
};

/** Inherits a second, unrelated process() beside the effect's input hook: its name is
    ambiguous, and the loop reaches the effect's through the virtual table. */
struct Counter
{
    int count = 0;
    void process() { ++count; }
};

struct AmbiguousProcess : Rectifying, Counter
{};

/** Names an unrelated class's process() and input hook beside the effect's overrides:
    called by name they are the other class's, but a block runs the overrides. */
struct Bystander
{
    int calls = 0;
    void input() { calls += 10; }
    void process() { ++calls; }
};

struct RectifyingBesideABystander : Rectifying, Bystander
{
    using Bystander::input;
    using Bystander::process;
};

/** Reads a control of its own and one it borrows from a member. */
struct LevelStage : Effect
{
    LevelStage() { controls = { Dial ("Level", 0, 1, 0.75f) }; }
};

struct Borrowing : Effect
{
    LevelStage stage;
    Borrowing() { controls = { Dial ("Gain", 0, 1, 0.5f), stage.controls[0] }; }
    void process() override { in* controls[0] * controls[1] >> out; }
};

/** Overrides the block loop itself: it runs the library's loop, then halves the block. */
struct OwnBlockLoop : Gain
{
    void process (vemra::buffer& block) override
    {
        const int start = block.offset();
        Effect::process (block);

        for (int i = start; i < block.size; ++i)
            block[i] = block[i] * 0.5f;
    }
    using Gain::process;
};

/** Counts its blocks in a prepare() it keeps to itself. */
struct PreparingInPrivate : Effect
{
    float blocks = 0;
    void process() override { out = in + blocks; }

protected:
    void prepare() override { blocks += 1; }
};

/** Names members in and out of its own: the samples still go through the effect's. */
struct Shadowing : Effect
{
    float in = 5, out = 7;
    void process() override { Effect::out = Effect::in * 3.0f + in - out; }
};

struct StereoPreparingInPrivate : Stereo::Effect
{
    float blocks = 0;
    void process() override { out = in * blocks; }

private:
    void prepare() override { blocks += 1; }
};

/** Counts its blocks in a public prepare(), which the loop may call by name. */
struct StereoCounting : Stereo::Effect
{
    float blocks = 0;
    void prepare() override { blocks += 1; }
    void process() override { out = in * 0.5f + blocks; }
};

/** Brings a prepare() of an unrelated class into scope beside the one that overrides the
    effect's: called by name, prepare() is the other class's, but a block runs the override. */
struct Warming
{
    float warmth = 0;
    void prepare() { warmth += 100; }
};

struct PreparingBesideAnotherPrepare : PreparingInPrivate, Warming
{
    using Warming::prepare;
    void process() override { out = in + blocks + warmth; }
};

/** Streams its input and a ramp into the debug track. */
struct Tapping : Effect
{
    float ramp = 0;
    void process() override
    {
        in >> debug;
        ramp += 0.125f;
        signal (ramp) >> debug;
        out = in - ramp;
    }
};

/** A sound: it ignores its input. */
struct Ramp : Sound
{
    float value = 0;
    void process() override
    {
        value += 0.01f;
        out = value;
    }
};

struct StereoSwap : Stereo::Effect
{
    void process() override { out = Stereo::signal (in.r * 2.0f, in.l - 1.0f); }
};

struct StereoTapping : Stereo::Sound
{
    float phase = 0;
    void process() override
    {
        phase += 0.25f;
        signal (phase) >> debug;
        out = Stereo::signal (phase, -phase);
    }
};

/** A stereo synth whose post-processing shapes the host's input (its note plays elsewhere). */
struct StereoShapingVoice : Stereo::Note
{
    void process() override { out = Stereo::signal (0.5f, -0.5f); }
};

struct StereoShapingSynth : Stereo::Synth
{
    StereoShapingSynth() { notes.add<StereoShapingVoice> (1); }
    void process() override { out = Stereo::signal (in.l - in.r, in.l * 2.0f); }
};

/** Notes of a stereo synth, each a ramp from its start. */
struct StereoVoice : Stereo::Note
{
    float level = 0;
    event on (Pitch, Velocity) override { level = 0; }
    void process() override
    {
        level += 1.0f;
        out = Stereo::signal (level, -2.0f * level);
    }
};

struct MonoInStereo : Stereo::Mono::Note
{
    float level = 0;
    event on (Pitch, Velocity) override { level = 0; }
    void process() override
    {
        level += 0.5f;
        out = level;
    }
};

inline std::vector<float> noise (int seed)
{
    std::vector<float> samples (frames);
    random (static_cast<unsigned> (seed));
    for (auto& s : samples)
        s = random (-1.0f, 1.0f);
    return samples;
}
} // namespace BoundLoopsFixtures

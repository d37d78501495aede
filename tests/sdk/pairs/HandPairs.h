// Pairs of the same processing written with the library and by hand, for the comparison
// program HandPairsBenchmark.cpp (times each pair and prints the ratio) and for sdk_tests
// (requires each pair to compute the same samples). Each file of this folder registers its
// pairs with a static HandPairs::Registration, so that a new pair needs no edit elsewhere.
//
// Both sides of a pair are Processors: a block of 512 samples in, a block out, one or two
// channels. The library side is normally a sound-like object (members `in`, `out` and a
// public process()) run by PerSample, the loop an adapter runs around a sound whose concrete
// type it knows: a direct call per sample on buffers that cannot alias the sound.
#pragma once

#include <vemra.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace HandPairs
{
constexpr int blockSize = 512;

/** One side of a pair. The output pointers never alias the inputs or the processor. */
struct Processor
{
    virtual ~Processor() = default;

    /** Processes n samples of one or two channels (inRight and outRight belong to stereo
        pairs; mono pairs leave outRight alone). */
    virtual void processBlock (const float* __restrict inLeft, const float* __restrict inRight,
                               float* __restrict outLeft, float* __restrict outRight, int n) = 0;
};

namespace internal
{
template <class T>
constexpr bool isStereo = std::is_same_v<std::decay_t<decltype (std::declval<T&>().in)>, vemra::signals<2>>;
}

/** A sound-like object run sample by sample through a direct call of its process(), inlined
    as the adapters' bound loops inline it. */
template <class Sound>
struct PerSample final : Processor
{
    Sound sound;

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            if constexpr (internal::isStereo<Sound>)
                sound.in = vemra::signals<2> (inLeft[i], inRight[i]);
            else
                sound.in = inLeft[i];

            vemra::internal::Known::processInline (sound);

            if constexpr (internal::isStereo<Sound>)
            {
                outLeft[i] = sound.out.l;
                outRight[i] = sound.out.r;
            }
            else
                outLeft[i] = sound.out;
        }
    }
};

/** A host of a synth's notes: every note renders into a note buffer of its own (which the
    note clears first), and the host adds the notes into the outputs. */
class NoteHost : public Processor
{
public:
    void processBlock (const float* __restrict, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) final
    {
        std::fill (outLeft, outLeft + n, 0.0f);
        std::fill (outRight, outRight + n, 0.0f);
        float* noteOutputs[2] = { noteLeft.data(), noteRight.data() };

        for (int note = 0; note < playing; ++note)
        {
            render (note, noteOutputs, n);

            for (int i = 0; i < n; ++i)
            {
                outLeft[i] += noteLeft[(std::size_t) i];
                outRight[i] += noteRight[(std::size_t) i];
            }
        }
    }

protected:
    explicit NoteHost (int notesPlaying) : playing (notesPlaying) {}

    /** Renders note slot `note` into the two note buffers. */
    virtual void render (int note, float** outputs, int n) = 0;

    /** Plays the first `samples` samples (whole blocks) unheard. */
    void settle (int samples)
    {
        std::vector<float> left (blockSize), right (blockSize);
        for (int done = 0; done < samples; done += blockSize)
            processBlock (nullptr, nullptr, left.data(), right.data(), blockSize);
    }

private:
    int playing;
    std::vector<float> noteLeft = std::vector<float> (blockSize), noteRight = std::vector<float> (blockSize);
};

using Maker = std::function<std::unique_ptr<Processor>()>;

struct Pair
{
    std::string name;
    Maker library, hand;
    /** The largest difference allowed between the two outputs (0: bit for bit). */
    float tolerance = 0;
    bool stereo = false;
};

/** Every registered pair, in the order of registration within each file. */
inline std::vector<Pair>& registered()
{
    static std::vector<Pair> pairs;
    return pairs;
}

template <class T>
Maker maker()
{
    if constexpr (std::is_base_of_v<Processor, T>)
        return [] { return std::unique_ptr<Processor> (new T()); };
    else
        return [] { return std::unique_ptr<Processor> (new PerSample<T>()); };
}

/** Registers a pair at static initialisation: Library and Hand are Processors or
    sound-like objects (wrapped in PerSample). */
struct Registration
{
    Registration (Pair pair) { registered().push_back (std::move (pair)); }
};

template <class Library, class Hand>
Pair pair (std::string name, float tolerance = 0, bool stereo = false)
{
    return { std::move (name), maker<Library>(), maker<Hand>(), tolerance, stereo };
}

/** Two channels of noise (different in each channel), blockSize samples each. */
inline std::vector<float> noise (int channel)
{
    std::vector<float> block (blockSize);
    unsigned state = 12345u + 977u * (unsigned) channel;
    for (auto& s : block)
    {
        state = state * 1664525u + 1013904223u;
        s = (float) (state >> 8) / 8388608.0f - 1.0f;
    }
    return block;
}

/** The outputs of a processor over `blocks` blocks of the noise, left channel then right
    for every block. */
inline std::vector<float> play (Processor& processor, int blocks)
{
    const auto left = noise (0), right = noise (1);
    std::vector<float> outLeft (blockSize), outRight (blockSize), all;
    for (int b = 0; b < blocks; ++b)
    {
        std::fill (outLeft.begin(), outLeft.end(), 0.0f);
        std::fill (outRight.begin(), outRight.end(), 0.0f);
        processor.processBlock (left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);
        all.insert (all.end(), outLeft.begin(), outLeft.end());
        all.insert (all.end(), outRight.begin(), outRight.end());
    }
    return all;
}

/** Blocks played to compare a pair: long enough (0.74 s at 44.1 kHz) that the echoes of the
    longest delay among the pairs come round, twice for a 0.3 s one. */
constexpr int blocksCompared = 64;

/** How far apart a pair's two outputs are, over fresh objects and blocksCompared blocks, and how loud
    the library side is (a pair of silent sides proves nothing). */
struct Comparison
{
    float largestDifference = 0, libraryPeak = 0;
};

inline Comparison compare (const Pair& pair)
{
    const auto library = pair.library(), hand = pair.hand();
    const auto expected = play (*library, blocksCompared), actual = play (*hand, blocksCompared);
    Comparison result;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const float difference = expected[i] - actual[i];
        result.largestDifference = std::max (result.largestDifference, difference < 0 ? -difference : difference);
        if (expected[i] != expected[i] || actual[i] != actual[i])
            result.largestDifference = std::numeric_limits<float>::infinity();
        result.libraryPeak = std::max (result.libraryPeak, expected[i] < 0 ? -expected[i] : expected[i]);
    }
    return result;
}
} // namespace HandPairs

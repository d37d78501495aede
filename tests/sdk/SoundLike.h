// The sound-like frame that the library-against-hand comparisons share: an object with its
// state in members and a per-sample process() that a block loop calls through the virtual
// table, as the adapters call a sound, and the noise block fed to it.
#pragma once

#include <vemra.h>

#include <vector>

namespace BenchmarkSound
{
constexpr int blockSize = 512;

struct SoundLike
{
    vemra::signal in, out;

    virtual ~SoundLike() = default;
    virtual void process() = 0;
};

inline std::vector<float> noiseBlock()
{
    std::vector<float> block (blockSize);
    vemra::random (11u);
    for (auto& s : block)
        s = vemra::random (-1.0f, 1.0f);
    return block;
}
} // namespace BenchmarkSound

// A sound played through its real adapter class (VSound or VEffect) as a host plays it: the
// adapter applies and publishes the controls ledger, opens the debug session and runs the
// block loop bound to the sound's class, from the host's separate input and output buffers.
// The units that include this define VEMRA as the adapter units do (debug support on).
#pragma once

#include "HandPairs.h"

#include <VEffect.h>
#include <VSound.h>

namespace HandPairs
{
template <class ADAPTER, class SOUND>
struct Adapted final : Processor
{
    ADAPTER adapter { vemra::adapters::make<SOUND>() };

    Adapted() { adapter.setSampleRate (44100); }

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const float* inputs[2] = { inLeft, inRight };
        float* outputs[2] = { outLeft, outRight };
        adapter.process (inputs, outputs, n);
    }
};
} // namespace HandPairs

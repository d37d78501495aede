// The control changes waiting for a Sound: any thread adds one (the host's automation, the
// window, a state restore), the audio thread takes them before each block.
#pragma once

#include "engine/feed/BoundedQueue.h"

namespace Engine
{
struct ControlChange
{
    int index = 0;
    float value = 0.0f;
};

using ControlChangeQueue = BoundedQueue<ControlChange, 4096>;
} // namespace Engine

// The VST2 id of the mini-plugin host of the current mode, module-wide: each host's
// constructor writes its kind's id, and the plug-in presents it to the host as its unique id
// (Vst2Identity::uniqueId). The processor builds its host before the wrapper asks, so the
// wrapper finds it set. 0 until a host is built.
#pragma once

#include <atomic>
#include <cstdint>

namespace Engine
{
/** Written on the thread that builds a host (the host application's or the message thread),
    read on the host application's thread. */
extern std::atomic<std::uint32_t> identityCache;

/** The ids of the host kinds, as four characters. */
namespace HostIdentity
{
constexpr std::uint32_t effect = 0x4546504C; // 'EFPL'
constexpr std::uint32_t sound = 0x534F504C;  // 'SOPL'
constexpr std::uint32_t synth = 0x5359504C;  // 'SYPL'
} // namespace HostIdentity
} // namespace Engine

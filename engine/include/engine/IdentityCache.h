// The plug-in id of the mini-plugin host of the current mode: each host's constructor
// writes its kind's id here. It is for the VST2 presentation's unique id, which will read it
// when it resolves the id (nothing reads it yet). 0 until a host is constructed.
#pragma once

#include <atomic>
#include <cstdint>

/** Written on the thread that constructs a host, read on the host application's thread. */
extern std::atomic<std::uint32_t> identityCache;

/** The ids of the host kinds, as four characters. */
namespace HostIdentity
{
constexpr std::uint32_t effect = 0x4546504C; // 'EFPL'
constexpr std::uint32_t sound = 0x534F504C;  // 'SOPL'
constexpr std::uint32_t synth = 0x5359504C;  // 'SYPL'
} // namespace HostIdentity

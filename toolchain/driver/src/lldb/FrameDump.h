// "frame dump": the selected frame's variables written into the shared block's text area as
// the variables dump the plug-in's variables view reads, then its length, then the
// variables-ready flag.
//
// What is written is what the view's rewrites expect rather than what lldb shows: base
// classes are folded into their derived object (a Pitch's first member is the value its
// base signal holds), integers go as integers (lldb shows a std::uint8_t as a character),
// values are lldb's raw ones without summaries. It stays bounded whatever the frame holds:
// at most 101 children of a compound, 8 levels, pointers followed only for `this` (so no
// cycle and no stale memory), all within the text area, and no more records than lldb
// reads out of the stopped program in about a second (it fetches each value on its own).
#pragma once

#include "engine/debug/DebugState.h"

#include <lldb/API/LLDB.h>

namespace Toolchain
{
/** Writes the dump of `frame` into the block; an invalid frame gives an empty dump. */
void writeFrameDump (lldb::SBFrame frame, Debug::State& block);

/** Levels of records: the frame's variables are the first, members of members the eighth,
    whose own members are not sent. */
constexpr int frameDumpLevels = 8;

/** Records of one dump, shared out evenly among the variables and, within a compound,
    among its members. */
constexpr int frameDumpRecords = 10000;
} // namespace Toolchain

// The DSP library: the one header a sound includes. Sounds are C++17, written sample by
// sample with streaming operators (in * gain >> out;) over objects that generate, modify or
// analyse signals. The library is header-only; its parts live in the vemra/ folder beside
// this file and are included from here in dependency order, the core first: values and
// units, buffers, the object model and the flow, arithmetic and maths operators. The
// building blocks (oscillators, filters, envelopes...), controls, graphs and the sound
// classes (effects, sounds, synths and their notes, mono and stereo, and the flavour
// namespaces a sound opens) are further companion headers that build on these.
#pragma once

#include "vemra/config.h"

#include <cstdint>

namespace vemra
{
/** A library version; the declaration of `version` below is also read as text by the
    plug-ins, which show the installed header's version. */
struct Version
{
    std::uint8_t major, minor, build, extra;

    /** True for a build of the library made with DEBUG or _DEBUG defined. */
    constexpr bool isDebug() const { return (extra & 1) != 0; }

    /** True when this version is at least m.n.b. */
    constexpr bool atLeast (int m, int n, int b) const
    {
        return m < major || (m == major && n < minor) || (m == major && n == minor && b <= build);
    }

    constexpr bool below (int m, int n, int b) const { return ! atLeast (m, n, b); }
} static constexpr version = { 0, 7, 15, VEMRA_DEBUG };
} // namespace vemra

#include "vemra/scalar.h"
#include "vemra/array.h"
#include "vemra/fastmod.h"
#include "vemra/conversions.h"
#include "vemra/signal.h"
#include "vemra/units.h"
#include "vemra/signals.h"
#include "vemra/generic.h"
#include "vemra/dispatch.h"
#include "vemra/operands.h"
#include "vemra/operators.h"
#include "vemra/denormal.h"
#include "vemra/framebuffer.h"
#include "vemra/buffer.h"
#include "vemra/interleaved.h"
#include "vemra/flow.h"
#include "vemra/function.h"
#include "vemra/bank.h"
#include "vemra/maths.h"
#include "vemra/envelope.h"
#include "vemra/follower.h"
#include "vemra/delay.h"
#include "vemra/table.h"
#include "vemra/sample.h"
#include "vemra/memory.h"
#include "vemra/file.h"
#include "vemra/oscillator.h"
#include "vemra/basic.h"
#include "vemra/fastoscillators.h"
#include "vemra/osm.h"
#include "vemra/polyblep.h"
#include "vemra/wavetable.h"
#include "vemra/operator.h"
#include "vemra/control.h"
#include "vemra/presets.h"
#include "vemra/controls.h"
#include "vemra/iir.h"
#include "vemra/onepole.h"
#include "vemra/biquad.h"
#include "vemra/prototype.h"
#include "vemra/butterworth.h"
#include "vemra/chebyshev.h"
#include "vemra/modal.h"
#include "vemra/perthread.h"
#include "vemra/graph.h"
#include "vemra/graphptr.h"
#include "vemra/graphticks.h"
#include "vemra/foreigngraph.h"
#include "vemra/console.h"
#include "vemra/debug.h"
#include "vemra/debugtrack.h"
#include "vemra/controller.h"
#include "vemra/pluginbase.h"
#include "vemra/effect.h"
#include "vemra/notebase.h"
#include "vemra/note.h"
#include "vemra/notes.h"
#include "vemra/synth.h"
#include "vemra/stereo.h"
#include "vemra/stereosynth.h"
#include "vemra/bind.h"
#include "vemra/flavours.h"

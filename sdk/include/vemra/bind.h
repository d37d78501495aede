// Binding an object whose class is known to the block loops made for that class (see
// known.h): after the sound classes, which it names.
#pragma once

#include "effect.h"
#include "note.h"
#include "stereo.h"
#include "stereosynth.h"

#include <type_traits>

namespace vemra
{
namespace internal
{
template <class T>
void bindBlockLoops (T& object)
{
    static_assert (! std::is_abstract_v<T>, "only an object created as exactly T is bound to T's loops");

    if constexpr (std::is_base_of_v<vemra::Effect, T>)
    {
        object.vemra::Effect::blockLoop.bind (&vemra::Effect::template processAs<T>);
        object.vemra::Effect::throughLoop.bindWhereOwn (object, vemra::Effect::blockProcess(),
                                                        &vemra::Effect::template processThroughAs<T>);
    }

    if constexpr (std::is_base_of_v<vemra::Note, T>)
        object.vemra::Note::blockLoop.bind (&vemra::Note::template processAs<T>);

    if constexpr (std::is_base_of_v<Stereo::Effect, T>)
    {
        object.Stereo::Effect::blockLoop.bind (&Stereo::Effect::template processAs<T>);
        object.Stereo::Effect::throughLoop.bindWhereOwn (object, Stereo::Effect::blockProcess(),
                                                         &Stereo::Effect::template processThroughAs<T>);
    }

    if constexpr (std::is_base_of_v<Stereo::Note, T>)
        object.Stereo::Note::blockLoop.bind (&Stereo::Note::template processAs<T>);

    if constexpr (std::is_base_of_v<Stereo::Mono::Note, T>)
        object.Stereo::Mono::Note::blockLoop.bind (&Stereo::Mono::Note::template processAs<T>);
}
} // namespace internal
} // namespace vemra

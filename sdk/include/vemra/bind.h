// Binding an object whose class is known to the block loops made for that class (see
// known.h): after the sound classes, which it names.
#pragma once

#include "effect.h"
#include "note.h"
#include "stereo.h"
#include "stereosynth.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
/** True when a loop for T can reach a T from its sound class BASE: BASE is an unambiguous,
    non-virtual base of T. A class that derives from its sound class virtually (or twice)
    keeps the virtual loops. */
template <class BASE, class T, class = void>
struct Bindable : std::false_type
{};

template <class BASE, class T>
struct Bindable<BASE, T, std::void_t<decltype (static_cast<T&> (std::declval<BASE&>()))>> : std::is_base_of<BASE, T>
{};

/** True when the sound class BASE has a through loop (through.h) besides its block loop. */
template <class BASE, class = void>
struct HasThroughLoop : std::false_type
{};

template <class BASE>
struct HasThroughLoop<BASE, std::void_t<decltype (std::declval<BASE&>().throughLoop)>> : std::true_type
{};

/** Binds the block loop of the sound class BASE (created as exactly T) to BASE's loop for T,
    and its through loop, where it has one and T keeps BASE's block process. */
template <class BASE, class T>
void bindLoopsOf (T& object)
{
    if constexpr (Bindable<BASE, T>::value)
    {
        object.BASE::blockLoop.bind (&BASE::template processAs<T>);

        if constexpr (HasThroughLoop<BASE>::value)
            object.BASE::throughLoop.bindWhereOwn (object, BASE::blockProcess(), &BASE::template processThroughAs<T>);
    }
}

template <class T>
void bindBlockLoops (T& object)
{
    static_assert (! std::is_abstract_v<T>, "only an object created as exactly T is bound to T's loops");

    bindLoopsOf<vemra::Effect> (object);
    bindLoopsOf<vemra::Note> (object);
    bindLoopsOf<Stereo::Effect> (object);
    bindLoopsOf<Stereo::Note> (object);
    bindLoopsOf<Stereo::Mono::Note> (object);
}
} // namespace internal
} // namespace vemra

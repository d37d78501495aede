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

template <class T>
void bindBlockLoops (T& object)
{
    static_assert (! std::is_abstract_v<T>, "only an object created as exactly T is bound to T's loops");

    if constexpr (Bindable<vemra::Effect, T>::value)
    {
        object.vemra::Effect::blockLoop.bind (&vemra::Effect::template processAs<T>);
        object.vemra::Effect::throughLoop.bindWhereOwn (object, vemra::Effect::blockProcess(),
                                                        &vemra::Effect::template processThroughAs<T>);
    }

    if constexpr (Bindable<vemra::Note, T>::value)
        object.vemra::Note::blockLoop.bind (&vemra::Note::template processAs<T>);

    if constexpr (Bindable<Stereo::Effect, T>::value)
    {
        object.Stereo::Effect::blockLoop.bind (&Stereo::Effect::template processAs<T>);
        object.Stereo::Effect::throughLoop.bindWhereOwn (object, Stereo::Effect::blockProcess(),
                                                         &Stereo::Effect::template processThroughAs<T>);
    }

    if constexpr (Bindable<Stereo::Note, T>::value)
        object.Stereo::Note::blockLoop.bind (&Stereo::Note::template processAs<T>);

    if constexpr (Bindable<Stereo::Mono::Note, T>::value)
        object.Stereo::Mono::Note::blockLoop.bind (&Stereo::Mono::Note::template processAs<T>);
}
} // namespace internal
} // namespace vemra

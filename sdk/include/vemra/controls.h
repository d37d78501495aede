// The control collection of a sound. Its public part is the flat record that hosts read (the
// mini-plugin's control list, byte for byte); behind it a private sidecar lets a sound reuse
// the controls of its parts: a collection may borrow single controls, or whole collections
// of member objects, by reference. For every entry it derives a stable key, a scope and an
// input flag, which hosts use to keep control values across rebuilds.
//
// A sound declares its controls once, while it is constructed:
//
//   controls = { { "Osc", { osc.controls } }, Dial ("Gain", 0, 1, 0.5f), cutoff };
//
// Temporaries and const controls become owned copies; a mutable control or collection is
// borrowed, and reading the entry reads the borrowed object. Schema changes report faults by
// throwing std::logic_error (aborting in builds without exceptions); they happen during a
// sound's construction, never on the audio thread.
//
// This is the header to include; the parts are in vemra/controls/.
#pragma once

#include "controls/borrowing.h"
#include "controls/collection.h"
#include "controls/declaration.h"
#include "controls/keys.h"
#include "controls/schema.h"
#include "controls/scopes.h"

// How the build tool reports a failure: a standard exception carrying one English sentence,
// which the entry point prints on standard error before exiting with code 1.
#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace Tarpo
{
/** Raises a std::runtime_error whose message is the text in UTF-8. */
[[noreturn]] inline void fail (const juce::String& message) { throw std::runtime_error (message.toStdString()); }
} // namespace Tarpo

/*
 * The meter shows no text for its value; every value gives an empty string.
 */
#include "editor/widgets/Meter.h"

namespace Ui
{
juce::String Meter::getTextFromValue (double) { return {}; }
} // namespace Ui

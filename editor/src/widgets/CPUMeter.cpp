/*
 * Formats the meter's value with one decimal and a percent sign: 12.34 gives 12.3%.
 */
#include "editor/widgets/CPUMeter.h"

namespace Ui
{
juce::String CPUMeter::getTextFromValue (double value) { return juce::String (value, 1) + "%"; }
} // namespace Ui

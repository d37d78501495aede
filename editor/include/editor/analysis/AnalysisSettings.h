// What one analysis view shows and how: the record the view's menu and mouse wheel edit,
// one per view of an analysis (scope, spectrum, sonogram).
#pragma once

namespace Ui
{
struct AnalysisSettings
{
    enum FrequencyAxis
    {
        linearAxis = 0,
        autoLogarithmicAxis = 1,
        base10Axis = 2,
        base2Axis = 3
    };

    enum AmplitudeRange
    {
        linearRange = 0,
        minus60Range = 1,
        minus100Range = 2,
        minus90Range = 3,
        minus120Range = 4
    };

    enum Latch
    {
        latchOff = 0,
        outputPeak = 1,
        debugPeak = 2,
        outputZeroCrossing = 3,
        debugZeroCrossing = 4
    };

    int frequencyAxis = base10Axis;
    int amplitudeRange = minus90Range;
    int fftSize = 2048;
    int fftWindow = 1; // Hann
    int latch = outputPeak;
    double timeSpanMs = 20.0;
    float zoom = 1.0f;
    float smoothingSeconds = 0.06f;
    bool normalise = false;
    bool gridLines = true;
    bool pause = false;
    bool colourSonogram = true;
};
} // namespace Ui

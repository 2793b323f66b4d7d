#pragma once

#include <juce_core/juce_core.h>

namespace bdx
{
/** Where the chart's frequency lines go, as fractions 0..1 of the width on a log axis over
    [lowHz, highHz]: one position per label ("20", "1k", ...; "k" multiplies by 1000), and between
    neighbouring labels the decade's unlabelled steps (30, 40 between 20 and 50; 60..90 between 50
    and 100; likewise 300, 400 / 600..900 and 3k, 4k / 6k..9k). Both arrays are cleared first. */
void buildFrequencyGrid (juce::Range<double> frequencyRangeHz, const juce::StringArray& labels,
                         juce::Array<float>& labelPositions, juce::Array<float>& intermediatePositions);
} // namespace bdx

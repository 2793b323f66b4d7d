/*
 * Turns text labels into positions on a logarithmic axis and fills in the unlabelled lines between
 * them. Labels are walked in order, each compared with the one before it, so they need to be in
 * ascending order for the gaps to be recognised.
 */
#include "FrequencyGrid.h"

#include <cmath>

namespace bdx
{
namespace
{
/** Steps between two neighbouring labels: thirds from 2 to 5, fifths from 5 to 10 of a decade; none
    elsewhere (a decade's first step, or the gap below the first label). */
int stepsBetween (float previousHz, float labelHz) noexcept
{
    // Exact float comparison works here because these whole numbers, and the products with 1000,
    // are represented exactly.
    if ((previousHz == 20.0f && labelHz == 50.0f) || (previousHz == 200.0f && labelHz == 500.0f)
        || (previousHz == 2000.0f && labelHz == 5000.0f))
        return 3;

    if ((previousHz == 50.0f && labelHz == 100.0f) || (previousHz == 500.0f && labelHz == 1000.0f)
        || (previousHz == 5000.0f && labelHz == 10000.0f))
        return 5;

    return 0;
}
} // namespace

void buildFrequencyGrid (juce::Range<double> frequencyRangeHz, const juce::StringArray& labels,
                         juce::Array<float>& labelPositions, juce::Array<float>& intermediatePositions)
{
    const auto logLow = std::log ((float) frequencyRangeHz.getStart());
    const auto logSpan = std::log ((float) frequencyRangeHz.getEnd()) - logLow;
    // Equal ratios take equal widths: over 20 to 20000, 200 lands at 1/3. Frequencies must be
    // above zero for the logarithm to be finite.
    const auto toPosition = [&] (float hz) { return (std::log (hz) - logLow) / logSpan; };

    labelPositions.clearQuick();
    intermediatePositions.clearQuick();
    labelPositions.ensureStorageAllocated (labels.size());

    auto previousHz = 0.0f;
    for (const auto& label : labels)
    {
        auto hz = (float) label.getIntValue();
        if (label.containsChar ('k'))
            hz *= 1000.0f;

        labelPositions.add (toPosition (hz));

        // Steps are even in Hz and only then mapped to the axis: 5000 to 10000 has 5 steps, so i =
        // 1 gives 6000 and i = 4 gives 9000. Zero steps skips the loop.
        const auto steps = stepsBetween (previousHz, hz);
        for (int i = 1; i < steps; ++i)
            intermediatePositions.add (toPosition (previousHz + (float) i * (hz - previousHz) / (float) steps));

        previousHz = hz;
    }
}
} // namespace bdx

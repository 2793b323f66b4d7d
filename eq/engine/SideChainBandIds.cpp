/*
 * Joins a band prefix and a plain id into a parameter id, and splits such an id again by searching
 * for the prefixes in index order.
 */
#include "SideChainBandIds.h"

const std::array<juce::String, 3> sideChainBandPrefixes { "SC_Lo", "SC_Mid", "SC_Hi" };

juce::String makeBandParamId (const juce::String& id, unsigned bandIndex)
{
    if (bandIndex >= sideChainBandPrefixes.size())
        return {};

    return sideChainBandPrefixes[bandIndex] + "_" + id;
}

juce::String makeBandParamName (const juce::String& name, unsigned bandIndex)
{
    // Underscores inside the name itself become spaces as well.
    return makeBandParamId (name, bandIndex).replace ("_", " ");
}

std::pair<juce::String, unsigned> parseBandParamId (const juce::String& id)
{
    for (unsigned band = 0; band < sideChainBandPrefixes.size(); ++band)
    {
        const auto& prefix = sideChainBandPrefixes[band];

        // "SC_Mid_Gain" gives { "Gain", 1 }.
        if (id.contains (prefix))
            return { id.replace (prefix + "_", ""), band };
    }

    return { {}, 0 };
}

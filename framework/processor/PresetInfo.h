#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** One entry of the preset list as its callers see it. */
struct PresetInfo
{
    juce::String uid;
    int itemId = 0;
    juce::String presetName;
    juce::File presetFile; // none for the default entry
    bool isUser = false;
    /** Set by the searches when this is the current preset and the processor no longer matches it. */
    bool isModified = false;
};
} // namespace cmn

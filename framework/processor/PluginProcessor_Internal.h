#pragma once

// Helpers shared by the files of cmn::PluginProcessor; nothing else uses them.

#include "PluginProcessor.h"

namespace cmn::detail
{
inline juce::File getFactoryPresetsMarker (const juce::File& folder)
{
    return folder.getChildFile (PluginProcessor::factoryPresetsMarkerName);
}

inline juce::String getParameterId (juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        return withId->getParameterID();
    return {};
}
} // namespace cmn::detail

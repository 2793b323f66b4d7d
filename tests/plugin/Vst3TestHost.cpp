/*
 * Takes the bundle three directories above the built binary, as in
 * Name.vst3/Contents/platform/binary, scans it and instantiates the first description found; when
 * the scan finds nothing, it returns null and puts the searched path in the error.
 */
#include "Vst3TestHost.h"

namespace orvix::test
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate, int blockSize, juce::String& error)
{
    auto bundle = juce::File (ORVIX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}
} // namespace orvix::test

// cmn::PluginProcessor: the preset folder, the installation of the factory presets into it, and the uid
// of the current preset.
//
// Threads: the factory presets are installed on the message thread; the preset uid is read and written on
// any thread under its spin lock.

#include "PluginProcessor.h"

#include "FileReplacer.h"
#include "PluginProcessor_Internal.h"
#include "ProcessorLegalName.h"

#include <plugin/ProductInfo.h>

namespace cmn
{
namespace
{
using detail::getFactoryPresetsMarker;
} // namespace

//==============================================================================
juce::File PluginProcessor::getPresetsFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Without a home the documents folder resolves to "/Documents" (or the root itself).
    if (home.getFullPathName().isEmpty() || home.isRoot() || documents.getFullPathName().isEmpty() || documents.isRoot())
        return {};

    return documents.getChildFile (ProcessorLegalName (orvix::product::maker))
        .getChildFile ("Plugin_Presets")
        .getChildFile (ProcessorLegalName (orvix::product::title));
}

bool PluginProcessor::installFactoryPresetsIfMissing (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return false;

    const auto marker = getFactoryPresetsMarker (folder);
    if (! marker.existsAsFile() && installFactoryPresets (folder))
    {
        // Written whole or not at all: a marker that could not be written (a full disk) leaves the next start
        // to install what is missing.
        const auto text = juce::String (orvix::product::version) + "\n";
        FileReplacer::replace (marker, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    return true;
}

juce::String PluginProcessor::getCurrentPresetUid() const
{
    const juce::SpinLock::ScopedLockType lock (presetUidLock);
    return currentPresetUid;
}

void PluginProcessor::setCurrentPresetUid (const juce::String& uid)
{
    juce::String previous (uid);
    {
        const juce::SpinLock::ScopedLockType lock (presetUidLock);
        std::swap (previous, currentPresetUid);
    }
}
} // namespace cmn

#pragma once

#include <juce_core/juce_core.h>

namespace orvix::test
{
/** A fresh empty folder for one test, deleted with everything in it afterwards. */
struct PresetTestFolder
{
    // A unique name: tests run in parallel processes, and a shared name would let one delete another's folder.
    PresetTestFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("orvix-presets-test-" + juce::Uuid().toDashedString()))
    {
        root.createDirectory();
    }

    ~PresetTestFolder() { root.deleteRecursively(); }

    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    juce::File root;
};
} // namespace orvix::test

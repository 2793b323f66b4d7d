#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{
/** The standalone program's settings file, in JUCE's XML properties format, saved so that a save that
    fails on the way (a disk that fills up) leaves the previous file whole: JUCE's own save would rename
    a cut-off file over it, and every setting would be lost at the next start.

    Saves go through this class only: call save() and saveIfNeeded() on it, not through a pointer to
    juce::PropertiesFile, whose own save is switched off here so that it never writes the file. */
class StndlPropertiesFile : public juce::PropertiesFile
{
public:
    /** Reads the file (none: the settings start empty and are kept in memory only) with the given
        options; saves go to that file 'millisecondsBeforeSaving' after a change and on deletion. */
    StndlPropertiesFile (const juce::File& settingsFile, const Options& fileOptions);
    ~StndlPropertiesFile() override;

    /** Writes every value to the file, replacing it whole. False, with the file left as it was and the
        values still to be saved, when it cannot be written in full. */
    bool save();

    /** Saves when a value has changed since the last save. */
    bool saveIfNeeded();

protected:
    void propertyChanged() override;

private:
    /** Saves a while after the last change; JUCE's own timer is left unused, as it would call its save. */
    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (StndlPropertiesFile& f) : owner (f) {}
        void timerCallback() override { owner.saveIfNeeded(); }
        StndlPropertiesFile& owner;
    };

    const Options savingOptions;
    SaveTimer saveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPropertiesFile)
};
} // namespace cmn

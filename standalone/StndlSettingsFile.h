#pragma once

#include "StndlPropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace cmn
{
/** Reads the standalone program's settings file as something that may be damaged: a file JUCE's
    reader would crash on is set aside, or else left unread, before it is opened, and the values the
    holder reads back are checked before anything is allocated or trusted. */
class StndlSettingsFile
{
public:
    /** Suffix of a settings file set aside because it could not be read safely. */
    static constexpr const char* unreadableSuffix = ".unreadable";

    /** When the file exists but is not safe for JUCE's parser (SafeXml::isSafeToParse: nested deeper
        than the state and preset files may, or with a document type declaration), it is renamed with unreadableSuffix (replacing an older one), so that the settings start
        empty and the user's file is kept for inspection. True when it was set aside. */
    static bool setAsideIfUnreadable (const juce::File& settingsFile);

    /** The settings file the options name, opened so that JUCE's parser never reads an unreadable one:
        it is set aside first, and when it cannot be (a read-only folder) the settings start empty and
        are kept in memory only, leaving the user's file as it is. */
    static std::unique_ptr<StndlPropertiesFile> open (const juce::PropertiesFile::Options& options);

    /** JUCE's base-64 form "size.chars": decoded only when the size is plain decimal digits and no
        larger than the characters after the dot can carry, so a damaged size never reaches the
        allocator. False (and out empty) otherwise. */
    static bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out);

    /** A value stored as XML text, parsed through the nesting check; null when absent or unsafe. */
    static std::unique_ptr<juce::XmlElement> readXmlValue (const juce::PropertySet& settings, juce::StringRef key);

    /** The feedback-loop mute switch: off only when stored as "0"; absent, "1" and anything
        unexpected keep the input muted. */
    static bool readMuteSwitch (const juce::PropertySet& settings, juce::StringRef key);

private:
    static bool isUnreadable (const juce::File& settingsFile);
    static bool setAside (const juce::File& settingsFile);

    StndlSettingsFile() = delete;
};
} // namespace cmn

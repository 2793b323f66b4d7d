#include "StndlSettingsFile.h"

#include <framework/processor/SafeXml.h>

namespace cmn
{
bool StndlSettingsFile::isUnreadable (const juce::File& settingsFile)
{
    return settingsFile.existsAsFile() && ! SafeXml::isSafeToParse (settingsFile.loadFileAsString());
}

bool StndlSettingsFile::setAside (const juce::File& settingsFile)
{
    const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + unreadableSuffix);
    aside.deleteFile();
    return settingsFile.moveFileTo (aside);
}

bool StndlSettingsFile::setAsideIfUnreadable (const juce::File& settingsFile)
{
    return isUnreadable (settingsFile) && setAside (settingsFile);
}

std::unique_ptr<StndlPropertiesFile> StndlSettingsFile::open (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();

    // Neither readable nor out of the way (a read-only folder): not opened at all, and never replaced
    // by a save, so the user's file stays as it is.
    if (isUnreadable (file) && ! setAside (file))
        return std::make_unique<StndlPropertiesFile> (juce::File(), options);

    return std::make_unique<StndlPropertiesFile> (file, options);
}

bool StndlSettingsFile::decodeBase64Block (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();

    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;

    const auto sizeText = text.substring (0, dot);
    if (! sizeText.containsOnly ("0123456789"))
        return false;

    // Every character after the dot carries at most 6 bits.
    const auto numBytes = sizeText.getLargeIntValue();
    const auto numChars = (juce::int64) text.length() - dot - 1;
    if (numBytes * 8 > numChars * 6)
        return false;

    return out.fromBase64Encoding (text);
}

std::unique_ptr<juce::XmlElement> StndlSettingsFile::readXmlValue (const juce::PropertySet& settings, juce::StringRef key)
{
    const auto text = settings.getValue (key);
    if (text.isEmpty())
        return {};
    return SafeXml::parse (text);
}

bool StndlSettingsFile::readMuteSwitch (const juce::PropertySet& settings, juce::StringRef key)
{
    return settings.getValue (key, "1").trim() != "0";
}
} // namespace cmn

#include "PluginVersion.h"

#include <plugin/ProductInfo.h>

namespace cmn
{
PluginVersion::PluginVersion (const juce::String& versionText)
    : text (versionText)
{
    juce::StringArray pieces;
    pieces.addTokens (versionText, ",.", {});
    pieces.trim();
    pieces.removeEmptyStrings();

    int* const parts[] = { &major, &minor, &build };
    for (int i = 0; i < 3 && i < pieces.size(); ++i)
        *parts[i] = pieces[i].getIntValue();
}

PluginVersion::PluginVersion (int majorNumber, int minorNumber, int buildNumber)
    : text (juce::String (majorNumber) + "." + juce::String (minorNumber) + "." + juce::String (buildNumber)),
      major (majorNumber),
      minor (minorNumber),
      build (buildNumber)
{
}

int PluginVersion::compare (const PluginVersion& other) const noexcept
{
    if (major != other.major)
        return major < other.major ? -1 : 1;
    if (minor != other.minor)
        return minor < other.minor ? -1 : 1;
    if (build != other.build)
        return build < other.build ? -1 : 1;
    return 0;
}

PluginVersion PluginVersion::getRunningVersion()
{
    return PluginVersion (orvix::product::version);
}
} // namespace cmn

/*
 * Turns version texts into three numbers and orders them. The text is kept as given beside the
 * numbers, and comparison uses the numbers alone, so "2.3" and "2.3.0" are equal although their
 * texts differ.
 */
#include "PluginVersion.h"

#include <plugin/ProductInfo.h>

#include <limits>

namespace cmn
{
PluginVersion::PluginVersion (const juce::String& versionText)
    : text (versionText)
{
    juce::StringArray pieces;
    pieces.addTokens (versionText, ",.", {});
    pieces.trim();
    // Dropping empty pieces moves later ones forward: "2,,5b" gives 2.5.0, not 2.0.5.
    pieces.removeEmptyStrings();

    int* const parts[] = { &major, &minor, &build };
    // A piece without a usable number still keeps its position, so "1.x.4" gives 1.0.4.
    for (int i = 0; i < 3 && i < pieces.size(); ++i)
        *parts[i] = readComponent (pieces[i]).value_or (0);
}

std::optional<int> PluginVersion::readComponent (const juce::String& piece)
{
    auto p = piece.trimStart().getCharPointer();
    if (! juce::CharacterFunctions::isDigit (*p))
        return std::nullopt;

    // Digit by digit with a bound, so that a long number is refused rather than wrapped.
    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow: 2147483647 passes, while
        // 2147483648 is refused at its last digit.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
        ++p;
    }
    return (int) value;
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

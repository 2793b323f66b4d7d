#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace cmn
{
/** A version as three numbers, read from a dotted text such as "2.3.1". */
class PluginVersion
{
public:
    /** Splits the text at every "," and "."; pieces are trimmed and empty ones dropped. The first
        three pieces give major, minor and build from their leading digits; missing ones, and
        ones without a number or with one beyond the range of int, are 0. */
    explicit PluginVersion (const juce::String& text);
    PluginVersion (int major, int minor, int build);
    PluginVersion (const PluginVersion&) = default;
    PluginVersion& operator= (const PluginVersion&) = default;
    virtual ~PluginVersion() = default;

    const juce::String& getText() const noexcept { return text; }
    int getMajor() const noexcept { return major; }
    int getMinor() const noexcept { return minor; }
    int getBuild() const noexcept { return build; }

    /** Negative, 0 or positive as this version is older than, equal to or newer than the other:
        major first, then minor, then build. */
    int compare (const PluginVersion& other) const noexcept;

    bool operator== (const PluginVersion& other) const noexcept { return compare (other) == 0; }
    bool operator!= (const PluginVersion& other) const noexcept { return compare (other) != 0; }
    bool operator<(const PluginVersion& other) const noexcept { return compare (other) < 0; }
    bool operator> (const PluginVersion& other) const noexcept { return compare (other) > 0; }

    /** The number a piece starts with (after white space); nothing when it starts with no digit
        or its number does not fit an int. */
    static std::optional<int> readComponent (const juce::String& piece);

    /** The version of the program that runs. */
    static PluginVersion getRunningVersion();

private:
    juce::String text;
    int major = 0, minor = 0, build = 0;

    JUCE_LEAK_DETECTOR (PluginVersion)
};
} // namespace cmn

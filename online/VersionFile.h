#pragma once

#include "PluginVersion.h"

#include <juce_core/juce_core.h>

namespace cmn
{
/** Reads the maker's version file: a JSON object with one entry per operating system, each
    holding "version", "notes", "url" and "size". Trusts nothing in it: size and nesting are
    bounded before JUCE's recursive parser sees the text, and only a web page address is taken. */
class VersionFile
{
public:
    /** A longer body is refused unread. */
    static constexpr size_t maxBodyBytes = 64 * 1024;
    /** Deeper nesting of arrays and objects is refused before parsing. */
    static constexpr int maxNestingDepth = 32;

    enum class Outcome
    {
        failed,      ///< no usable answer: the latest version is unknown
        upToDate,    ///< a well-formed version that is not newer than the running one
        newerVersion ///< a newer version with a web page to download it from
    };

    struct Evaluation
    {
        Outcome outcome = Outcome::failed;
        /** Set from every well-formed version, newer or not; the running version otherwise. */
        PluginVersion latestVersion = PluginVersion::getRunningVersion();
        juce::String downloadUrl, releaseNotes;
        juce::int64 downloadSize = 0;
    };

    /** The parsed body; a void var when the body is too long, not UTF-8, nested too deeply, not
        a JSON object or array, or followed by anything but white space. */
    static juce::var parse (const juce::MemoryBlock& body);

    /** True when arrays and objects nest deeper than maxDepth, counted as JUCE's JSON parser
        would meet them (brackets inside quoted strings do not count). */
    static bool isNestedDeeperThan (const juce::String& text, int maxDepth);

    /** True when anything but white space follows the array or object the text starts with. */
    static bool hasTextAfterTopLevelValue (const juce::String& text);

    /** Judges the parsed file for this platform's entry against the running version. A version
        must have exactly three dot-separated parts, each starting with a digit (read from its
        leading digits, so 2.4.0-beta is 2.4.0) whose number fits a version component. A newer version needs an http or https address. */
    static Evaluation evaluate (const juce::var& data, const PluginVersion& runningVersion);

    /** The entry this build reads: "Linux", "Windows", "OSX" or "Unknown OS". */
    static const char* getPlatformEntryName() noexcept;

private:
    VersionFile() = delete;
};
} // namespace cmn

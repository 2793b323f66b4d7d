/*
 * Turns a downloaded body into a verdict in two steps. parse() checks size, encoding and nesting
 * before the JSON parser runs, and returns a void var on refusal. evaluate() then picks this
 * platform's entry and compares its version; a void var simply comes out as failed, so callers
 * need no separate error path.
 */
#include "VersionFile.h"

#include "WebPageOpener.h"

namespace cmn
{
namespace
{
/** The three numbers of a version text, or nothing when it is not three parts that each
    start with a digit, or when a part's number does not fit a version component. */
std::optional<PluginVersion> readThreePartVersion (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});
    // Empty parts are kept here, so "2..4" has three parts and fails on the middle one, while
    // "2.4.0-beta.1" has four and is refused at once.
    if (parts.size() != 3)
        return std::nullopt;

    int numbers[3] {};
    for (int i = 0; i < 3; ++i)
    {
        const auto number = PluginVersion::readComponent (parts[i]);
        if (! number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return PluginVersion (numbers[0], numbers[1], numbers[2]);
}
} // namespace

juce::var VersionFile::parse (const juce::MemoryBlock& body)
{
    // The limit also keeps the size well within int for the cast below.
    if (body.getSize() > maxBodyBytes)
        return {};

    // Read as text: a UTF-8 byte-order mark in front is not part of it.
    const auto* bytes = static_cast<const char*> (body.getData());
    auto numBytes = (int) body.getSize();
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }
    // Checked before the conversion, because fromUTF8 expects valid UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, numBytes);
    if (isNestedDeeperThan (text, maxNestingDepth))
        return {};

    juce::var data;
    // The parser stops at the end of the top-level value, so the second test is needed to refuse a
    // text such as "{} x".
    if (juce::JSON::parse (text, data).failed() || hasTextAfterTopLevelValue (text))
        return {};
    return data;
}

bool VersionFile::hasTextAfterTopLevelValue (const juce::String& text)
{
    int depth = 0;
    bool started = false;
    juce::juce_wchar quote = 0; // the quote that opened the string being read, 0 outside strings

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Once the first array or object has closed, only white space may follow. In {"a":"}"} x
        // the quoted bracket is skipped, the last one brings the depth back to 0, and the x
        // returns true.
        if (started && depth == 0)
        {
            if (! juce::CharacterFunctions::isWhitespace (c))
                return true;
        }
        else if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                // Skips the escaped character, so that an escaped quote does not end the string.
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            started = true;
            ++depth;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }
    return false;
}

bool VersionFile::isNestedDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // the quote that opened the string being read, 0 outside strings

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            // With a limit of 32, the 32nd open bracket passes and the 33rd ends the scan.
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            // Held at 0, so that stray closing brackets cannot offset later opening ones and hide
            // real depth.
            depth = juce::jmax (0, depth - 1);
        }
    }
    return false;
}

VersionFile::Evaluation VersionFile::evaluate (const juce::var& data, const PluginVersion& runningVersion)
{
    // The outcome starts as failed, so each early return below reports failure unless it sets
    // another one.
    Evaluation result;
    result.latestVersion = runningVersion;

    if (! data.isObject())
        return result;

    const auto entry = data.getProperty (getPlatformEntryName(), {});
    if (! entry.isObject())
        return result;

    const auto version = readThreePartVersion (entry.getProperty ("version", {}).toString());
    if (! version)
        return result;

    result.latestVersion = *version;
    // An equal or older version is up to date whatever its address, which is looked at only for a
    // newer one.
    if (version->compare (runningVersion) <= 0)
    {
        result.outcome = Outcome::upToDate;
        return result;
    }

    const auto url = entry.getProperty ("url", {}).toString();
    // A newer version without an acceptable address stays failed, though its number is already in
    // the result.
    if (! isSafeWebAddress (url))
        return result;

    result.outcome = Outcome::newerVersion;
    result.downloadUrl = url;
    result.releaseNotes = entry.getProperty ("notes", {}).toString();
    // Going through text accepts the size as a JSON number or a quoted one; a missing size becomes
    // 0.
    result.downloadSize = entry.getProperty ("size", {}).toString().getLargeIntValue();
    return result;
}

const char* VersionFile::getPlatformEntryName() noexcept
{
#if JUCE_MAC
    return "OSX";
#elif JUCE_WINDOWS
    return "Windows";
#elif JUCE_LINUX
    return "Linux";
#else
    return "Unknown OS";
#endif
}
} // namespace cmn

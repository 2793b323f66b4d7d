/*
 * Checks the steps that turn the bytes of a version file into an outcome: the nesting count, the
 * parse and the comparison with a running version. The parse gives a void var for what it refuses,
 * be it too long, too deep, badly encoded or malformed. The tests of evaluate build their input
 * with juce::JSON::parse directly, so they do not depend on those limits.
 */
#include <online/VersionFile.h>

#include <gtest/gtest.h>

namespace
{
using cmn::VersionFile;

juce::MemoryBlock toBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST (VersionFile, CountsNestingAsTheJsonParserMeetsIt)
{
    // nested (3) gives "[[[]]]", so the argument is the greatest depth reached.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    struct Case
    {
        juce::String text;
        bool deeperThan32;
    };
    // Objects count as levels like arrays: one brace around 31 arrays makes 32 and passes, around
    // 32 it makes 33. What counts is the depth and not the number of brackets, so 1000 arrays side
    // by side stay at 2 levels or fewer.
    const Case cases[] = {
        { nested (32), false },
        { nested (33), true },
        { "{\"a\":" + nested (31) + "}", false },
        { "{\"a\":" + nested (32) + "}", true },
        { juce::String::repeatedString ("[],", 1000), false },
        // Brackets inside strings are text, in either quote, and escaped quotes do not end a string.
        { "[\"" + juce::String::repeatedString ("[", 100) + "\"]", false },
        { "['" + juce::String::repeatedString ("{", 100) + "']", false },
        { "[\"\\\"" + juce::String::repeatedString ("[", 100) + "\"]", false },
        { "[\"'\"," + nested (40) + "]", true },
        { "[\"\\\\\"," + nested (40) + "]", true },
        // An unclosed string hides nothing the parser would reach.
        { "[\"" + nested (40), false },
    };
    // Two rows must not hide their 40 arrays: an apostrophe within double quotes opens no string,
    // and after an escaped backslash the next quote does end it. Both reach 1 + 40 = 41 levels.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 60).toStdString());
        EXPECT_EQ (VersionFile::isNestedDeeperThan (c.text, 32), c.deeperThan32);
    }
}

TEST (VersionFile, ParsesOnlyBoundedWellFormedText)
{
    const juce::String entry = "{\"Linux\":{\"version\":\"2.4.0\"}}";
    EXPECT_TRUE (VersionFile::parse (toBlock (entry)).isObject());
    // One bracket and 31 more make 32 levels, the deepest that is accepted. The same text with 33
    // is refused below.
    EXPECT_TRUE (VersionFile::parse (toBlock ("[" + juce::String::repeatedString ("[", 31) + juce::String::repeatedString ("]", 32))).isArray());

    // Takes off the last brace, opens a pad string and fills it up to the limit. The 2 keeps room
    // for the closing quote and brace: 28 + 8 characters are there already, so the padding is
    // maxBodyBytes - 38. The text is plain ASCII, so its length in characters is its length in
    // bytes.
    auto atLimit = entry.dropLastCharacters (1) + ",\"pad\":\"";
    atLimit += juce::String::repeatedString ("x", (int) VersionFile::maxBodyBytes - atLimit.length() - 2) + "\"}";
    ASSERT_EQ ((size_t) atLimit.length(), VersionFile::maxBodyBytes);
    EXPECT_TRUE (VersionFile::parse (toBlock (atLimit)).isObject());
    // A space at the end is allowed as such, so the one byte over the limit is what refuses this.
    EXPECT_TRUE (VersionFile::parse (toBlock (atLimit + " ")).isVoid());

    EXPECT_TRUE (VersionFile::parse (toBlock (juce::String::repeatedString ("[", 33) + juce::String::repeatedString ("]", 33))).isVoid());
    // 0xc3 starts a two-byte UTF-8 sequence, but a quote follows. The 9 counts the bytes without
    // the terminating zero.
    EXPECT_TRUE (VersionFile::parse (juce::MemoryBlock ("{\"a\":\"\xc3\"}", 9)).isVoid());

    // Text read as text: a UTF-8 byte-order mark in front is not part of it (an editor on another system may
    // save the file with one).
    juce::MemoryBlock marked ("\xef\xbb\xbf", 3);
    marked.append (entry.toRawUTF8(), entry.getNumBytesAsUTF8());
    EXPECT_TRUE (VersionFile::parse (marked).isObject());
    EXPECT_TRUE (VersionFile::parse (toBlock ("{\"Linux\": }")).isVoid());
}

TEST (VersionFile, AnUnchangedMalformedOrUnsafeEntryNamesNoDownload)
{
    const cmn::PluginVersion running (2, 3, 0);
    const auto evaluate = [&] (const juce::String& linux) {
        return VersionFile::evaluate (juce::JSON::parse ("{\"Linux\":" + linux + "}"), running);
    };

    // No url is needed as long as the version is not newer.
    auto upToDate = evaluate ("{\"version\":\"2.3.0\"}");
    EXPECT_EQ (upToDate.outcome, VersionFile::Outcome::upToDate);
    EXPECT_EQ (upToDate.latestVersion, running);

    auto older = evaluate ("{\"version\":\"2.2.9\",\"url\":\"https://127.0.0.1:1/\"}");
    EXPECT_EQ (older.outcome, VersionFile::Outcome::upToDate);
    // The version from the file is reported even when it is older than the running one, while its
    // url, though valid, is dropped.
    EXPECT_EQ (older.latestVersion, cmn::PluginVersion (2, 2, 9));
    EXPECT_TRUE (older.downloadUrl.isEmpty());

    for (auto url : { "file:///usr/bin/xterm", "javascript:alert(1)", "ftp://127.0.0.1/x", "/usr/bin/xterm", "http://" })
    {
        SCOPED_TRACE (url);
        auto unsafe = evaluate ("{\"version\":\"2.4.0\",\"url\":\"" + juce::String (url) + "\"}");
        EXPECT_EQ (unsafe.outcome, VersionFile::Outcome::failed);
        EXPECT_TRUE (unsafe.downloadUrl.isEmpty());
    }
}
TEST (VersionFile, AComponentBeyondTheRangeOfIntMakesTheVersionMalformed)
{
    const cmn::PluginVersion running (2, 3, 0);
    struct Case
    {
        const char* version;
        VersionFile::Outcome expected;
    };
    // 2147483647 is the largest int and still a valid part. The limit is on the value and not on
    // the number of digits, so the part with many leading zeros reads as 1 and makes 2.3.1.
    const Case cases[] = {
        { "2.3.4294967297", VersionFile::Outcome::failed },  // wrapped, it read as 2.3.1 and newer
        { "4294967298.0.0", VersionFile::Outcome::failed },  // wrapped, it read as 2.0.0 and not newer
        { "2.3.2147483648", VersionFile::Outcome::failed },  // wrapped, it showed as 2.3.-2147483648
        { "2.99999999999999999999.0", VersionFile::Outcome::failed },
        { "2.3.2147483647", VersionFile::Outcome::newerVersion },
        { "2147483647.0.0-rc", VersionFile::Outcome::newerVersion },
        { "2.3.000000000000001", VersionFile::Outcome::newerVersion },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        const auto result = VersionFile::evaluate (
            juce::JSON::parse (juce::String ("{\"Linux\":{\"version\":\"") + c.version + "\",\"url\":\"https://127.0.0.1:1/\"}}"), running);
        EXPECT_EQ (result.outcome, c.expected);
        // On failure the running version stands in as the latest. Otherwise the text is cut down
        // to digits and dots, so the -rc is gone, while a PluginVersion made straight from such
        // text keeps it in getText().
        if (c.expected == VersionFile::Outcome::failed)
            EXPECT_EQ (result.latestVersion, running);
        else
            EXPECT_TRUE (result.latestVersion.getText().containsOnly ("0123456789.")) << result.latestVersion.getText();
    }

    // PluginVersion reads a number out of range as 0, which would pass this text off as 2.3.0 and
    // up to date. The failure expected from evaluate can therefore not rest on the parsed numbers
    // alone.
    EXPECT_EQ (cmn::PluginVersion ("2.3.4294967297").getBuild(), 0);
    EXPECT_EQ (cmn::PluginVersion ("2.3.2147483647").getBuild(), 2147483647);
}

TEST (VersionFile, TextAfterTheClosingBraceIsRefused)
{
    // The note holds a brace followed by text, so the end of the object cannot be found by looking
    // for a closing brace without regard to strings.
    const juce::String file = "{\"Linux\":{\"version\":\"2.4.0\",\"note\":\"} tail\"}}";
    EXPECT_TRUE (VersionFile::parse (toBlock (file)).isObject());
    EXPECT_TRUE (VersionFile::parse (toBlock (" \n" + file + " \r\n\t")).isObject());
    for (auto tail : { "x", "{}", "}", "]", "0", "\"\"", "// comment" })
    {
        SCOPED_TRACE (tail);
        EXPECT_TRUE (VersionFile::parse (toBlock (file + tail)).isVoid());
        // Whitespace is allowed after the file, but it must not hide what comes behind it.
        EXPECT_TRUE (VersionFile::parse (toBlock (file + " " + tail)).isVoid());
    }
    EXPECT_TRUE (VersionFile::parse (toBlock ("[1] [2]")).isVoid());
}
} // namespace

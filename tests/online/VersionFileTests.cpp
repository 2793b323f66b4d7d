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
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    struct Case
    {
        juce::String text;
        bool deeperThan32;
    };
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
    EXPECT_TRUE (VersionFile::parse (toBlock ("[" + juce::String::repeatedString ("[", 31) + juce::String::repeatedString ("]", 32))).isArray());

    auto atLimit = entry.dropLastCharacters (1) + ",\"pad\":\"";
    atLimit += juce::String::repeatedString ("x", (int) VersionFile::maxBodyBytes - atLimit.length() - 2) + "\"}";
    ASSERT_EQ ((size_t) atLimit.length(), VersionFile::maxBodyBytes);
    EXPECT_TRUE (VersionFile::parse (toBlock (atLimit)).isObject());
    EXPECT_TRUE (VersionFile::parse (toBlock (atLimit + " ")).isVoid());

    EXPECT_TRUE (VersionFile::parse (toBlock (juce::String::repeatedString ("[", 33) + juce::String::repeatedString ("]", 33))).isVoid());
    EXPECT_TRUE (VersionFile::parse (juce::MemoryBlock ("{\"a\":\"\xc3\"}", 9)).isVoid());
    EXPECT_TRUE (VersionFile::parse (toBlock ("{\"Linux\": }")).isVoid());
}

TEST (VersionFile, AnUnchangedMalformedOrUnsafeEntryNamesNoDownload)
{
    const cmn::PluginVersion running (2, 3, 0);
    const auto evaluate = [&] (const juce::String& linux) {
        return VersionFile::evaluate (juce::JSON::parse ("{\"Linux\":" + linux + "}"), running);
    };

    auto upToDate = evaluate ("{\"version\":\"2.3.0\"}");
    EXPECT_EQ (upToDate.outcome, VersionFile::Outcome::upToDate);
    EXPECT_EQ (upToDate.latestVersion, running);

    auto older = evaluate ("{\"version\":\"2.2.9\",\"url\":\"https://127.0.0.1:1/\"}");
    EXPECT_EQ (older.outcome, VersionFile::Outcome::upToDate);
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
} // namespace

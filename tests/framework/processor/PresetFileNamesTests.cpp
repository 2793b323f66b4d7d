/*
 * Checks how a typed preset name becomes a folder, a displayed name and a legal file name, and how
 * a file name that is taken gets a number. The first tests work on paths under "/p/User", which
 * they do not create. The test of makeUniqueFile() depends on what is on disk, so it uses a
 * temporary folder and its writes and calls must stay in this order.
 */
#include <framework/processor/PresetFileNames.h>

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

using cmn::PresetFileNames;

TEST (PresetFileNames, TypedNameToFolderAndFile)
{
    const juce::File user ("/p/User");
    struct Case
    {
        const char* typed;
        const char* folder;
        const char* presetName;
        const char* fileName;
    };
    // Both kinds of slash split the text, the last part is the name, and folder parts made of dots
    // are dropped, so "../../etc/passwd" stays under User as "etc" and "passwd". A slash inside
    // quotes does not split: 'B/C' stays whole as the name and loses its slash in the file name.
    const Case cases[] = {
        { "Drums/Kick/My kick", "/p/User/Drums/Kick", "My kick", "My kick" },
        { "  Drums\\Kick\\My kick  ", "/p/User/Drums/Kick", "My kick", "My kick" },
        { "//  / ", "/p/User", "", "" },
        { "A/'B/C'", "/p/User/A", "'B/C'", "'BC'" },
        { "../../etc/passwd", "/p/User/etc", "passwd", "passwd" },
        { "./.../x", "/p/User", "x", "x" },
        { "/abs/olute", "/p/User/abs", "olute", "olute" },
        { "~/x", "/p/User/~", "x", "x" },
        { "~root/x", "/p/User/~root", "x", "x" },
        { "C:/Windows/x", "/p/User/C/Windows", "x", "x" },
        { "a\tb/c\nd", "/p/User/ab", "cd", "cd" },
        { "What? *Yes*: <1>", "/p/User", "What? *Yes*: <1>", "What Yes 1" },
        { "..", "/p/User", "..", ".." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto target = PresetFileNames::resolveTypedName (user, c.typed);
        EXPECT_EQ (target.folder.getFullPathName(), c.folder);
        // isAChildOf() is false for the folder itself, which a name typed without folders resolves
        // to.
        EXPECT_TRUE (target.folder == user || target.folder.isAChildOf (user));
        EXPECT_EQ (target.presetName, c.presetName);
        EXPECT_EQ (target.fileName, c.fileName);
        auto file = PresetFileNames::childOf (target.folder, target.fileName + ".kvox_preset");
        EXPECT_TRUE (file.isAChildOf (user));
    }
}

TEST (PresetFileNames, SaveAsMakesNoFolderDeeperThanTheListFinds)
{
    const juce::File user ("/p/User");
    juce::StringArray levels;
    for (int i = 1; i <= 40; ++i)
        levels.add (juce::String (i));
    // Levels beyond maxFolderLevels are dropped from the end of the folder path, while the name
    // after the last slash survives.
    const auto target = PresetFileNames::resolveTypedName (user, levels.joinIntoString ("/") + "/deepest");

    juce::StringArray expected;
    for (int i = 1; i <= PresetFileNames::maxFolderLevels; ++i)
        expected.add (juce::String (i));
    EXPECT_EQ (target.folder.getFullPathName(), "/p/User/" + expected.joinIntoString ("/"));
    EXPECT_EQ (target.presetName, "deepest");
}

TEST (PresetFileNames, LongNamesAreCutKeepingShortInnerExtensions)
{
    const auto longName = juce::String::repeatedString ("a", 200);
    EXPECT_EQ (PresetFileNames::makeLegalFileName (longName).length(), 128);
    // The cut falls before the extension: 125 letters plus the 3 characters of ".v2" make 128.
    EXPECT_EQ (PresetFileNames::makeLegalFileName (longName + ".v2"), juce::String::repeatedString ("a", 125) + ".v2");

    // 120 characters pass the limit of 128 but take 360 bytes, so a byte limit must cut them too:
    // 255 - 12 - 10 leaves 233 bytes, or 77 such characters.
    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 120); // 3 bytes each
    EXPECT_LE (PresetFileNames::makeLegalFileName (wide).getNumBytesAsUTF8() + 12 + 10, 255u);
}

TEST (PresetFileNames, UniqueFileContinuesBracketedNumbers)
{
    orvix::test::PresetTestFolder folder;
    const auto ext = juce::String (".kvox_preset");
    auto unique = [&] (const char* name) { return PresetFileNames::makeUniqueFile (folder.root, name, ext).getFileName(); };

    EXPECT_EQ (unique ("My kick"), "My kick.kvox_preset");
    folder.write ("My kick.kvox_preset", "x");
    EXPECT_EQ (unique ("My kick"), "My kick(2).kvox_preset");
    folder.write ("My kick(2).kvox_preset", "x");
    EXPECT_EQ (unique ("My kick"), "My kick(3).kvox_preset");

    // A number already in brackets at the end is raised instead of getting a second one, and the
    // space before it stays.
    folder.write ("Bass (3).kvox_preset", "x");
    EXPECT_EQ (unique ("Bass (3)"), "Bass (4).kvox_preset");
    EXPECT_EQ (unique (""), ".kvox_preset");
    folder.write (".kvox_preset", "x");
    EXPECT_EQ (unique (""), "(2).kvox_preset");
    // With nothing before the brackets, "(3)" counts as the name itself, so a new number is
    // appended.
    folder.write ("(3).kvox_preset", "x");
    EXPECT_EQ (unique ("(3)"), "(3)(2).kvox_preset");
}

/*
 * Checks the preset file format from both ends: makeElement() builds XML from ids and values,
 * write() stores it, and read() brings it back or gives null. Writing goes through a temporary
 * file that is renamed onto the target, so the failure tests check that the old content survives
 * and that the folder holds no extra file. The uid tests fix the exact digests and their layout,
 * as stored presets are identified by them. Reading is tried on junk, missing files, pipes,
 * devices and links.
 */
#include <framework/processor/PresetFile.h>
#include <framework/processor/ProcessorLegalName.h>

#include "PresetTestFolder.h"

#include <support/ScopedFileSizeLimit.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using cmn::PresetFile;

namespace
{
// Keeps the \r\n line ends visible to the exact comparison in WritesExactBytes. A file that cannot
// be loaded gives an empty string.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}
} // namespace

TEST (PresetFile, LegalNameOfProductTitle)
{
    EXPECT_EQ (cmn::ProcessorLegalName ("KV Orvix"), "KV_Orvix");
    // The punctuation is dropped and the space becomes an underscore, which leaves "ab_c".
    EXPECT_EQ (cmn::ProcessorLegalName ("a\"#@,;:<>*^|?\\/b c"), "ab_c");
    // The root tag is the legal form of the title, because a space cannot be part of an XML tag
    // name.
    EXPECT_EQ (PresetFile::getRootTag(), "KV_Orvix");
}

TEST (PresetFile, UidIsSaltedMd5OfTheTextInUpperCaseGroups)
{
    // Expected digests come from the system's md5sum over the text followed by the salt.
    EXPECT_EQ (PresetFile::makeUid ("/presets/User/My kick.kvox_preset"), "{88BEC1FB-A7C9-66AE-9935-C66C20433668}");
    // The literal is split before the "e" because a hex escape takes in as many hex digits as
    // follow, so "\x9fe" would be read as one escape.
    EXPECT_EQ (PresetFile::makeUid (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                            "e")),
               "{1C404217-3730-5A73-EADC-37C2907D61B6}");
    EXPECT_EQ (PresetFile::makeUid ("x"), PresetFile::makeUid ("x"));
    // The text is hashed as it stands, so paths that differ only in case get different uids.
    EXPECT_NE (PresetFile::makeUid ("x"), PresetFile::makeUid ("X"));

    for (auto text : { "", "a", "/very/long/path/" })
        EXPECT_TRUE (PresetFile::isWellFormedUid (PresetFile::makeUid (text))) << text;
    EXPECT_TRUE (PresetFile::isWellFormedUid (PresetFile::defaultUid));
    // Lower case digits are refused, and so is a dash in the wrong place: the next line has the
    // right characters, but groups of 9 and 3 instead of 8 and 4.
    EXPECT_FALSE (PresetFile::isWellFormedUid ("{88bec1fb-A7C9-66AE-9935-C66C20433668}"));
    EXPECT_FALSE (PresetFile::isWellFormedUid ("{88BEC1FBA-7C9-66AE-9935-C66C20433668}"));
}

TEST (PresetFile, ExtensionIsTheLastDotOfTheLastComponentIgnoringCase)
{
    struct Case
    {
        const char* path;
        bool isPreset;
    };
    // Both slashes end a folder name, so an extension on a folder does not make the file inside it
    // a preset.
    const Case cases[] = {
        { "/a/b/Kick.kvox_preset", true },
        { "/a/b/Kick.KVOX_Preset", true },
        { "C:\\a\\Kick.kvox_preset", true },
        { ".kvox_preset", true },
        { "/a/b/Kick.kvox_preset.bak", false },
        { "/a/b.kvox_preset/Kick", false },
        { "C:\\a.kvox_preset\\Kick", false },
        { "/a/b/Kick", false },
        { "/a/b/temp.tmp", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (PresetFile::hasExtension (c.path, ".kvox_preset"), c.isPreset) << c.path;
}

TEST (PresetFile, WritesExactBytes)
{
    // The values are floats widened to double before they become text, which is why 0.1f appears
    // below as 0.1000000014901161 and 1.0e-6f as 9.999999974752427e-7.
    auto element = PresetFile::makeElement ({ "bypass", "in_level", "mix", "tiny", "small", "release_time" },
                                            { 0.0f, 1.0f, 0.5f, 1.0e-6f, 0.001f, 0.1f },
                                            "{88BEC1FB-A7C9-66AE-9935-C66C20433668}", "Drums & \"Bass\"");
    ASSERT_NE (element, nullptr);
    element->setAttribute ("is_user", "1");

    // Attributes keep the order in which they were set, so is_user comes last. Continued lines are
    // indented by 10 spaces, the length of "<KV_Orvix ", and a change in wrapping or line ends
    // fails the test.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<KV_Orvix bypass=\"0.0\" in_level=\"1.0\" mix=\"0.5\" tiny=\"9.999999974752427e-7\"\r\n"
        "          small=\"0.001000000047497451\" release_time=\"0.1000000014901161\"\r\n"
        "          uid=\"{88BEC1FB-A7C9-66AE-9935-C66C20433668}\" preset_name=\"Drums &amp; &quot;Bass&quot;\"\r\n"
        "          is_user=\"1\"/>\r\n";

    orvix::test::PresetTestFolder folder;
    // Neither parent folder exists yet, so write() has to create both.
    auto file = folder.root.getChildFile ("Nested/Deeper/Preset.kvox_preset");
    ASSERT_TRUE (PresetFile::write (*element, file).wasOk());
    EXPECT_EQ (bytesOf (file), expected);
    EXPECT_EQ (folder.root.getChildFile ("Nested/Deeper").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    // Counts hidden files as well, since a leftover temporary file could be hidden and slip past
    // the count above.
    EXPECT_EQ (folder.root.getChildFile ("Nested/Deeper").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file stays behind";

    auto back = PresetFile::read (file);
    ASSERT_NE (back, nullptr);
    // With false the order of the attributes has to match too.
    EXPECT_TRUE (back->isEquivalentTo (element.get(), false));
}

TEST (PresetFile, FailedRenameKeepsTheOriginalAndRemovesTheTemporaryFile)
{
    orvix::test::PresetTestFolder folder;
    auto file = folder.write ("User/Kick.kvox_preset", "original");

    juce::XmlElement element ("KV_Orvix");
    element.setAttribute ("uid", "x");
    // Replaces the last step of write(), so the new bytes are complete in the temporary file but
    // never reach the target.
    auto failingRename = [] (const juce::File&, const juce::File&) { return false; };

    EXPECT_TRUE (PresetFile::write (element, file, failingRename).failed());
    EXPECT_EQ (file.loadFileAsString(), "original");
    // The one file left is the original.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (PresetFile::write (element, file).wasOk());
    EXPECT_EQ (PresetFile::read (file)->getStringAttribute ("uid"), "x");
}

TEST (PresetFile, AWriteThatComesUpShortKeepsTheOriginal)
{
    orvix::test::PresetTestFolder folder;
    auto file = folder.write ("User/Kick.kvox_preset", "original");
    auto element = PresetFile::makeElement ({ "bypass", "in_level", "mix", "threshold", "ratio", "attack_time", "release_time" },
                                            { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f }, "{88BEC1FB-A7C9-66AE-9935-C66C20433668}", "Kick");
    ASSERT_NE (element, nullptr);
    // toBytes() gives the bytes that write() stores, as the size check at the end confirms, so
    // half of this size stops the write in the middle.
    const auto size = PresetFile::toBytes (*element).getSize();

    {
        // A disk that fills up halfway through the preset.
        orvix::test::ScopedFileSizeLimit limit (size / 2);
        EXPECT_TRUE (PresetFile::write (*element, file).failed());
    }
    EXPECT_EQ (file.loadFileAsString(), "original");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file stays behind";

    // The limit ended with the block above, so the same element now fits and replaces the
    // original.
    EXPECT_TRUE (PresetFile::write (*element, file).wasOk());
    EXPECT_EQ (file.getSize(), (juce::int64) size);
}

TEST (PresetFile, WriteFailuresAreReported)
{
    orvix::test::PresetTestFolder folder;
    juce::XmlElement element ("KV_Orvix");
    auto blocker = folder.write ("blocker", "a file where a folder should be");

    // The parent path is a file, so no folder can be made there. The next two calls try an
    // existing folder and an empty path as the target.
    EXPECT_TRUE (PresetFile::write (element, blocker.getChildFile ("x.kvox_preset")).failed());
    EXPECT_TRUE (PresetFile::write (element, folder.root).failed()) << "a folder is never replaced";
    EXPECT_TRUE (PresetFile::write (element, juce::File()).failed());
    EXPECT_EQ (blocker.loadFileAsString(), "a file where a folder should be");
}

TEST (PresetFile, ReadGivesNullForJunkAndNeverFollowsExternalFiles)
{
    orvix::test::PresetTestFolder folder;
    auto secret = folder.write ("secret.txt", "SECRET");
    // The attribute refers to an entity whose text would come from secret.txt if the parser loaded
    // it.
    auto withEntity = folder.write ("entity.kvox_preset",
                                    "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"" + secret.getFullPathName()
                                        + "\">]><KV_Orvix a=\"&e;\"/>");

    EXPECT_EQ (PresetFile::read (folder.write ("junk.kvox_preset", "not xml <<<")), nullptr);
    EXPECT_EQ (PresetFile::read (folder.write ("empty.kvox_preset", "")), nullptr);
    EXPECT_EQ (PresetFile::read (folder.root.getChildFile ("missing.kvox_preset")), nullptr);

    auto element = PresetFile::read (withEntity);
    // Refusing the document and parsing it without the entity's text are both accepted; the
    // content of the other file must not appear.
    if (element != nullptr)
    {
        EXPECT_FALSE (element->getStringAttribute ("a").contains ("SECRET"));
    }

    // read() does not check the root tag, so a caller that needs KV_Orvix has to compare it.
    auto other = PresetFile::read (folder.write ("other-root.kvox_preset", "<Anything uid=\"u\"><child/></Anything>"));
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getTagName(), "Anything");
    EXPECT_EQ (other->getNumChildElements(), 1);
}

TEST (PresetFile, ReadTakesOnlyRegularFiles)
{
    // Opening a pipe waits for a writer and a device never ends: either held the program's start.
    orvix::test::PresetTestFolder folder;
    const auto pipe = folder.root.getChildFile ("pipe.kvox_preset");
    // No writer opens this pipe, so a read() that opened it would hang the test instead of failing
    // it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // The link itself is an ordinary directory entry, so the file type has to be taken from what
    // it points to. The same rule lets the link to a regular file through below.
    const auto zero = folder.root.getChildFile ("zero.kvox_preset");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, false));

    EXPECT_EQ (PresetFile::read (pipe), nullptr);
    EXPECT_EQ (PresetFile::read (zero), nullptr);

    // A link to a preset file reads as the file.
    const auto real = folder.write ("real.kvox_preset", "<KV_Orvix preset_name=\"Real\"/>");
    const auto link = folder.root.getChildFile ("link.kvox_preset");
    ASSERT_TRUE (real.createSymbolicLink (link, false));
    auto element = PresetFile::read (link);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("preset_name"), "Real");
}

TEST (PresetFile, MakeElementRejectsBadValues)
{
    // Refused in turn: a value that is not a number, a value above 1, two ids for one value, and
    // an id that cannot be an XML attribute name.
    EXPECT_EQ (PresetFile::makeElement ({ "a" }, { std::nanf ("") }, "u", "n"), nullptr);
    EXPECT_EQ (PresetFile::makeElement ({ "a" }, { 1.5f }, "u", "n"), nullptr);
    EXPECT_EQ (PresetFile::makeElement ({ "a", "b" }, { 0.5f }, "u", "n"), nullptr);
    EXPECT_EQ (PresetFile::makeElement ({ "1bad id" }, { 0.5f }, "u", "n"), nullptr);

    // An empty name leaves the attribute out instead of storing an empty one.
    auto unnamed = PresetFile::makeElement ({ "a" }, { 0.5f }, "u", {});
    ASSERT_NE (unnamed, nullptr);
    EXPECT_FALSE (unnamed->hasAttribute ("preset_name"));
}

TEST (PresetFile, FactoryPresetWriterUsesThePathUidUnlessGivenOne)
{
    orvix::test::PresetTestFolder folder;
    auto file = folder.root.getChildFile ("Vocals/Soft.kvox_preset");
    ASSERT_TRUE (PresetFile::writePreset ({ "threshold", "ratio" }, { 0.25f, 0.75f }, "Soft", file).wasOk());
    auto element = PresetFile::read (file);
    ASSERT_NE (element, nullptr);
    // Without a given uid it is derived from the full path, so the same preset written elsewhere
    // gets another one.
    EXPECT_EQ (element->getStringAttribute ("uid"), PresetFile::makeUid (file.getFullPathName()));
    EXPECT_EQ (element->getStringAttribute ("preset_name"), "Soft");
    EXPECT_FALSE (element->hasAttribute ("is_user"));

    // Writes over the file from above, so the given uid replaces the derived one.
    ASSERT_TRUE (PresetFile::writePreset ({ "threshold" }, { 0.25f }, "Soft", file, "{FIXED}").wasOk());
    EXPECT_EQ (PresetFile::read (file)->getStringAttribute ("uid"), "{FIXED}");
    EXPECT_TRUE (PresetFile::writePreset ({ "threshold" }, { -0.1f }, "Soft", file).failed());
}

/*
 * Checks the bundled archive of factory presets at three levels: its raw ZIP records, the XML
 * files it unpacks to, and a few preset values that their names imply. archiveBytes fetches the
 * archive, readCentralDirectory parses it without JUCE, and juce::ZipFile then reads the same
 * bytes. expectedEntries and expectedAttributeOrder hold the reference order for entries and
 * attributes. The last test builds an archive of its own, with paths that lead outward, and
 * requires extraction to refuse them. Unpacked files go to a TempFolder that the test owns and
 * that is deleted at its end.
 */
#include <eq/engine/SideChainBandIds.h>
#include <framework/processor/BinaryResources.h>
#include <framework/processor/PresetFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
constexpr int archiveId = 5;

// Compared by index, so the order counts as much as the names. A trailing slash marks a folder,
// and each folder stands before the files in it.
const char* const expectedEntries[] = {
    "Bass/", "Bass/Bass attack enhancer.kvox_preset", "Bass/Bass attack reduction.kvox_preset", "Bass/Gentle bass.kvox_preset",
    "Bass/Groovy bass.kvox_preset", "Bass/Lively bass.kvox_preset", "Bass/Punchy bass.kvox_preset", "Drums/",
    "Drums/Fine dynamics control.kvox_preset", "Drums/Kick/", "Drums/Kick/Anti punch kick.kvox_preset",
    "Drums/Kick/Punchy kick 1.kvox_preset", "Drums/Kick/Punchy kick 2.kvox_preset", "Drums/Mid focused punch.kvox_preset",
    "Drums/Snare/", "Drums/Snare/Snare punch.kvox_preset", "Drums/Snare/Snare snap 1.kvox_preset",
    "Drums/Snare/Snare snap 2.kvox_preset", "Drums/Snare/Snare snap 3.kvox_preset", "Drums/Snare/Snare sustain.kvox_preset",
    "Drums/Toms/", "Drums/Toms/Floor low tom.kvox_preset", "Drums/Toms/Floor mid tom.kvox_preset",
    "Drums/Toms/High tom.kvox_preset", "Drums/Toms/Mid tom.kvox_preset", "EDM/", "EDM/EDM mid Control.kvox_preset",
    "EDM/EDM mid-side separation.kvox_preset", "EDM/EDM punch 1.kvox_preset", "EDM/EDM punch 2.kvox_preset",
    "EDM/EDM subtle pump pulse.kvox_preset", "Guitar/", "Guitar/Low guitar tone fix.kvox_preset",
    "Guitar/Sustained guitar.kvox_preset", "Mid does side.kvox_preset", "Mix/", "Mix/Bass control 1.kvox_preset",
    "Mix/Bass control 2.kvox_preset", "Mix/Bass control 3.kvox_preset", "Mix/Gentle wide.kvox_preset",
    "Mix/Hard knee limit.kvox_preset", "Mix/Hard rock punch.kvox_preset", "Mix/Low-mid control 1.kvox_preset",
    "Mix/Low-mid control 2.kvox_preset", "Mix/Low-mid control 3.kvox_preset", "Mix/Low-mid control 4.kvox_preset",
    "Mix/Low-mid control 5.kvox_preset", "Mix/Slight transient extraction.kvox_preset", "Mix/Vocal tweak.kvox_preset",
    "Parallel compression.kvox_preset", "Piano/", "Piano/Accented piano.kvox_preset", "Piano/Choked piano.kvox_preset",
    "Side does mid.kvox_preset", "Vocal/", "Vocal/Agressive vocal.kvox_preset", "Vocal/De-essing backing vocals.kvox_preset",
    "Vocal/Punchy vocals.kvox_preset", "Vocal/Spoken word squeeze.kvox_preset"
};

// Builds the order in which a preset's XML must list its attributes: 21 fixed names, 3 bands of 7
// ids, then uid and preset_name, 44 in all. The last two must stay last, since the value check
// leaves out the final two.
juce::StringArray expectedAttributeOrder()
{
    juce::StringArray names { "in_level", "bypass", "out_level", "easy_power", "easy_sens", "easy_vocal", "threshold", "ratio",
                              "attack", "release", "knee", "knee_depth", "knee_slope", "knee_range", "make_up", "auto_makeup",
                              "dry_wet", "ext-side-chain", "sc_level", "sc_processing", "sc_ch_link" };
    // The band is the outer loop, so the seven ids of one band stay together.
    for (unsigned band = 0; band < 3; ++band)
        for (auto id : { "used", "powered", "type", "slope", "freq", "gain", "q" })
            names.add (makeBandParamId (id, band));
    names.add ("uid");
    names.add ("preset_name");
    return names;
}

juce::MemoryBlock archiveBytes()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (cmn::getBinaryResource (archiveId, block));
    return block;
}

// The random UUID gives each instance its own folder, so tests running at the same time do not
// collide, and the destructor clears it even when an ASSERT returns early.
struct TempFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-archive-" + juce::Uuid().toDashedString());
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Central-directory records read straight from the bytes: what JUCE's reader does not show.
struct CentralRecord
{
    int flags, method;
    juce::uint32 compressedSize, size;
    juce::String name;
};

// Finds the end record, takes the directory's offset and entry count from it, then walks the
// records. A missing signature yields an empty or shorter list instead of an error, and the
// caller's size assertion turns that into a failure.
std::vector<CentralRecord> readCentralDirectory (const juce::MemoryBlock& zip)
{
    const auto* b = static_cast<const juce::uint8*> (zip.getData());
    const auto n = zip.getSize();
    std::vector<CentralRecord> records;
    // An end record without a comment is exactly 22 bytes. The length test comes first because n
    // is unsigned and n - 22 would wrap on a shorter block.
    if (n < 22 || juce::ByteOrder::littleEndianInt (b + n - 22) != 0x06054b50u)
        return records; // no end record right at the end: a comment follows, or no archive

    auto pos = (size_t) juce::ByteOrder::littleEndianInt (b + n - 22 + 16);
    const auto count = juce::ByteOrder::littleEndianShort (b + n - 22 + 10);
    // 46 is the fixed part of a record; the name, extra field and comment follow it.
    for (int i = 0; i < count && pos + 46 <= n; ++i)
    {
        if (juce::ByteOrder::littleEndianInt (b + pos) != 0x02014b50u)
            break;
        const auto nameLength = juce::ByteOrder::littleEndianShort (b + pos + 28);
        const auto extraLength = juce::ByteOrder::littleEndianShort (b + pos + 30);
        const auto commentLength = juce::ByteOrder::littleEndianShort (b + pos + 32);
        records.push_back ({ juce::ByteOrder::littleEndianShort (b + pos + 8), juce::ByteOrder::littleEndianShort (b + pos + 10),
                             juce::ByteOrder::littleEndianInt (b + pos + 20), juce::ByteOrder::littleEndianInt (b + pos + 24),
                             juce::String::fromUTF8 (reinterpret_cast<const char*> (b + pos + 46), nameLength) });
        // Records vary in length, so the step adds all three variable parts: a 5-byte name with no
        // extra field or comment moves pos by 51.
        pos += 46u + nameLength + extraLength + commentLength;
    }
    return records;
}
} // namespace

TEST (FactoryPresetArchive, HoldsItsEntriesInOrderWithFoldersStoredAndFilesDeflated)
{
    const auto zip = archiveBytes();
    EXPECT_EQ (cmn::getBinaryResourceStoredSize (archiveId), (int) zip.getSize()); // stored raw

    const auto records = readCentralDirectory (zip);
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ (records.size(), std::size (expectedEntries));
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (expectedEntries[i]);
        const auto& r = records[i];
        EXPECT_EQ (r.name, expectedEntries[i]);
        EXPECT_EQ (r.flags & 0x9, 0); // neither encrypted nor followed by a data descriptor
        if (r.name.endsWithChar ('/'))
        {
            EXPECT_EQ (r.method, 0);
            EXPECT_EQ (r.size, 0u);
        }
        else
        {
            EXPECT_EQ (r.method, 8);
        }
    }

    // The false makes the stream read zip's own memory without a copy, so zip has to outlive
    // stream and archive.
    juce::MemoryInputStream stream (zip, false);
    juce::ZipFile archive (stream);
    ASSERT_EQ (archive.getNumEntries(), (int) std::size (expectedEntries));
    for (int i = 0; i < archive.getNumEntries(); ++i)
        EXPECT_EQ (archive.getEntry (i)->filename, expectedEntries[i]);
}

TEST (FactoryPresetArchive, UnpacksInOrderToWellFormedPresetFiles)
{
    TempFolder temp;
    const auto zip = archiveBytes();
    juce::MemoryInputStream stream (zip, false);
    juce::ZipFile archive (stream);
    for (int i = 0; i < archive.getNumEntries(); ++i)
        ASSERT_TRUE (archive.uncompressEntry (i, temp.folder, true).wasOk()) << archive.getEntry (i)->filename;

    const auto order = expectedAttributeOrder();
    ASSERT_EQ (order.size(), 44); // 42 parameters, uid, preset_name
    std::set<juce::String> uids;
    int presets = 0;
    for (const auto* entry : expectedEntries)
    {
        const juce::String name (entry);
        if (name.endsWithChar ('/'))
        {
            EXPECT_TRUE (temp.folder.getChildFile (name).isDirectory()) << name;
            continue;
        }
        SCOPED_TRACE (name);
        ++presets;
        const auto file = temp.folder.getChildFile (name);
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KV_Orvix "));
        EXPECT_EQ (text.removeCharacters ("\r").length() + text.retainCharacters ("\r").length(), text.length());
        // Once each CR LF pair is gone, a remaining line feed is one that had no carriage return
        // before it.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')); // every line ends in CR LF

        const auto xml = cmn::PresetFile::read (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("KV_Orvix"));
        ASSERT_EQ (xml->getNumAttributes(), order.size());
        for (int a = 0; a < order.size(); ++a)
            EXPECT_EQ (xml->getAttributeName (a), order[a]);

        // Stops before uid and preset_name, which hold text rather than normalised numbers.
        for (int a = 0; a < order.size() - 2; ++a)
        {
            const auto value = xml->getAttributeValue (a);
            // Permits digits and points only, which rules out a minus sign or an exponent such as
            // 1e-05 that getDoubleValue would parse.
            EXPECT_TRUE (value.containsOnly ("0123456789.")) << order[a] << " " << value;
            const auto v = value.getDoubleValue();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << order[a] << " " << value;
        }
        // Mix/Vocal tweak.kvox_preset, for example, must carry the preset_name Vocal tweak.
        EXPECT_EQ (xml->getStringAttribute ("preset_name"), file.getFileNameWithoutExtension());
        const auto uid = xml->getStringAttribute ("uid");
        EXPECT_TRUE (cmn::PresetFile::isWellFormedUid (uid)) << uid;
        EXPECT_TRUE (uids.insert (uid).second) << "duplicate uid " << uid;
        EXPECT_FALSE (xml->hasAttribute ("is_user"));
    }
    // 59 entries less 10 folders.
    EXPECT_EQ (presets, 49);
}

TEST (FactoryPresetArchive, PresetValuesSuitTheirNames)
{
    TempFolder temp;
    const auto zip = archiveBytes();
    juce::MemoryInputStream stream (zip, false);
    juce::ZipFile archive (stream);
    ASSERT_TRUE (archive.uncompressTo (temp.folder, true).wasOk());

    auto load = [&] (const char* path) { return cmn::PresetFile::read (temp.folder.getChildFile (path)); };
    const auto parallel = load ("Parallel compression.kvox_preset");
    ASSERT_NE (parallel, nullptr);
    // A missing attribute reads as 0, so the lower bound catches that as well.
    const auto mix = parallel->getDoubleAttribute ("dry_wet");
    EXPECT_GT (mix, 0.0); // some wet
    EXPECT_LT (mix, 1.0); // some dry

    const auto deEsser = load ("Vocal/De-essing backing vocals.kvox_preset");
    ASSERT_NE (deEsser, nullptr);
    EXPECT_EQ (deEsser->getDoubleAttribute ("SC_Hi_used"), 1.0);  // the detector listens to the highs
    EXPECT_GT (deEsser->getDoubleAttribute ("SC_Hi_freq"), 0.75); // above about 5 kHz

    const auto limit = load ("Mix/Hard knee limit.kvox_preset");
    ASSERT_NE (limit, nullptr);
    EXPECT_EQ (limit->getDoubleAttribute ("knee"), 0.0);
    EXPECT_EQ (limit->getDoubleAttribute ("ratio"), 1.0);
}

TEST (FactoryPresetArchive, ExtractionNeverWritesOutsideTheTargetFolder)
{
    TempFolder temp;
    // The target lies one level inside temp.folder, so an entry that climbed out would land where
    // the checks below look: from presets, Bass/../../escaped2.kvox_preset resolves to a file in
    // temp.folder. The destructor would then remove it too.
    const auto target = temp.folder.getChildFile ("presets");
    target.createDirectory();

    // ZIP dates start in 1980; an earlier stamp is not representable.
    const juce::Time stamp (2024, 0, 1, 12, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    // The names climb out directly, climb out through a folder, and give an absolute path. The
    // builder takes ownership of each stream, and 11 is the length of the text.
    for (auto name : { "../escaped.kvox_preset", "Bass/../../escaped2.kvox_preset", "/tmp/orvix-absolute.kvox_preset" })
        builder.addEntry (new juce::MemoryInputStream ("<KV_Orvix/>", 11, true), 9, name, stamp);
    juce::MemoryOutputStream zip;
    ASSERT_TRUE (builder.writeToStream (zip, nullptr));

    juce::MemoryInputStream stream (zip.getData(), zip.getDataSize(), false);
    juce::ZipFile archive (stream);
    ASSERT_EQ (archive.getNumEntries(), 3);
    for (int i = 0; i < archive.getNumEntries(); ++i)
        EXPECT_TRUE (archive.uncompressEntry (i, target, true).failed()) << archive.getEntry (i)->filename;

    // A failed result alone does not show that nothing was written, so the disk is checked too.
    EXPECT_FALSE (temp.folder.getChildFile ("escaped.kvox_preset").exists());
    EXPECT_FALSE (temp.folder.getChildFile ("escaped2.kvox_preset").exists());
    EXPECT_FALSE (juce::File ("/tmp/orvix-absolute.kvox_preset").exists());
    // Also catches a Bass folder left behind by the second entry.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

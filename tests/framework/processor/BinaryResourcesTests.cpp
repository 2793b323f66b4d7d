/*
 * Checks the lookup, decoding and sharing of resources that are built into the program and
 * addressed by integer id. Some rows are stored raw and others as zlib streams, and the tests
 * compare what a lookup returns with the stored bytes or with a second decode. Damaged streams are
 * made from generated data, and PNG strips are taken apart chunk by chunk with a small reader of
 * the tests' own. Further tests cover images, typefaces and SVG icons, including results that are
 * shared between callers or decoded ahead of their first use.
 */
#include <framework/processor/BinaryResources.h>
#include <framework/processor/EditorImages.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>

namespace
{
constexpr int regularFontId = 64000;
constexpr int boldFontId = 64001;
constexpr int statusSwitchId = 64013;
constexpr int logoId = 1;
constexpr int knobStripId = 6;
constexpr int backgroundId = 10;

// Every id the two tables assign; everything else is unassigned.
const int frameworkIds[] = { 64000, 64001, 64008, 64009, 64010, 64011, 64012, 64013, 64014, 64015, 64016, 64017, 64019, 64020, 64022, 64023, 64026, 64027, 64028, 64029, 64030, 64031, 64032 };
// The framework ids without the two fonts and the status switch, which is a bitmap.
const int svgIds[] = { 64008, 64009, 64010, 64011, 64012, 64014, 64015, 64016, 64017, 64019, 64020, 64022, 64023, 64026, 64027, 64028, 64029, 64030, 64031, 64032 };
// Single-colour icons that the editor recolours by replacing opaque black.
const int blackIconIds[] = { 64009, 64010, 64012, 64014, 64015, 64016, 64017, 64019, 64020, 64022, 64023, 64026, 64027, 64028, 64029, 64030 };

juce::MemoryBlock zlibCompress (const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope matters: destroying the compressor finishes the stream and flushes its
        // tail into the output. Reading the output while it is still alive could give a truncated
        // stream.
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (data.getData(), data.getSize());
    }
    return out.getMemoryBlock();
}

// Repeatable bytes with a 13-byte pattern that shifts up by one every 97 bytes, so they compress
// well without being constant. At i = 100 the value is 700 % 13 + 1 = 12.
juce::MemoryBlock sampleData (size_t size)
{
    juce::MemoryBlock data (size);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) ((i * 7) % 13 + (i / 97));
    return data;
}

// One parsed PNG chunk: the payload without its length, type and checksum fields, and whether the
// stored checksum matched the computed one.
struct Chunk
{
    juce::String type;
    juce::MemoryBlock data;
    bool crcOk;
};

// Bitwise CRC-32 as PNG uses it, low bit first. Subtracting the low bit from zero gives a mask of
// all ones or all zeros, so the polynomial is applied only when that bit was set.
juce::uint32 pngCrc (const juce::uint8* bytes, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Walks the chunks after the 8-byte signature, which it skips without checking. Each chunk costs
// 12 bytes besides its payload: length, type and checksum, 4 each. An IHDR with 13 payload bytes
// starts at 8, so the next chunk starts at 8 + 13 + 12 = 33. A chunk that claims to run past the
// end stops the walk, and the chunks read before it are still returned.
std::vector<Chunk> readChunks (const char* data, int size)
{
    std::vector<Chunk> chunks;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    for (size_t pos = 8; pos + 12 <= (size_t) size;)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        if (pos + 12 + length > (size_t) size)
            break;
        Chunk c { juce::String (data + pos + 4, 4), juce::MemoryBlock (data + pos + 8, length), false };
        // The checksum covers the 4 type bytes and the payload but not the length field, hence the
        // start at pos + 4 and the size length + 4.
        c.crcOk = pngCrc (bytes + pos + 4, length + 4) == juce::ByteOrder::bigEndianInt (bytes + pos + 8 + length);
        chunks.push_back (std::move (c));
        pos += length + 12;
    }
    return chunks;
}
} // namespace

TEST (BinaryResources, UnassignedIdsFailEveryLookup)
{
    // Besides zero, negatives and far-off values, these are gaps inside the assigned ranges, such
    // as 2 and 64018, and 64033, just past the last one.
    for (int id : { 0, -1, -64000, 2, 8, 11, 14, 64002, 64018, 64033, 70000 })
    {
        SCOPED_TRACE (id);
        // Known contents make a failed lookup that clears or resizes the block visible.
        juce::MemoryBlock block ("keep", 4);
        EXPECT_FALSE (cmn::getBinaryResource (id, block));
        EXPECT_EQ (block, juce::MemoryBlock ("keep", 4)); // untouched
        EXPECT_EQ (cmn::getBinaryResourceStoredSize (id), -1);
        EXPECT_EQ (cmn::getBinaryResourceData (id), nullptr);
        EXPECT_FALSE (cmn::loadResourceImage (id).isValid());
        EXPECT_EQ (cmn::loadResourceTypeface (id), nullptr);
    }
}

TEST (BinaryResources, EveryAssignedIdProducesItsResource)
{
    std::vector<int> ids (std::begin (frameworkIds), std::end (frameworkIds));
    ids.insert (ids.end(), { 1, 3, 4, 6, 7, 10, 12, 13 });
    for (int id : ids)
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::getBinaryResource (id, block));
        EXPECT_GT (block.getSize(), 0u);
        EXPECT_GT (cmn::getBinaryResourceStoredSize (id), 0);
        EXPECT_NE (cmn::getBinaryResourceData (id), nullptr);
    }
}

TEST (BinaryResources, RawRowIsReturnedByteIdentical)
{
    for (int id : { statusSwitchId, logoId, knobStripId, backgroundId })
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock block (100000, true); // a larger block must not keep its old size
        ASSERT_TRUE (cmn::getBinaryResource (id, block));
        const auto stored = cmn::getBinaryResourceStoredSize (id);
        ASSERT_EQ (block.getSize(), (size_t) stored);
        EXPECT_EQ (std::memcmp (block.getData(), cmn::getBinaryResourceData (id), (size_t) stored), 0);
    }
}

TEST (BinaryResources, ZlibRowInflatesToExactlyItsSizeWhateverTheBlockHeld)
{
    for (int id : { regularFontId, boldFontId, 64008, 64031 })
    {
        SCOPED_TRACE (id);
        // Starts empty, so it serves as the reference for the reused block below.
        juce::MemoryBlock fresh;
        ASSERT_TRUE (cmn::getBinaryResource (id, fresh));
        EXPECT_GT ((int) fresh.getSize(), cmn::getBinaryResourceStoredSize (id)); // really compressed

        // A block larger than the resource, full of stale bytes, comes back at the resource's size.
        juce::MemoryBlock reused (fresh.getSize() + 5000);
        reused.fillWith (0xaa);
        ASSERT_TRUE (cmn::getBinaryResource (id, reused));
        EXPECT_EQ (reused, fresh);
    }

    juce::MemoryBlock font;
    ASSERT_TRUE (cmn::getBinaryResource (regularFontId, font));
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (font.getData()), 0x00010000u); // a TrueType file
}

TEST (BinaryResources, DecodeRejectsDamagedOrShortStreams)
{
    const auto original = sampleData (20000);
    const auto packed = zlibCompress (original);
    const auto* stored = static_cast<const char*> (packed.getData());
    const auto storedSize = (int) packed.getSize();
    const auto size = (int) original.getSize();

    juce::MemoryBlock out;
    ASSERT_TRUE (cmn::decodeResource (stored, storedSize, size, out));
    EXPECT_EQ (out, original);

    // Cut short: the stream ends before the resource is complete.
    EXPECT_FALSE (cmn::decodeResource (stored, storedSize / 2, size, out));
    // The block has the declared size even after a failure, so callers must go by the return value
    // and not by the size.
    EXPECT_EQ ((int) out.getSize(), size);

    // Garbage in place of the deflate data.
    auto damaged = packed;
    // The two-byte zlib header is kept, so the failure comes from the data behind it. The low
    // three bits of 0xff announce a final block of the reserved type 3, which no inflater accepts.
    for (size_t i = 2; i < damaged.getSize(); ++i)
        damaged[(int) i] = (char) 0xff;
    EXPECT_FALSE (cmn::decodeResource (static_cast<const char*> (damaged.getData()), storedSize, size, out));

    // A stream that holds less than the declared size.
    EXPECT_FALSE (cmn::decodeResource (stored, storedSize, size + 1, out));
    // The stream itself is intact here: it delivers 20000 bytes where 20001 were declared, and one
    // missing byte is enough to fail.
    EXPECT_EQ ((int) out.getSize(), size + 1);

    EXPECT_FALSE (cmn::decodeResource (nullptr, 4, 8, out));
}

TEST (BinaryResources, ImagesAndTypefacesLoadOnlyFromTheirOwnKind)
{
    const auto logo = cmn::loadResourceImage (logoId);
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (256, 256));
    EXPECT_EQ (cmn::loadResourceImage (backgroundId).getBounds(), juce::Rectangle<int> (2084, 531));
    EXPECT_EQ (cmn::loadResourceImage (statusSwitchId).getBounds(), juce::Rectangle<int> (134, 128));

    EXPECT_FALSE (cmn::loadResourceImage (regularFontId).isValid());
    EXPECT_FALSE (cmn::loadResourceImage (64014).isValid()); // an SVG is no bitmap

    for (int id : { regularFontId, boldFontId })
    {
        auto face = cmn::loadResourceTypeface (id);
        ASSERT_NE (face, nullptr);
        // A positive text width shows that the face supplies usable glyphs, beyond merely being
        // created.
        EXPECT_GT (juce::Font (face).withHeight (16.0f).getStringWidthFloat ("Threshold"), 0.0f);
    }
    EXPECT_EQ (cmn::loadResourceTypeface (logoId), nullptr);
}

TEST (BinaryResources, SharedPicturesAndTypefacesAreMadeOncePerProcess)
{
    size_t size = 0;
    const auto* bytes = cmn::getEditorImageData (cmn::EditorImage::faderThumb, size);
    ASSERT_NE (bytes, nullptr);
    // Image equality in JUCE compares the underlying pixel object, not the colours, so the
    // comparisons below would fail if the picture were decoded a second time.
    const auto thumb = cmn::getSharedImageFromMemory (bytes, size);
    EXPECT_EQ (thumb.getBounds(), juce::Rectangle<int> (63, 74));
    EXPECT_EQ (cmn::getSharedImageFromMemory (bytes, size), thumb); // the same pixels, not a copy
    EXPECT_EQ (cmn::loadEditorImage (cmn::EditorImage::faderThumb), thumb);
    EXPECT_FALSE (cmn::getSharedImageFromMemory (nullptr, 0).isValid());

    // Every editor and every knob's look-and-feel asks for the two faces: one typeface each, not one per asker.
    for (int id : { regularFontId, boldFontId })
    {
        const auto face = cmn::getSharedResourceTypeface (id);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (cmn::getSharedResourceTypeface (id), face);
    }
    // Two ids must give two faces; a cache that ignored the id would pass the loop above but fail
    // here.
    EXPECT_NE (cmn::getSharedResourceTypeface (regularFontId), cmn::getSharedResourceTypeface (boldFontId));
    EXPECT_EQ (cmn::getSharedResourceTypeface (logoId), nullptr);
}

TEST (BinaryResources, APictureDecodedAheadIsTheSharedOneItsFirstAskerGets)
{
    cmn::decodeSharedResourceImageAhead (backgroundId);
    cmn::decodeSharedResourceImageAhead (backgroundId); // under way: nothing new
    // Decoding may still be running at this point; the asker must get the complete picture either
    // way.
    const auto background = cmn::getSharedResourceImage (backgroundId);
    EXPECT_EQ (background.getBounds(), juce::Rectangle<int> (2084, 531));
    EXPECT_EQ (cmn::getSharedResourceImage (backgroundId), background);
    cmn::decodeSharedResourceImageAhead (backgroundId); // decoded: nothing new
    EXPECT_EQ (cmn::getSharedResourceImage (backgroundId), background);

    // An unassigned id may be requested ahead too, and asking for it afterwards still gives an
    // invalid image.
    cmn::decodeSharedResourceImageAhead (9999);
    EXPECT_FALSE (cmn::getSharedResourceImage (9999).isValid());
    cmn::decodeSharedResourceImageAhead (statusSwitchId); // never asked for: shutting JUCE down waits for it
}

TEST (BinaryResources, AResourceDecodedAheadGivesEveryReaderTheSameBytesAsDecodingIt)
{
    // One compressed row, one raw row and one unassigned id.
    for (int id : { regularFontId, logoId, 9999 })
    {
        SCOPED_TRACE (id);
        // The expected result is taken before anything is decoded ahead. For 9999 the lookup fails
        // and "keep" remains, so the same comparison below works for failures as well.
        juce::MemoryBlock expected ("keep", 4);
        const auto assigned = cmn::getBinaryResource (id, expected);

        cmn::decodeResourceAhead (id);
        cmn::decodeResourceAhead (id); // under way or done: nothing new
        // Two readers, because handing the prepared bytes to the first must not leave the second
        // with different ones.
        for (int reader = 0; reader < 2; ++reader)
        {
            juce::MemoryBlock block ("keep", 4);
            EXPECT_EQ (cmn::getBinaryResource (id, block), assigned);
            EXPECT_EQ (block, expected); // an unassigned id leaves the block untouched
        }
    }
    cmn::decodeResourceAhead (boldFontId); // never read: the process's end waits for it
}

TEST (BinaryResources, StripsAreRawWithFrameChunksBeforeTheImageData)
{
    // Frames are stacked vertically, so the picture is one frame wide and frameHeight * frames
    // high: strip 6 is 140 by 140 * 127 = 17780.
    struct StripCase
    {
        int id, frameWidth, frameHeight, frames;
    };
    for (auto strip : { StripCase { 3, 54, 54, 2 }, { 4, 60, 80, 2 }, { 6, 140, 140, 127 }, { 7, 133, 133, 127 }, { 12, 65, 100, 3 }, { 13, 33, 60, 2 } })
    {
        SCOPED_TRACE (strip.id);
        const auto* data = cmn::getBinaryResourceData (strip.id);
        const auto storedSize = cmn::getBinaryResourceStoredSize (strip.id);
        ASSERT_NE (data, nullptr);
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::getBinaryResource (strip.id, block));
        EXPECT_EQ ((int) block.getSize(), storedSize); // stored raw

        // Checked first because the chunk reader takes the signature for granted.
        ASSERT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
        const auto chunks = readChunks (data, storedSize);
        // The smallest valid layout is IHDR, sBIT, two tEXt, IDAT and IEND. This must be an
        // assertion, since the code below indexes up to chunk 4.
        ASSERT_GE (chunks.size(), 6u);
        for (const auto& c : chunks)
            EXPECT_TRUE (c.crcOk) << c.type;

        EXPECT_EQ (chunks[0].type, "IHDR");
        // IHDR payload offsets: width at 0, height at 4, bit depth at 8, colour type at 9 and
        // interlacing at 12, with both sizes big-endian.
        const auto* ihdr = static_cast<const juce::uint8*> (chunks[0].data.getData());
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (ihdr), strip.frameWidth);
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (ihdr + 4), strip.frameHeight * strip.frames);
        EXPECT_EQ (ihdr[8], 8);  // bits per channel
        EXPECT_EQ (ihdr[9], 6);  // RGBA
        EXPECT_EQ (ihdr[12], 0); // not interlaced

        EXPECT_EQ (chunks[1].type, "sBIT");
        // One significant-bits byte for each of the four channels, all 8.
        EXPECT_EQ (chunks[1].data, juce::MemoryBlock ("\x08\x08\x08\x08", 4));

        const auto width = "frame_w=" + juce::String (strip.frameWidth);
        const auto height = "frame_h=" + juce::String (strip.frameHeight);
        EXPECT_EQ (chunks[2].type, "tEXt");
        // The payload includes the terminating zero, hence the + 1: "frame_w=54" is 10 characters
        // and 11 bytes. The text is plain ASCII, so its character count equals its byte count.
        EXPECT_EQ (chunks[2].data, juce::MemoryBlock (width.toRawUTF8(), (size_t) width.length() + 1));
        EXPECT_EQ (chunks[3].type, "tEXt");
        EXPECT_EQ (chunks[3].data, juce::MemoryBlock (height.toRawUTF8(), (size_t) height.length() + 1));
        EXPECT_EQ (chunks[4].type, "IDAT");
        EXPECT_EQ (chunks.back().type, "IEND");

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) storedSize);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getHeight() / strip.frameHeight, strip.frames);
        // The division above rounds down and would accept leftover rows: a height of 109 with
        // 54-pixel frames also gives 2. The remainder rules that out.
        EXPECT_EQ (image.getHeight() % strip.frameHeight, 0);
    }
}

TEST (BinaryResources, SvgIconsParseAndRecolourableOnesAreOpaqueBlack)
{
    for (int id : svgIds)
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::getBinaryResource (id, block));
        auto xml = juce::parseXML (block.toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_NE (juce::Drawable::createFromSVG (*xml), nullptr);
    }

    for (int id : blackIconIds)
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock block;
        ASSERT_TRUE (cmn::getBinaryResource (id, block));
        auto xml = juce::parseXML (block.toString());
        ASSERT_NE (xml, nullptr);
        // A std::function, because the lambda has to call itself by name to reach nested elements.
        // It captures itself by reference and is used only while it is in scope.
        std::function<void (const juce::XmlElement&)> check = [&] (const juce::XmlElement& e) {
            for (auto attribute : { "fill", "stroke" })
            {
                // A missing attribute counts as black and passes. The comparison is textual, so
                // another spelling of black, such as "#000", fails.
                const auto value = e.getStringAttribute (attribute, "#000000");
                EXPECT_TRUE (value == "#000000" || value == "none") << value;
            }
            EXPECT_FALSE (e.hasAttribute ("opacity") || e.hasAttribute ("fill-opacity"));
            for (auto* child : e.getChildIterator())
                check (*child);
        };
        check (*xml);
    }
}

/*
 * Checks how filmstrip pictures are read, cached, decoded ahead and drawn. Strips are either built
 * in memory as PNG data or taken from the embedded resources by id. The frame size travels in PNG
 * text chunks, which the reader parses without decoding the picture, and the strip derives its
 * direction and frame count from it. Handles of one id share an entry in a process-wide cache, so
 * tests that bring their own data use ids from 90000 up, apart from the embedded ones. Strips
 * decoded ahead stay with worker threads until a handle or a cache query takes them.
 */
#include "StripTestImages.h"

#include <framework/editor/ControlImageStrip.h>
#include <framework/editor/ImageStrip.h>
#include <framework/processor/BinaryResources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

using namespace cmn;
using namespace orvix::test;

namespace
{
// Writes the signature and then the given chunks in their order, adding nothing else. The result
// lacks an end chunk and real pixel data, so it suits the frame size reader and not a decoder.
juce::MemoryBlock pngWithChunks (const std::vector<std::pair<const char*, juce::MemoryBlock>>& chunks)
{
    juce::MemoryOutputStream out;
    // The length is given by hand because the signature is raw bytes, not text: 1 + 3 + 4 = 8.
    out.write ("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, data] : chunks)
        appendPngChunk (out, type, data.getData(), data.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock text (const juce::String& s, bool withNul = true)
{
    // The size comes from the character count, which equals the byte count for ASCII text only.
    // "frame_w=60" gives 10 bytes, or 11 with the terminator that the raw string already has
    // behind it.
    return juce::MemoryBlock (s.toRawUTF8(), (size_t) s.length() + (withNul ? 1 : 0));
}

// Works on its own copy, so the caller's buffer stays whole. The first chunk's length follows the
// 8 signature bytes, highest byte first: 0xfffffff4 is written as ff, ff, ff, f4.
juce::MemoryBlock withLengthOfFirstChunk (juce::MemoryBlock png, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = (juce::uint8) (length >> (24 - 8 * i));
    return png;
}

juce::Image drawFrameInto (const ControlImageStrip& skin, int frame, int targetWidth, int targetHeight)
{
    // The picture starts fully transparent, so an alpha of 0 later proves that nothing was drawn
    // at that pixel.
    juce::Image target (juce::Image::ARGB, targetWidth, targetHeight, true);
    juce::Graphics g (target);
    skin.drawFrame (g, frame, target.getBounds().toFloat());
    return target;
}
} // namespace

TEST (ImageStripReader, HandBuiltBuffersGiveTheSizeOrNothing)
{
    const juce::MemoryBlock empty;
    const auto valid = pngWithChunks ({ { "IHDR", juce::MemoryBlock (13, true) }, { "tEXt", text ("frame_w=60") }, { "tEXt", text ("frame_h=80") }, { "IDAT", juce::MemoryBlock (4, true) } });
    // Both texts are well formed but stand behind the picture data, where the reader no longer
    // looks.
    const auto afterData = pngWithChunks ({ { "IDAT", juce::MemoryBlock (4, true) }, { "tEXt", text ("frame_w=60") }, { "tEXt", text ("frame_h=80") } });
    // As a signed 32-bit number this length is -12. Adding the 12 bytes of length, type and
    // checksum gives 0, so a reader that trusted it would stay on the same chunk for good.
    const auto huge = withLengthOfFirstChunk (valid, 0xfffffff4u);
    // This length is positive as a signed number, 2147483632, but adding the chunk's 12 other
    // bytes and the start offset of 8 passes the largest int, 2147483647. A bounds check has to
    // avoid that sum.
    const auto pastEnd = withLengthOfFirstChunk (valid, 0x7ffffff0u);
    auto cut = valid;
    cut.setSize (8);
    auto cutInText = valid;
    // The cut is at byte 51. The IHDR chunk takes 25 bytes (4 + 4 + 13 + 4), so the text chunk
    // starts at 33 and its data at 41: all ten characters of frame_w=60 remain, but the NUL and
    // the checksum are gone, and the chunk must not count.
    cutInText.setSize (8 + 25 + 12 + 6); // inside the first text chunk
    const auto noNul = pngWithChunks ({ { "tEXt", text ("frame_w=60", false) }, { "tEXt", text ("frame_h=80", false) } });
    const auto zero = pngWithChunks ({ { "tEXt", text ("frame_w=0") }, { "tEXt", text ("frame_h=80") } });
    const auto negative = pngWithChunks ({ { "tEXt", text ("frame_w=-60") }, { "tEXt", text ("frame_h=80") } });
    // The number has eleven digits and does not fit an int. It must count as no width instead of
    // wrapping to some other value, while the height in the next chunk is still read.
    const auto overflow = pngWithChunks ({ { "tEXt", text ("frame_w=99999999999") }, { "tEXt", text ("frame_h=80") } });
    const auto noDigits = pngWithChunks ({ { "tEXt", text ("frame_w=sixty") }, { "tEXt", text ("frame_h=80") } });
    auto notPng = valid;
    static_cast<char*> (notPng.getData())[1] = 'Q';

    const struct
    {
        const char* name;
        // A reference, so the blocks above have to outlive the table.
        const juce::MemoryBlock& data;
        // Expected results, where -1 stands for a size that was not found or not usable. Width and
        // height are judged separately.
        int width, height;
    } cases[] = {
        { "valid 60 x 80", valid, 60, 80 },
        { "chunks after IDAT", afterData, -1, -1 },
        { "cut after the signature", cut, -1, -1 },
        { "cut inside a chunk", cutInText, -1, -1 },
        { "length 0xFFFFFFF4", huge, -1, -1 },
        { "length past the end", pastEnd, -1, -1 },
        { "no NUL", noNul, 60, 80 },
        { "frame_w=0", zero, -1, 80 },
        { "frame_w=-60", negative, -1, 80 },
        { "frame_w=99999999999", overflow, -1, 80 },
        { "no digits", noDigits, -1, 80 },
        { "not a PNG", notPng, -1, -1 },
        { "empty", empty, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from 0 shows whether the reader sets both outputs: no case expects 0.
        int w = 0, h = 0;
        readImageStripFrameSize (static_cast<const char*> (c.data.getData()), (int) c.data.getSize(), w, h);
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (h, c.height);
    }
    int w = 0, h = 0;
    // A null pointer must be refused even when the length claims 100 bytes.
    readImageStripFrameSize (nullptr, 100, w, h);
    EXPECT_EQ (w, -1);
}

TEST (ImageStripReader, MutatedStripsDecodeWithAValidFrameSizeOrNotAtAll)
{
    const auto valid = encodeStripPng (makeColourCodedStrip (6, 8, 4), 6, 8);

    // A strip whose signature is damaged anywhere is refused, also when its first four bytes still match
    // (which is all that JUCE's decoder looks at before handing the data to libpng).
    for (size_t index = 0; index < 8; ++index)
    {
        SCOPED_TRACE ("signature byte " + std::to_string (index));
        auto data = valid;
        // Flipping one bit guarantees a changed byte, which a random value would not. 'P' (0x50)
        // becomes 'p' (0x70), for example.
        static_cast<juce::uint8*> (data.getData())[index] ^= 0x20;
        const ImageStrip strip (90001, data.getData(), data.getSize());
        EXPECT_FALSE (strip.getImage().isValid());
        EXPECT_EQ (strip.getNumFrames(), 0);
    }

    // The fixed seed gives the same damage on each run, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 random (1234);
    for (int round = 0; round < 400; ++round)
    {
        auto data = valid;
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        const int flips = 1 + (int) (random() % 4);
        // One to four bytes are overwritten. C++17 evaluates the right side of an assignment
        // first, so the value is drawn before the index; swapping them would change the whole
        // sequence. A draw may also repeat a byte's old value and leave it as it was.
        for (int i = 0; i < flips; ++i)
            bytes[random() % data.getSize()] = (juce::uint8) random();
        if (round % 4 == 0)
            bytes[4 + random() % 4] = (juce::uint8) random(); // the signature's tail, behind the four checked bytes
        // The new size lies between 8 and one less than the full size, so the comparison of 8
        // signature bytes below stays inside the block. The pointer taken above may be stale after
        // this call and is not used again.
        if (round % 3 == 0)
            data.setSize (8 + random() % (data.getSize() - 8));
        const bool signatureIntact = std::memcmp (data.getData(), valid.getData(), 8) == 0;

        int w = 0, h = 0;
        readImageStripFrameSize (static_cast<const char*> (data.getData()), (int) data.getSize(), w, h);
        EXPECT_TRUE (w == -1 || w > 0);
        EXPECT_TRUE (h == -1 || h > 0);

        const ImageStrip strip (90000, data.getData(), data.getSize());
        // Damage in a text chunk or in the pixels may still leave a picture. Whatever frame size
        // was read, the strip must then have at least one frame and none larger than the picture.
        if (strip.getImage().isValid())
        {
            EXPECT_TRUE (signatureIntact) << "round " << round;
            EXPECT_GE (strip.getNumFrames(), 1) << "round " << round;
            EXPECT_GT (strip.getFrameWidth(), 0);
            EXPECT_LE (strip.getFrameWidth(), strip.getImage().getWidth());
            EXPECT_LE (strip.getFrameHeight(), strip.getImage().getHeight());
        }
        else
        {
            EXPECT_EQ (strip.getNumFrames(), 0);
        }
    }
    // Each round's strip ended with its round, so no use may be left over from 400 decodes under
    // one id.
    EXPECT_EQ (ImageStrip::getCachedUseCount (90000), 0);
}

TEST (ImageStrip, OrientationAndFrameCountFollowTheFrameSize)
{
    // Frame counts are the picture's length over the frame's: 480 / 80 = 6 and 600 / 60 = 10.
    // Without a size the whole picture is one frame. A frame of 500 in a height of 120 would
    // divide to 0, yet one frame is expected.
    const struct
    {
        const char* name;
        int imageWidth, imageHeight, frameWidth, frameHeight;
        bool vertical;
        int frames;
    } cases[] = {
        { "vertical 60 x 80 frames", 60, 480, 60, 80, true, 6 },
        { "horizontal, width only", 600, 80, 60, 0, false, 10 },
        { "no chunks", 50, 70, 0, 0, true, 1 },
        { "frame larger than the image", 60, 120, 60, 500, true, 1 },
    };
    int id = 90100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto png = encodeStripPng (juce::Image (juce::Image::ARGB, c.imageWidth, c.imageHeight, true), c.frameWidth, c.frameHeight);
        // Each case gets an id of its own, from 90101 on, so a strip cached for one case cannot
        // answer for the next.
        const ImageStrip strip (++id, png.getData(), png.getSize());
        EXPECT_EQ (strip.isVertical(), c.vertical);
        EXPECT_EQ (strip.getNumFrames(), c.frames);
    }
}

TEST (ImageStrip, HandlesOfOneResourceShareOneCacheEntry)
{
    {
        ControlImageStrip first (4), second (4);
        ASSERT_TRUE (first.hasImage());
        // Equal pixel addresses, not just equal colours, prove that both handles use one decoded
        // picture.
        EXPECT_EQ (first.getStrip()->getImage().getPixelData(), second.getStrip()->getImage().getPixelData());
        EXPECT_EQ (ImageStrip::getCachedUseCount (4), 2);
        EXPECT_EQ (first.getNumFrames(), 2);

        {
            ImageStrip copy (*first.getStrip()); // a copied handle counts ...
            EXPECT_EQ (ImageStrip::getCachedUseCount (4), 3);
            // Starts on another resource so that the assignment has something to let go of.
            // Afterwards id 4 counts four handles (first, second, copy, assigned) and id 6 none.
            ImageStrip assigned (6);
            assigned = copy; // ... and so does an assigned one, releasing what it held before
            EXPECT_EQ (ImageStrip::getCachedUseCount (4), 4);
            EXPECT_EQ (ImageStrip::getCachedUseCount (6), 0);
        }
        EXPECT_EQ (ImageStrip::getCachedUseCount (4), 2); // ... and dropping them leaves the entry
        EXPECT_TRUE (ImageStrip::isImageCached (4));

        {
            ControlImageStrip third (4);
            EXPECT_EQ (third.getStrip()->getImage().getPixelData(), first.getStrip()->getImage().getPixelData());
        }
        EXPECT_TRUE (ImageStrip::isImageCached (4));
    }
    EXPECT_EQ (ImageStrip::getCachedUseCount (4), 0);
    EXPECT_TRUE (ImageStrip::isImageCached (4)) << "decoded once per process: the next editor finds it";
}

TEST (ImageStrip, ResourcesWithoutAnImageGiveNoStrip)
{
    // The first id has no resource at all, the second has bytes that do not decode. Both must end
    // in a null strip and not in an empty one.
    ControlImageStrip missing (9999), bytesNotAnImage (64008);
    EXPECT_EQ (missing.getStrip(), nullptr);
    EXPECT_EQ (bytesNotAnImage.getStrip(), nullptr);
    EXPECT_EQ (missing.getNumFrames(), 0);
    EXPECT_EQ (ImageStrip::getCachedUseCount (9999), 0);

    // Four bytes are less than the 8-byte signature, so the check must look at the size before it
    // compares.
    const ImageStrip tiny (90200, "\x89PNG", 4);
    EXPECT_FALSE (tiny.getImage().isValid());
    EXPECT_EQ (tiny.getNumFrames(), 0);
}

TEST (ControlImageStrip, DrawsTheChosenFramePlacedByTheDesignArea)
{
    const auto png = encodeStripPng (makeColourCodedStrip (60, 80, 6), 60, 80);
    // Has to live as long as the skin, which knows only the id: no embedded resource stands behind
    // 90300.
    ImageStrip keep (90300, png.getData(), png.getSize()); // the skins below find it cached
    ControlImageStrip skin (90300, {}, { 0, 0, 60, 80 });
    ASSERT_EQ (skin.getNumFrames(), 6);

    // Frame 2 comes from rows 160-239.
    auto image = drawFrameInto (skin, 2, 60, 80);
    EXPECT_EQ (image.getPixelAt (30, 40), stripFrameColour (2));
    // Points next to two opposite corners would show a neighbouring frame if the source rows were
    // off by a few pixels.
    EXPECT_EQ (image.getPixelAt (1, 1), stripFrameColour (2));
    EXPECT_EQ (image.getPixelAt (58, 78), stripFrameColour (2));
    EXPECT_EQ (drawFrameInto (skin, 5, 60, 80).getPixelAt (30, 40), stripFrameColour (5));

    for (int outside : { -1, 6 })
        EXPECT_EQ (drawFrameInto (skin, outside, 60, 80).getPixelAt (30, 40).getAlpha(), 0) << outside;

    // A wider box centres the frame: 60 x 80 at x = 30 in 120 x 80.
    image = drawFrameInto (skin, 0, 120, 80);
    EXPECT_EQ (image.getPixelAt (28, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (31, 40), stripFrameColour (0));
    EXPECT_EQ (image.getPixelAt (88, 40), stripFrameColour (0));
    EXPECT_EQ (image.getPixelAt (91, 40).getAlpha(), 0);
}

TEST (ControlImageStrip, DesignAreaShrinksAndShiftsTheFrame)
{
    // The middle one of three frames is drawn, rows 133 to 265 of the strip, so an error in either
    // direction would bring in another colour.
    const auto png = encodeStripPng (makeColourCodedStrip (133, 133, 3), 133, 133);
    ImageStrip keep (90301, png.getData(), png.getSize());
    ControlImageStrip skin (90301, {}, { 3, -15, 125, 125 });
    // Drawn at 125/133 of the box, 3 px right and 15 px up: columns 3..128, rows -15..110.
    const auto image = drawFrameInto (skin, 1, 133, 133);
    EXPECT_EQ (image.getPixelAt (1, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 50), stripFrameColour (1));
    // Row 2 is already coloured because the frame's first 15 rows fall above the target and are
    // clipped.
    EXPECT_EQ (image.getPixelAt (126, 2), stripFrameColour (1));
    EXPECT_EQ (image.getPixelAt (130, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (60, 108), stripFrameColour (1));
    EXPECT_EQ (image.getPixelAt (60, 113).getAlpha(), 0);
}

TEST (ImageStrip, EmbeddedStripsCarryTheirFrameSizes)
{
    const struct
    {
        int id, frameWidth, frameHeight, frames;
    } strips[] = { { 3, 54, 54, 2 }, { 4, 60, 80, 2 }, { 6, 140, 140, 127 }, { 7, 133, 133, 127 }, { 12, 65, 100, 3 }, { 13, 33, 60, 2 } };
    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.id);
        const ImageStrip strip (s.id);
        ASSERT_TRUE (strip.getImage().isValid());
        EXPECT_EQ (strip.getFrameWidth(), s.frameWidth);
        EXPECT_EQ (strip.getFrameHeight(), s.frameHeight);
        EXPECT_EQ (strip.getNumFrames(), s.frames);
    }
}

TEST (ImageStrip, AHandleTakesItsStripFromTheWorkersWhenFirstDrawnAndTheRestWaitForTheirOwn)
{
    ImageStrip::decodeAhead ({ 12, 13, 4 });
    const void* decodedPixels = nullptr;
    {
        // Made at once, as an editor makes its controls: each gets its strip, decoded once. The handle is
        // made without waiting for the workers (its frames come from the strip's header), and takes the
        // picture when it is first asked for, as the control's first painting does.
        const ControlImageStrip skin (12);
        ASSERT_NE (skin.getStrip(), nullptr);
        // This stays true even if a worker has finished by now, since it ends when the strip is
        // taken. The check therefore does not race with the workers.
        EXPECT_TRUE (ImageStrip::isBeingDecoded (12));
        const auto* strip = skin.getStrip();
        // Recorded before the first request for the picture, so these values can only come from
        // the header. They are compared again once the picture is there.
        const auto frames = std::make_tuple (strip->getNumFrames(), strip->getFrameWidth(), strip->getFrameHeight(), strip->isVertical());
        EXPECT_GT (skin.getNumFrames(), 1);
        const auto reference = juce::ImageFileFormat::loadFrom (getBinaryResourceData (12), (size_t) getBinaryResourceStoredSize (12));
        EXPECT_EQ (skin.getStrip()->getImage().getBounds(), reference.getBounds());
        EXPECT_FALSE (ImageStrip::isBeingDecoded (12));
        EXPECT_EQ (std::make_tuple (strip->getNumFrames(), strip->getFrameWidth(), strip->getFrameHeight(), strip->isVertical()), frames)
            << "the header's frames are the picture's";
        EXPECT_TRUE (ImageStrip::isBeingDecoded (13)) << "taken only by its own handle";
        EXPECT_EQ (ImageStrip::getCachedUseCount (12), 1);
        // Kept as a bare address for comparison only. The cache holds the pixels after the skin is
        // gone, so the address cannot have been given to another picture.
        decodedPixels = skin.getStrip()->getImage().getPixelData();
    }
    const ImageStrip again (12);
    EXPECT_EQ (again.getImage().getPixelData(), decodedPixels) << "the strip taken from the workers is the cached one";
    // 13 and 4 stay with the workers; shutting JUCE down waits for them.
}

TEST (ImageStrip, StripsDecodedAheadSideBySideAreTheOnesHandlesGet)
{
    const int useCountBefore = ImageStrip::getCachedUseCount (6);
    // Twice the same id, a missing resource and bytes that are no image among them.
    ImageStrip::decodeAhead ({ 6, 7, 3, 6, 9999, 64008 });
    // The caller is not held: the strips wait with the workers until someone asks for them.
    for (const int id : { 6, 7, 3 })
        EXPECT_TRUE (ImageStrip::isBeingDecoded (id)) << id;
    EXPECT_FALSE (ImageStrip::isBeingDecoded (9999));
    ImageStrip::decodeAhead ({ 7 }); // already under way: nothing new
    // This query also takes the strip from the workers, waiting for it if need be. That is why id
    // 7 no longer counts as being decoded afterwards.
    for (const int id : { 6, 7, 3 })
        EXPECT_TRUE (ImageStrip::isImageCached (id)) << id;
    EXPECT_FALSE (ImageStrip::isBeingDecoded (7));
    EXPECT_FALSE (ImageStrip::isImageCached (9999));
    EXPECT_FALSE (ImageStrip::isImageCached (64008));
    EXPECT_EQ (ImageStrip::getCachedUseCount (6), useCountBefore) << "decoding ahead holds no handle";

    // A handle made afterwards gets the same picture a decode of its own would give.
    const ImageStrip strip (7);
    const auto reference = juce::ImageFileFormat::loadFrom (getBinaryResourceData (7), (size_t) getBinaryResourceStoredSize (7));
    ASSERT_TRUE (reference.isValid());
    ASSERT_EQ (strip.getImage().getBounds(), reference.getBounds());
    EXPECT_EQ (strip.getFrameWidth(), 133);
    EXPECT_EQ (strip.getNumFrames(), 127);
    const juce::Image::BitmapData a (strip.getImage(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);
    // Compared row by row because rows may be padded in memory; 4 is the bytes of an ARGB pixel.
    // The bounds were asserted equal first, which keeps the reads in range, and the first
    // differing row ends the test instead of reporting up to 16891 of them.
    for (int y = 0; y < reference.getHeight(); ++y)
        ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) reference.getWidth() * 4), 0) << "row " << y;
}

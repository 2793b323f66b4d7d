/*
 * Produces PNG test data by copying the chunks of an ordinary JUCE encoding one by one and
 * slipping text chunks in beside the first IDAT, and paints strips whose frames can be told apart
 * by colour.
 */
#include "StripTestImages.h"

#include <zlib.h>

namespace orvix::test
{
void appendPngChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    // The CRC covers type and data but not the length field, so the two are joined first; the
    // length written counts the data alone.
    juce::MemoryBlock typed (type, 4);
    typed.append (data, size);
    out.writeIntBigEndian ((int) size);
    out.write (typed.getData(), typed.getSize());
    out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
}

juce::MemoryBlock encodeStripPng (const juce::Image& image, int frameWidth, int frameHeight, bool chunksAfterImageData)
{
    juce::MemoryOutputStream plain;
    juce::PNGImageFormat().writeImageToStream (image, plain);
    const auto* bytes = static_cast<const char*> (plain.getData());
    const auto size = plain.getDataSize();

    juce::MemoryOutputStream out;
    out.write (bytes, 8);
    bool written = false;
    auto writeText = [&] {
        for (auto [name, value] : { std::pair<const char*, int> { "frame_w=", frameWidth }, { "frame_h=", frameHeight } })
        {
            if (value <= 0)
                continue;
            // The added 1 takes in the terminating zero: "frame_w=64" makes 11 data bytes.
            const auto text = juce::String (name) + juce::String (value);
            appendPngChunk (out, "tEXt", text.toRawUTF8(), (size_t) text.length() + 1);
        }
        written = true;
    };
    // Starts behind the 8-byte signature; the 12 bytes beside the data are length, type and CRC.
    for (size_t pos = 8; pos + 12 <= size;)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        const bool isData = std::memcmp (bytes + pos + 4, "IDAT", 4) == 0;
        if (isData && ! written && ! chunksAfterImageData)
            writeText();
        out.write (bytes + pos, length + 12);
        if (isData && ! written && chunksAfterImageData)
            writeText();
        pos += length + 12;
    }
    return out.getMemoryBlock();
}

juce::Colour stripFrameColour (int frame)
{
    // Frame 2 gives (100, 140, 90). Red wraps from frame 6 on, where 260 becomes 4.
    return juce::Colour ((juce::uint8) (40 * frame + 20), (juce::uint8) (200 - 30 * frame), 90);
}

juce::Image makeColourCodedStrip (int frameWidth, int frameHeight, int numFrames)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);
    for (int i = 0; i < numFrames; ++i)
        strip.clear ({ 0, i * frameHeight, frameWidth, frameHeight }, stripFrameColour (i));
    return strip;
}
} // namespace orvix::test

/*
 * Compares the project's PNG decoder with JUCE's image loader, which serves as the reference. One
 * test has libpng write small pictures in the colour types, bit depths, interlacing and
 * transparency settings PNG allows; another unpacks the embedded resources and takes those that
 * are PNGs. Both decode the same bytes twice and look for the first difference in format, size or
 * pixels. The last test damages a good file and expects an invalid image.
 */
#include <framework/processor/BinaryResources.h>
#include <framework/processor/PngDecoding.h>
#include <resources/ResourceEntry.h>

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace
{
using orvix::resources::ResourceEntry;

/** Reports the first pixel where two pictures differ (format and size first), or nothing. */
std::string firstDifference (const juce::Image& expected, const juce::Image& actual)
{
    // Format and size have to agree before pixels are read, because the loops use the expected
    // picture's width, height and pixel size for both.
    if (expected.getFormat() != actual.getFormat())
        return "format " + std::to_string ((int) actual.getFormat()) + " instead of " + std::to_string ((int) expected.getFormat());
    if (expected.getBounds() != actual.getBounds())
        return "size " + actual.getBounds().toString().toStdString() + " instead of " + expected.getBounds().toString().toStdString();
    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (actual, juce::Image::BitmapData::readOnly);
    // Compares whole rows first and searches for the pixel only in a row that differs. Just width
    // times pixel size is compared, since padding at the end of a row may differ between equal
    // pictures.
    for (int y = 0; y < expected.getHeight(); ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (expected.getWidth() * a.pixelStride)) != 0)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
                    return "pixel " + std::to_string (x) + "," + std::to_string (y) + ": " + actual.getPixelAt (x, y).toString().toStdString()
                           + " instead of " + expected.getPixelAt (x, y).toString().toStdString();
    return {};
}

/** A PNG of a test pattern in the given colour type, bit depth and interlacing, optionally with a tRNS
    chunk, written by libpng; the pattern crosses every value the bit depth has, in every channel. */
juce::MemoryBlock writePng (int colourType, int bitDepth, bool interlaced, bool transparency)
{
    constexpr png_uint_32 width = 37, height = 29; // odd sizes: partial bytes at low bit depths, every interlace pass
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    // libpng hands its output to the first function, which finds the stream through the io
    // pointer. The flush function is empty, as memory has nothing to flush.
    png_set_write_fn (
        png, &out, [] (png_structp p, png_bytep data, size_t size) { static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, size); },
        [] (png_structp) {});
    png_set_IHDR (png, info, width, height, bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 1 at one bit, 15 at four, 255 at eight, 65535 at sixteen.
    const int maxValue = (1 << bitDepth) - 1;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlphas;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // Fills the palette for the whole range of the bit depth, so no sample can point past its
        // end. The casts wrap around: entry 7 has red 259, stored as 3, and entry 5 has alpha 265,
        // stored as 9.
        for (int i = 0; i <= maxValue; ++i)
        {
            palette.push_back ({ (png_byte) (i * 37), (png_byte) (255 - i * 11), (png_byte) (i * 101) });
            paletteAlphas.push_back ((png_byte) (i * 53));
        }
        png_set_PLTE (png, info, palette.data(), (int) palette.size());
    }
    if (transparency)
    {
        // Scaled to the bit depth so that it stays a possible sample value: gray is 0 at one bit,
        // 5 at four and 85 at eight.
        png_color_16 colour {};
        colour.gray = colour.red = (png_uint_16) (maxValue / 3);
        colour.green = colour.blue = (png_uint_16) (maxValue / 2);
        // A palette takes one alpha per entry; gray and RGB pictures take a single colour that
        // counts as transparent.
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS (png, info, paletteAlphas.data(), (int) paletteAlphas.size(), nullptr);
        else
            png_set_tRNS (png, info, nullptr, 0, &colour);
    }
    // Writes what comes before the image data, so palette and transparency must have been set by
    // now.
    png_write_info (png, info);

    // Palette pictures fall through to 1 like gray ones, since a sample is then an index.
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB      ? 3
                                                                  : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                                                            : 1;
    const auto samplesPerRow = (size_t) width * (size_t) channels;
    // Bits are rounded up to whole bytes, with one spare: 37 one-bit samples need 5 bytes and get
    // 6. The bytes start at zero, which the OR further down depends on.
    std::vector<std::vector<png_byte>> rows (height, std::vector<png_byte> ((samplesPerRow * (size_t) bitDepth + 7) / 8 + 1));
    std::vector<png_bytep> rowPointers;
    for (png_uint_32 y = 0; y < height; ++y)
    {
        for (size_t s = 0; s < samplesPerRow; ++s)
        {
            // Varies along both axes and wraps at the bit depth's range. Sample 10 of row 5 gives
            // 130 + 35 + 10 = 175, which stays 175 at eight bits and becomes 15 at four.
            const auto value = (unsigned) ((s * 13 + y * 7 + (s * y) / 5) % (size_t) (maxValue + 1));
            if (bitDepth == 16)
            {
                // PNG stores 16-bit samples with the high byte first.
                rows[y][2 * s] = (png_byte) (value >> 8);
                rows[y][2 * s + 1] = (png_byte) value;
            }
            else
            {
                // Packs samples from the high bits down. At two bits, sample 5 starts at bit 10,
                // so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. At eight bits the shift is
                // 0.
                const auto bit = s * (size_t) bitDepth;
                rows[y][bit / 8] |= (png_byte) (value << (8 - bitDepth - (int) (bit % 8)));
            }
        }
        // The pointers stay good until the image is written, because the rows were given their
        // full size beforehand.
        rowPointers.push_back (rows[y].data());
    }
    // Takes whole rows even for interlaced pictures; libpng makes the passes itself.
    png_write_image (png, rowPointers.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

// The result points into the resource tables and copies no entry.
std::vector<const ResourceEntry*> allResources()
{
    std::vector<const ResourceEntry*> entries;
    const std::pair<const ResourceEntry*, int> tables[] = { { orvix::resources::productResources, orvix::resources::numProductResources },
                                                            { orvix::resources::frameworkResources, orvix::resources::numFrameworkResources },
                                                            { orvix::resources::editorImages, orvix::resources::numEditorImages },
                                                            { orvix::resources::meterImages, orvix::resources::numMeterImages } };
    for (const auto& [table, count] : tables)
        for (int i = 0; i < count; ++i)
            entries.push_back (table + i);
    return entries;
}
} // namespace

// Runs 52 pictures: 20 gray, 16 palette, 8 RGB and 4 for each of the two types with alpha, which
// have no tRNS variant.
TEST (PngDecoding, GivesJucesPictureForEveryKindOfPng)
{
    struct Kind
    {
        int colourType;
        std::vector<int> bitDepths;
    };
    const Kind kinds[] = { { PNG_COLOR_TYPE_GRAY, { 1, 2, 4, 8, 16 } },
                           { PNG_COLOR_TYPE_PALETTE, { 1, 2, 4, 8 } },
                           { PNG_COLOR_TYPE_RGB, { 8, 16 } },
                           { PNG_COLOR_TYPE_GRAY_ALPHA, { 8, 16 } },
                           { PNG_COLOR_TYPE_RGB_ALPHA, { 8, 16 } } };
    for (const auto& kind : kinds)
        for (const auto bitDepth : kind.bitDepths)
            for (const auto interlaced : { false, true })
                for (const auto transparency : { false, true })
                {
                    if (transparency && (kind.colourType & PNG_COLOR_MASK_ALPHA) != 0)
                        continue; // no tRNS beside an alpha channel
                    SCOPED_TRACE ("colour type " + std::to_string (kind.colourType) + ", " + std::to_string (bitDepth) + " bits"
                                  + (interlaced ? ", interlaced" : "") + (transparency ? ", tRNS" : ""));
                    const auto png = writePng (kind.colourType, bitDepth, interlaced, transparency);
                    const auto expected = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
                    ASSERT_TRUE (expected.isValid());
                    const auto actual = cmn::decodePngImage (png.getData(), png.getSize());
                    ASSERT_TRUE (actual.isValid());
                    EXPECT_EQ (firstDifference (expected, actual), "");
                    // The default of -1 makes a property that only one of the two pictures has
                    // count as a difference.
                    EXPECT_EQ (actual.getProperties()->getWithDefault ("originalImageHadAlpha", -1),
                               expected.getProperties()->getWithDefault ("originalImageHadAlpha", -1));
                }
}

TEST (PngDecoding, GivesJucesPictureForEveryEmbeddedPng)
{
    int pictures = 0;
    for (const auto* entry : allResources())
    {
        juce::MemoryBlock bytes;
        // Entries are stored in another form, so they are unpacked before the signature can be
        // looked at. One that fails to unpack ends the test.
        ASSERT_TRUE (cmn::decodeResource (entry->data, entry->storedSize, entry->size, bytes));
        if (! cmn::hasPngSignature (bytes.getData(), bytes.getSize()))
            continue;
        SCOPED_TRACE ("resource " + std::to_string (entry->id));
        const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (expected.isValid());
        EXPECT_EQ (firstDifference (expected, cmn::decodePngImage (bytes.getData(), bytes.getSize())), "");
        ++pictures;
    }
    // Without this count the test would pass with nothing compared if the signature check turned
    // every entry away.
    EXPECT_GT (pictures, 10); // the knob strips, meter bars, control-panel picture and logo at least
}

// The longest cut, 13 bytes off the end, takes the 12-byte end chunk and one byte of the chunk
// before it, so even a nearly complete file must give no picture.
TEST (PngDecoding, DamagedOrForeignDataGivesNoPicture)
{
    const auto good = writePng (PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false);
    const auto* bytes = static_cast<const char*> (good.getData());
    // Shows that the undamaged file decodes, so the refusals below come from the damage.
    ASSERT_TRUE (cmn::decodePngImage (bytes, good.getSize()).isValid());

    // Cut anywhere: in the signature, the header, the image data, before the end chunk.
    for (const auto length : { (size_t) 0, (size_t) 4, (size_t) 8, (size_t) 20, (size_t) 40, good.getSize() / 2, good.getSize() - 13 })
        EXPECT_FALSE (cmn::decodePngImage (bytes, length).isValid()) << "cut at " << length;

    // A byte of the image data changed: its chunk's CRC no longer matches.
    auto damaged = good;
    // XOR with a value other than zero is sure to change the byte, whatever it was.
    static_cast<char*> (damaged.getData())[good.getSize() / 2] ^= 0x5a;
    EXPECT_FALSE (cmn::decodePngImage (damaged.getData(), damaged.getSize()).isValid());

    // Another format, and JUCE's test of only three letters of the signature.
    const char notPng[] = "GIF89a....................";
    EXPECT_FALSE (cmn::decodePngImage (notPng, sizeof (notPng)).isValid());
    auto wrongSignature = good;
    // Only the first byte changes, so the letters PNG at positions 1 to 3 remain and a test of
    // those alone would accept the data.
    static_cast<char*> (wrongSignature.getData())[0] = 'x';
    EXPECT_FALSE (cmn::decodePngImage (wrongSignature.getData(), wrongSignature.getSize()).isValid());
    // The size is not zero here, so the null pointer itself has to be noticed.
    EXPECT_FALSE (cmn::decodePngImage (nullptr, 100).isValid());
}
